#include "ModulatedDelay.h"

#include "ndsp_Math.h"

#include <algorithm>

namespace ndsp
{

void ModulatedDelay::prepare (double newSampleRate, int channels)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    numChannels = std::clamp (channels, 1, 2);
    ringSize = 4 + static_cast<int32_t> (0.2 * sampleRate);

    for (auto& ring : rings)
        ring.assign (static_cast<size_t> (ringSize), 0.0f);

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
    lfos[1].phase = 0.25f;
}

void ModulatedDelay::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (! (mix > 1.0e-4f) && ! (feedback > 1.0e-4f))
        return;

    if (ringSize < 4 || static_cast<int32_t> (rings[1].size()) < ringSize)
        return;

    const juce::ScopedNoDenormals noDenormals;

    const int channels = std::min (buffer.getNumChannels(), static_cast<int> (numChannels));
    const int numSamples = buffer.getNumSamples();
    const float longest = static_cast<float> (ringSize - 2);
    const float wet = mix, dry = 1.0f - mix, fb = feedback;

    // The channels share nothing but the write index, so each runs its whole block in turn; the
    // sweep's sines come a chunk at a time, four to a vector, ahead of the ring's loop.
    constexpr int chunk = 64;
    float sines[chunk];
    for (int c = 0; c < channels; ++c)
    {
        float* data = buffer.getWritePointer (c);
        float* ring = rings[static_cast<size_t> (c)].data();
        auto& lfo = lfos[static_cast<size_t> (c)];
        const int32_t size = ringSize;
        const float centre = baseDelay, sweep = depth;
        int32_t w = writeIndex;

        for (int start = 0; start < numSamples; start += chunk)
        {
            const int count = std::min (chunk, numSamples - start);
            lfo.nextSines (sines, count);

            for (int n = 0; n < count; ++n)
            {
                const float x = finiteOrZero (data[start + n]);
                const float d = centre + sweep * sines[n];
                const float held = d > 1.0f ? (d < longest ? d : longest) : 1.0f; // NaN holds at 1

                const float y = readRingLinear (ring, size, w, held);
                ring[w] = finiteOrZero (x + y * fb);
                data[start + n] = finiteOrZero (dry * x + wet * y);

                if (++w == size)
                    w = 0;
            }
        }
    }

    writeIndex = static_cast<int32_t> ((writeIndex + numSamples) % ringSize);
}

} // namespace ndsp
