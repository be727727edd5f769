/*
 * Modulates audio in place with three units: a feedback delay swept by sines, a wobbling delay
 * with level drift and small clicks, and a multiplication by a sine carrier. The two delays write
 * into a ring per channel and read it back at a fractional distance behind a shared write index,
 * while UnitOscillator supplies the sines. Each prepare derives its values from the sample rate
 * and ends in reset, so it has to run before process. Phases, rings and filter memories carry over
 * from block to block.
 */
#include "ModulationUnits.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

namespace
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    int clampChannels (int channels) noexcept
    {
        return std::clamp (channels, 1, 2);
    }

    // The position must be at least 0 and below the ring size, so callers wrap negative values
    // first. The second point wraps by itself: in a ring of 8, position 7.25 gives 0.75 of slot 7
    // plus 0.25 of slot 0.
    float readInterpolated (const std::vector<float>& ring, float position) noexcept
    {
        const int size = (int) ring.size();
        const int i = (int) position;
        const float frac = position - (float) i;
        const float a = ring[(size_t) i];
        const float b = ring[(size_t) ((i + 1) % size)];
        return a + (b - a) * frac;
    }
}

float UnitOscillator::next() noexcept
{
    const float value = std::sin (twoPi * phase);
    phase += increment;
    // One subtraction is enough while the increment, in cycles per sample, does not exceed 1.
    if (phase >= 1.0f)
        phase -= 1.0f;
    return value;
}

void ModulatedDelay::prepare (double newSampleRate, int channels)
{
    sampleRate = newSampleRate;
    numChannels = clampChannels (channels);
    // Room for 0.2 seconds plus four spare slots: 9604 at 48000 Hz, which lets process delay by up
    // to 9602 samples.
    ringSize = 4 + (int) (0.2 * sampleRate);
    for (auto& ring : rings)
        ring.assign ((size_t) ringSize, 0.0f);
    for (auto& lfo : lfos)
        lfo.sampleRate = sampleRate;
    reset();
}

void ModulatedDelay::reset() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
    lfos[0].phase = 0.0f;
    // A quarter cycle ahead of the first, so the two channels start at different points of their
    // sweep.
    lfos[1].phase = 0.25f;
}

void ModulatedDelay::process (juce::AudioBuffer<float>& buffer) noexcept
{
    // Feedback alone keeps the unit running, so the ring goes on recirculating with mix at 0. When
    // both are negligible, the block passes unchanged and the ring and sweeps stand still.
    if (ringSize < 4 || (mix <= 1.0e-4f && feedback <= 1.0e-4f))
        return;

    const int channels = std::min (buffer.getNumChannels(), (int) numChannels);
    const int numSamples = buffer.getNumSamples();
    const float maxDelay = (float) (ringSize - 2);

    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            const float s = lfos[(size_t) ch].next();
            // The read comes before the write below, so a delay under 1 would blend in the slot
            // about to be overwritten, which still holds the oldest sample.
            const float delay = std::clamp (baseDelay + depth * s, 1.0f, maxDelay);
            float r = (float) writeIndex - delay;
            while (r < 0.0f)
                r += (float) ringSize;

            auto& ring = rings[(size_t) ch];
            const float y = readInterpolated (ring, r);
            float* data = buffer.getWritePointer (ch);
            const float x = data[i];
            ring[(size_t) writeIndex] = x + y * feedback;
            data[i] = (1.0f - mix) * x + mix * y;
        }
        if (++writeIndex >= ringSize)
            writeIndex = 0;
    }
}

void FeelWobble::prepare (double newSampleRate, int channels)
{
    sampleRate = newSampleRate;
    numChannels = clampChannels (channels);
    for (auto& ring : rings)
        ring.assign ((size_t) (4 + (int) (0.03 * sampleRate)), 0.0f);
    baseDelay = (float) (0.01 * sampleRate);
    vibratoLfo.increment = (float) (6.3 / sampleRate);
    driftLfo.increment = (float) (0.08 / sampleRate);
    vibratoLfo.sampleRate = driftLfo.sampleRate = sampleRate;
    // One-pole envelope factors: the level follows rises with a 5 ms time constant and falls with
    // 250 ms.
    attackCoefficient = (float) std::exp (-1.0 / (0.005 * sampleRate));
    releaseCoefficient = (float) std::exp (-1.0 / (0.25 * sampleRate));
    reset();
}

