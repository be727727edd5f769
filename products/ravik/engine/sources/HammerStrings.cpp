/*
 * Plays a struck note by sending one hammer pulse into up to three recirculating delay loops.
 * prepare must run first, as it alone allocates; start derives the loop settings from pitch and
 * touch, and render adds samples until the note has died away. Inside render, all the strings are
 * read before any is written, so that the coupling uses outputs of the same sample. damp only
 * lowers gains that render reads on its next call.
 */
#include "HammerStrings.h"

#include "LoopTuning.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace ravik
{

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
}

void HammerStrings::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // At 48 kHz this is 8 + 1846 = 1854 samples. The 26 has to match minFrequency, or the lowest
    // notes would not fit.
    const auto size = (size_t) (8 + (int) (sampleRate / 26.0));

    for (auto& s : strings)
        s.line.assign (size, 0.0f);

    reset();
}

void HammerStrings::reset() noexcept
{
    for (auto& s : strings)
    {
        std::fill (s.line.begin(), s.line.end(), 0.0f);
        std::fill (std::begin (s.pulseRing), std::end (s.pulseRing), 0.0f);
        s.ringPos = s.writePos = 0;
        s.apOut = s.apIn = s.dispState = s.lpState = 0.0f;
    }

    hammerLen = 64;
    hammerLeft = 0;
    hammerAmp = 0.5f;
    dcPrev = dcOut = 0.0f;
    quietSamples = longestLoop = 0;
    active = pedalHeld = false;
}

void HammerStrings::start (float frequency, float velocity, int midiNote, float hardness, float detune,
                           float inharmonicity, bool unaCorda) noexcept
{
    const int size = (int) strings[0].line.size();
    // Lines that were never prepared are empty, so the note is not started. From 4 samples up, the
    // delay range 2 to size - 2 is valid.
    if (size < 4)
        return;

    freq = std::clamp (frequency, minFrequency, maxFrequency);
    note = midiNote;
    numStrings = midiNote < 32 ? 1 : (midiNote < 48 ? 2 : 3);

    const float h = (float) std::clamp (midiNote, 21, 108);
    const float stiffness = std::clamp (-260.0f * ((h - 21.0f) * 1.25f / 87.0f + 0.35f) * inharmonicity * 0.0016f, -0.6f, 0.0f);
    const float t60 = 18.0f - (h - 21.0f) * 15.8f / 87.0f;
    const float loss = (h - 21.0f) * 0.32f / 87.0f + 0.3f;

    for (int i = 0; i < numStrings; ++i)
    {
        auto& s = strings[i];
        // Spreads the strings evenly around the pitch: three get -1, 0, 1 and two get -0.5, 0.5.
        // At full detune three strings lie 2.6 cents apart.
        const float c = numStrings == 1 ? 0.0f : (float) i - (float) (numStrings - 1) * 0.5f;
        const float ratio = (float) std::exp2 ((double) (detune * 2.6f * c) / 1200.0);
        const double stringFreq = (double) ratio * (double) freq;

        s.dispCoef = stiffness;
        s.lossCoef = loss;
        // Gain per trip that loses 60 dB in t60 seconds. Note 60 at 261.6 Hz has t60 = 10.9 s,
        // about 2856 trips, hence 10^(-3/2856) = 0.9976. It must be set before the solve below,
        // which reads it.
        s.loopGain = std::min ((float) std::pow (10.0, -3.0 / ((double) t60 * stringFreq)), 0.99995f);

        // One period = integer delay + fractional allpass + dispersion allpass + loss filter,
        // solved at the string's own frequency, so stiffness stretches the overtones and leaves
        // the fundamental in tune.
        const auto tuning = LoopTuning::solve (twoPi * stringFreq / sampleRate, s.loopGain, loss, true, stiffness, 2, size - 2);
        s.delay = tuning.delay;
        s.fracCoef = (float) tuning.allpassCoef;

        s.strikeTap = std::clamp ((int) ((float) s.delay * 0.118f), 1, s.delay - 1);
        // Only the filter memories are cleared; the line keeps its contents, so a string still
        // sounding rings on under the new strike.
        s.apOut = s.apIn = s.dispState = s.lpState = 0.0f;
    }

    const float m = std::clamp ((unaCorda ? 0.55f : 1.0f) * hardness + 0.25f * velocity, 0.0f, 1.0f);
    // Harder or faster strikes shorten the contact from 3.2 ms to 0.6 ms, at 48 kHz from 153
    // samples to 28. The minimum of 3 also keeps render's division by hammerLen valid.
    hammerLen = hammerLeft = std::max (3, (int) ((0.0032f - 0.0026f * m) * (float) sampleRate));
    hammerAmp = (unaCorda ? 0.5f : 0.85f) * velocity;

    longestLoop = 0;
    for (int i = 0; i < numStrings; ++i)
        longestLoop = std::max (longestLoop, (int) strings[i].delay);
    quietSamples = 0;

    active = true;
    damped = false;
}

