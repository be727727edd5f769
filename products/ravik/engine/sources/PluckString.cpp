/*
 * Plays a plucked string by feeding one period of shaped noise into a tuned, lossy delay loop.
 * prepare allocates both buffers, start sets the loop and arms the burst, and render adds samples
 * until the string is silent. release lowers the loop gain, leaving render to finish the decay.
 */
#include "PluckString.h"

#include "LoopTuning.h"

#include <algorithm>
#include <cmath>

namespace ravik
{

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
}

void PluckString::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const auto size = (size_t) (8 + (int) (sampleRate / 25.0));
    line.assign (size, 0.0f);
    // Same size as line, because render indexes both with one write position.
    excitation.assign (size, 0.0f);
    reset();
}

void PluckString::reset() noexcept
{
    std::fill (line.begin(), line.end(), 0.0f);
    std::fill (excitation.begin(), excitation.end(), 0.0f);
    writePos = 0;
    lpState = apOut = apIn = 0.0f;
    dcPrev = dcOut = 0.0f;
    noiseState = 0.0f;
    burstLeft = 0;
    active = false;
}

void PluckString::start (float frequency, float velocity, float position, float hardness, float damping, float mute) noexcept
{
    const int size = (int) line.size();
    if (size < 4)
        return;

    const float f = std::clamp (frequency, minFrequency, maxFrequency);
    freq = f;

    lossCoef = std::clamp ((0.62f - 0.46f * damping) * (1.0f - 0.65f * mute), 0.05f, 0.85f);

    // Seconds to fall by 60 dB: 6 when open, 0.35 at full damping, and full mute leaves 6 % of
    // either.
    const float t60 = (6.0f - 5.65f * damping) * (1.0f - 0.94f * mute);
    loopGain = std::min ((float) std::pow (10.0, -3.0 / ((double) t60 * (double) f)), 0.9995f);

    // One period of the loop = integer delay + allpass + loss filter, solved at the note's
    // frequency so the string stays in tune from the lowest to the highest note.
    const auto tuning = LoopTuning::solve (twoPi * (double) f / sampleRate, loopGain, lossCoef, false, 0.0, 2, size - 2);
    delay = tuning.delay;
    frac = (float) tuning.fraction;
    apCoef = (float) tuning.allpassCoef;

    burstLeft = delay;
    noiseState = 0.0f;
    active = true;
    burstAmp = 0.7f * velocity;
    hardCoef = 0.73f * hardness + 0.12f;

    // Picks a point 4 % to 50 % along the loop for positions 0 to 1: a delay of 200 at position
    // 0.5 gives 54. It stays between 1 and delay - 1.
    const int w0 = (int) ((0.46f * position + 0.04f) * (float) delay);
    pickTap = w0 > 0 ? std::min (delay - 1, w0) : 1;
}

void PluckString::render (float* out, int numSamples) noexcept
{
    if (! active || numSamples <= 0)
        return;

    float* const ln = line.data();
    float* const ex = excitation.data();
    const int size = (int) line.size();
    const float invDelay = 1.0f / (float) delay;
    int wp = writePos;
    float energy = 0.0f;

    for (int k = 0; k < numSamples; ++k)
    {
        float b = 0.0f;

        if (burstLeft >= 1)
        {
            const float white = 2.0f * rng.nextFloat() - 1.0f;
            noiseState += hardCoef * (white - noiseState);
            // The burst fades from full level to just above 0.4 over one period.
            b = ((float) burstLeft * invDelay * 0.6f + 0.4f) * noiseState * burstAmp;
            --burstLeft;
        }

        // Written even after the burst, as 0, so that old noise does not return through the pick
        // tap.
        ex[wp] = b;
        int pickIndex = wp - pickTap;
        if (pickIndex < 0)
            pickIndex += size;
        const float picked = ex[pickIndex];

        int readIndex = wp - delay;
        if (readIndex < 0)
            readIndex += size;
        const float x = ln[readIndex];
        const float y = apCoef * (x - apOut) + apIn;
        apIn = x;
        apOut = y;

        lpState += lossCoef * (y - lpState);

        const float v = b - 0.9f * picked + loopGain * lpState;
        ln[wp] = v;
        if (++wp >= size)
            wp = 0;

        const float o = v - dcPrev + 0.995f * dcOut;
        dcPrev = v;
        dcOut = o;
        out[k] += o;
        energy += o * o;
    }

    writePos = wp;

    // The burst must be over first, since a weak start could otherwise pass for silence.
    if (burstLeft < 1 && energy < (float) numSamples * 1e-9f)
        active = false;
}

void PluckString::release (float mute) noexcept
{
    // min keeps a release from lengthening a string that already decays faster; mute 0 to 1 lowers
    // the ceiling from 0.999 to 0.994.
    loopGain = std::min (loopGain, 0.999f - mute * (0.999f - 0.994f));
}

} // namespace ravik
