#include "DryDelay.h"

#include "ndsp_Math.h"

#include <algorithm>

namespace ndsp
{

void DryDelay::prepare (int newNumChannels, int maxDelaySamples)
{
    numChannels = std::clamp (newNumChannels, 1, 2);

    // Capped so that a wild request cannot overflow the size; 2^22 samples is over a minute of audio.
    const int32_t longest = std::min (std::max (maxDelaySamples, 1), 1 << 22);
    int32_t size = 2;
    while (size <= longest)
        size <<= 1;

    ringSize = size;
    for (auto& ring : rings)
        ring.assign (static_cast<size_t> (ringSize), 0.0f);
    writeIndex = 0;
}

void DryDelay::reset() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
}

void DryDelay::process (juce::AudioBuffer<float>& buffer, int delaySamples, bool replace) noexcept
{
    if (ringSize < 2 || rings[0].size() < static_cast<size_t> (ringSize) || rings[1].size() < static_cast<size_t> (ringSize))
        return;

    const int channels = std::min (buffer.getNumChannels(), static_cast<int> (numChannels));
    const int32_t mask = ringSize - 1;
    const int32_t delay = std::clamp (delaySamples, 0, mask);
    const int numSamples = buffer.getNumSamples();

    // When the block cannot lap the delayed read (it is no longer than the ring minus the delay),
    // the whole block is recorded first and then read back, each in at most two straight runs; a
    // read of this block's own samples finds them already stored, just as sample by sample.
    const bool inRuns = numSamples <= ringSize - delay;

    for (int ch = 0; ch < channels; ++ch)
    {
        float* ring = rings[static_cast<size_t> (ch)].data();
        float* samples = buffer.getWritePointer (ch);

        if (inRuns)
        {
            const int firstWrite = std::min (numSamples, static_cast<int> (ringSize - writeIndex));
            for (int i = 0; i < firstWrite; ++i)
                ring[writeIndex + i] = finiteOrZero (samples[i]);
            for (int i = firstWrite; i < numSamples; ++i)
                ring[i - firstWrite] = finiteOrZero (samples[i]);

            if (replace)
            {
                const int32_t readStart = (writeIndex - delay) & mask;
                const int firstRead = std::min (numSamples, static_cast<int> (ringSize - readStart));
                std::copy (ring + readStart, ring + readStart + firstRead, samples);
                std::copy (ring, ring + (numSamples - firstRead), samples + firstRead);
            }
            continue;
        }

        int32_t write = writeIndex;
        for (int i = 0; i < numSamples; ++i)
        {
            // Store before reading: a zero delay then hands back this very sample.
            ring[write] = finiteOrZero (samples[i]);
            if (replace)
                samples[i] = ring[(write - delay) & mask];
            write = (write + 1) & mask;
        }
    }

    writeIndex = (writeIndex + (numSamples & mask)) & mask;
}

} // namespace ndsp