// The random generator is not reseeded, so the noise sequence continues across a reset.
void FeelWobble::reset() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
    walkSmoothed = walkTarget = flick = level = 0.0f;
    vibratoLfo.phase = driftLfo.phase = 0.0f;
}

void FeelWobble::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int length = (int) rings[0].size();
    if (amount <= 5.0e-4f || length < 4)
        return;

    const int channels = std::min (buffer.getNumChannels(), (int) numChannels);
    const int numSamples = buffer.getNumSamples();
    const float depthSamples = (float) (0.0018 * sampleRate) * amount;
    const float gainDrift = 0.05f * amount;
    // Scaling by the sample rate keeps the rate per second constant: at amount 1, about 4.4 flicks
    // a second.
    const float flickChance = (float) (44100.0 / sampleRate) * amount * 1.0e-4f;

    for (int i = 0; i < numSamples; ++i)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
        const float k = peak > level ? attackCoefficient : releaseCoefficient;
        level = (level - peak) * k + peak;
        // Fully open from a level of 0.125; in silence it closes, so flicks are not added to a
        // quiet input.
        const float gate = std::min (8.0f * level, 1.0f);

        const float u1 = random.nextFloat();
        // A random walk with a slight pull towards zero; the smoothing below turns its steps into
        // slow pitch drift.
        walkTarget = std::clamp ((walkTarget + (2.0f * u1 - 1.0f) * 0.015f) * 0.9995f, -1.0f, 1.0f);
        walkSmoothed += (walkTarget - walkSmoothed) * 6.0e-4f;

        const float v = vibratoLfo.next();
        // At amount 1 and 48000 Hz this is 480 samples give or take about 111, well inside the
        // ring of 1444.
        const float delay = depthSamples * (0.28f * v + walkSmoothed) + baseDelay;

        const float u2 = random.nextFloat();
        if (flickChance > u2)
        {
            const float u3 = random.nextFloat();
            flick = (2.0f * u3 - 1.0f) * amount * 0.35f * gate;
        }
        // Nearly halved on every sample, a flick dies within a few samples and sounds as a tiny
        // click.
        flick *= 0.55f;

        const float w = driftLfo.next();

        for (int ch = 0; ch < channels; ++ch)
        {
            auto& ring = rings[(size_t) ch];
            float* data = buffer.getWritePointer (ch);
            ring[(size_t) writeIndex] = data[i];
            float r = (float) writeIndex - delay;
            while (r < 0.0f)
                r += (float) length;
            const float y = readInterpolated (ring, r);
            // The channels drift in opposite directions: at amount 1 and w = 1 the gains are 1.05
            // and 0.95.
            const float drift = ch == 0 ? 1.0f + gainDrift * w : 1.0f - gainDrift * w;
            data[i] = y * drift + flick;
        }

        if (++writeIndex >= length)
            writeIndex = 0;
    }
}

void RingModulator::prepare (double newSampleRate, int channels) noexcept
{
    sampleRate = newSampleRate;
    numChannels = clampChannels (channels);
    carrier.sampleRate = sampleRate;
    // The pole of a 10 Hz high-pass, about 0.9987 at 48000 Hz.
    coefficient = (float) std::exp (-twoPi * 10.0 / sampleRate);
    reset();
}

void RingModulator::reset() noexcept
{
    carrier.phase = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        previousModulated[ch] = previousOutput[ch] = 0.0f;
}

void RingModulator::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (depth <= 1.0e-4f)
    {
        // Clearing the filter memory lets it start from zero, not from old samples, when depth
        // rises again.
        for (int ch = 0; ch < 2; ++ch)
            previousModulated[ch] = previousOutput[ch] = 0.0f;
        return;
    }

    const int channels = std::min (buffer.getNumChannels(), (int) numChannels);
    const int numSamples = buffer.getNumSamples();
    for (int i = 0; i < numSamples; ++i)
    {
        const float s = carrier.next();
        for (int ch = 0; ch < channels; ++ch)
        {
            float* data = buffer.getWritePointer (ch);
            const float x = data[i];
            const float m = s * x;
            // Input at the carrier's own frequency yields a product with a constant part, which
            // this high-pass removes before the blend.
            const float y = m - previousModulated[ch] + coefficient * previousOutput[ch];
            previousModulated[ch] = m;
            previousOutput[ch] = y;
            data[i] = x + (y - x) * depth;
        }
    }
}

} // namespace ndsp