void HammerStrings::render (float* out, int numSamples) noexcept
{
    if (! active || numSamples <= 0)
        return;

    constexpr float twoPiF = 6.28318530717958647692f;
    const int n = std::clamp ((int) numStrings, 1, maxStrings);
    const float invStrings = 1.0f / (float) n;
    const float invLen = 1.0f / (float) hammerLen;
    float energy = 0.0f;

    for (int k = 0; k < numSamples; ++k)
    {
        float b = 0.0f;

        if (hammerLeft >= 1)
        {
            b = (1.0f - std::cos (twoPiF * (float) (hammerLen - hammerLeft) * invLen)) * hammerAmp * 0.5f;
            --hammerLeft;
        }

        float stringOut[maxStrings];
        float total = 0.0f;

        for (int i = 0; i < n; ++i)
        {
            auto& s = strings[i];
            const int size = (int) s.line.size();
            // The delay is below the line size, so one wrap is enough.
            int readIndex = s.writePos - s.delay;
            if (readIndex < 0)
                readIndex += size;

            const float x = s.line[(size_t) readIndex];
            const float y = s.fracCoef * (x - s.apOut) + s.apIn;
            s.apIn = x;
            s.apOut = y;

            const float m = s.dispCoef * y + s.dispState;
            s.dispState = y - s.dispCoef * m;

            s.lpState += s.lossCoef * (m - s.lpState);
            stringOut[i] = s.lpState;
            total += s.lpState;
        }

        const float mean = total * invStrings;
        float sum = 0.0f;

        for (int i = 0; i < n; ++i)
        {
            auto& s = strings[i];
            s.pulseRing[s.ringPos & (HammerString::pulseRingSize - 1)] = b;
            // Subtracting the pulse again strikeTap samples later weakens partials near multiples
            // of 1 / 0.118, about 8.5. The limit of 511 matters once the delay reaches about 4340
            // samples, as on low notes at 192 kHz.
            const float tap = s.pulseRing[(s.ringPos - std::min ((int) s.strikeTap, HammerString::pulseRingSize - 1))
                                          & (HammerString::pulseRingSize - 1)];
            s.ringPos = (s.ringPos + 1) & (HammerString::pulseRingSize - 1);

            // The small pull towards the mean couples each string to the others.
            const float v = b - 0.85f * tap + s.loopGain * (stringOut[i] + 0.004f * (mean - stringOut[i]));
            s.line[(size_t) s.writePos] = v;
            if (++s.writePos >= (int) s.line.size())
                s.writePos = 0;

            sum += v;
        }

        // A DC blocker: the hammer pulse is one-sided and would otherwise leave an offset in the
        // output.
        const float o = sum - dcPrev + 0.995f * dcOut;
        dcPrev = sum;
        dcOut = o;
        out[k] += 0.6f * o;
        energy += o * o;
    }

    // On low notes the strike is much shorter than the loop, so the output falls silent between
    // its trips round the strings; only silence that outlasts a whole trip means the note is over.
    const bool quiet = energy < (float) numSamples * 1e-9f;
    // The cap stops the count from growing without end yet still passes the test below. With a
    // loop of 1800 samples and blocks of 512, the fourth quiet block ends the note.
    quietSamples = quiet ? std::min (quietSamples + numSamples, longestLoop + 1) : 0;

    if (hammerLeft < 1 && quiet && quietSamples > longestLoop)
        active = false;
}

void HammerStrings::damp() noexcept
{
    for (auto& s : strings)
    {
        // min lets damping only shorten a note. Note 21 at 27.5 Hz already has a gain near 0.986,
        // so there only the loss filter changes.
        s.loopGain = std::min (s.loopGain, 0.994f);
        s.lossCoef = std::min (s.lossCoef, 0.22f);
    }

    damped = true;
    pedalHeld = false;
}

} // namespace ravik
