#include "FeelWobble.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

int FeelWobble::centreDelayFor (double rate) noexcept
{
    const double usable = rate > 0.0 ? rate : 44100.0;
    return static_cast<int> (std::ceil (sweepReach * sweepSeconds * usable)) + 1;
}

void FeelWobble::prepare (double newSampleRate, int channels)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    numChannels = std::clamp (channels, 1, 2);

    const auto length = static_cast<size_t> (4 + static_cast<int32_t> (0.03 * sampleRate));
    for (auto& ring : rings)
        ring.assign (length, 0.0f);

    baseDelay = static_cast<float> (centreDelayFor (sampleRate));
    vibratoLfo.sampleRate = sampleRate;
    driftLfo.sampleRate = sampleRate;
    vibratoLfo.setFrequency (6.3);
    driftLfo.setFrequency (0.08);
    attackCoefficient = static_cast<float> (std::exp (-1.0 / (0.005 * sampleRate)));
    releaseCoefficient = static_cast<float> (std::exp (-1.0 / (0.25 * sampleRate)));

    reset();
}

void FeelWobble::reset() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);

    writeIndex = 0;
    walkSmoothed = walkTarget = flick = level = 0.0f;
    vibratoLfo.phase = 0.0f;
    driftLfo.phase = 0.0f;
}

void FeelWobble::delayOnly (juce::AudioBuffer<float>& buffer, int channels) noexcept
{
    const int length = static_cast<int> (rings[0].size());
    const int delay = latencySamples();
    const int numSamples = buffer.getNumSamples();

    for (int c = 0; c < channels; ++c)
    {
        float* data = buffer.getWritePointer (c);
        float* ring = rings[static_cast<size_t> (c)].data();
        int write = writeIndex;
        int read = write - delay < 0 ? write - delay + length : write - delay;
        for (int n = 0; n < numSamples; ++n)
        {
            ring[write] = finiteOrZero (data[n]);
            data[n] = ring[read];
            if (++write == length)
                write = 0;
            if (++read == length)
                read = 0;
        }
    }

    writeIndex = static_cast<int32_t> ((writeIndex + numSamples) % length);
}

void FeelWobble::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int length = static_cast<int> (rings[1].size());
    if (length < 4 || static_cast<int> (rings[0].size()) != length || latencySamples() > length - 2)
        return;

    const juce::ScopedNoDenormals noDenormals;

    const int channels = std::min (buffer.getNumChannels(), static_cast<int> (numChannels));
    if (! (amount > 5.0e-4f))
    {
        delayOnly (buffer, channels);
        return;
    }

    const int numSamples = buffer.getNumSamples();
    const float a = std::min (amount, 1.0f);
    const float sweep = static_cast<float> (sweepSeconds * sampleRate) * a;
    const float driftGain = 0.05f * a;
    const float flickChance = static_cast<float> (44100.0 / sampleRate) * a * 1.0e-4f;

    float* data[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };
    float* ring[2] = { rings[0].data(), rings[1].data() };

    // Every state the loop moves is a local copy written back at the end: held in members, each
    // would be stored and loaded again around every write to the audio or the rings.
    const float attack = attackCoefficient, release = releaseCoefficient, centre = baseDelay;
    float follower = level, target = walkTarget, walk = walkSmoothed, click = flick;
    PhaseOscillator vibratoLocal = vibratoLfo, driftLocal = driftLfo;
    InlineRandom draw = random;
    int write = writeIndex;

    // The two oscillators' sines come a chunk at a time, four to a vector, ahead of the loop.
    // Each chunk then runs in two passes: the first steps the shared state (follower, walk,
    // clicks, the random draws) sample by sample and notes where and how each sample reads the
    // rings; the second runs each channel's ring on its own. The floats are those of one loop
    // doing both, but neither pass runs short of registers.
    constexpr int chunk = 64;
    float vibratos[chunk], drifts[chunk];
    float inputs[2][chunk], gains[2][chunk], weights[chunk], clicks[chunk];
    int writes[chunk], belows[chunk], aboves[chunk];
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int count = std::min (chunk, numSamples - start);
        vibratoLocal.nextSines (vibratos, count);
        driftLocal.nextSines (drifts, count);

        for (int j = 0; j < count; ++j)
        {
            const int n = start + j;
            const float x0 = finiteOrZero (data[0][n]);
            const float x1 = channels > 1 ? finiteOrZero (data[1][n]) : 0.0f;
            inputs[0][j] = x0;
            inputs[1][j] = x1;

            // Level follower: fast up, slow down; it opens the click gate.
            const float peak = std::max (std::abs (x0), std::abs (x1));
            follower = (follower - peak) * (peak > follower ? attack : release) + peak;
            const float gate = std::min (8.0f * follower, 1.0f);

            target = std::clamp ((target + (2.0f * draw.nextFloat() - 1.0f) * 0.015f) * 0.9995f, -1.0f, 1.0f);
            walk += (target - walk) * 6.0e-4f;

            // Held inside the causal range whatever rounding does to the swing.
            const float delay = std::clamp (sweep * (0.28f * vibratos[j] + walk) + centre, 0.0f, centre + centre);

            if (flickChance > draw.nextFloat())
                click = (2.0f * draw.nextFloat() - 1.0f) * a * 0.35f * gate;
            click *= 0.55f;
            clicks[j] = click;

            const float drift = drifts[j];
            gains[0][j] = 1.0f + driftGain * drift;
            gains[1][j] = 1.0f - driftGain * drift;

            // Both rings are read at the same place: readRingLinear's position and weight, worked
            // out once for the two channels.
            float position = static_cast<float> (write) - delay;
            if (position < 0.0f)
                position += static_cast<float> (length);
            if (position >= static_cast<float> (length))
                position -= static_cast<float> (length);
            const int below = static_cast<int> (position);
            writes[j] = write;
            belows[j] = below;
            aboves[j] = below + 1 < length ? below + 1 : 0;
            weights[j] = position - static_cast<float> (below);

            if (++write == length)
                write = 0;
        }

        for (int c = 0; c < channels; ++c)
        {
            float* r = ring[c];
            float* out = data[c] + start;
            const float* x = inputs[c];
            const float* g = gains[c];
            for (int j = 0; j < count; ++j)
            {
                r[writes[j]] = x[j];
                const float first = r[belows[j]];
                out[j] = finiteOrZero ((first + (r[aboves[j]] - first) * weights[j]) * g[j] + clicks[j]);
            }
        }
    }

    level = follower;
    walkTarget = target;
    walkSmoothed = walk;
    flick = click;
    vibratoLfo.phase = vibratoLocal.phase;
    driftLfo.phase = driftLocal.phase;
    random = draw;
    writeIndex = write;
}

} // namespace ndsp
