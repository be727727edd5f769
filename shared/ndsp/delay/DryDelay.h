#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace ndsp
{

/** A ring buffer per channel (power-of-two length) that keeps recording the input. When the dry
    signal should be heard it overwrites the block with the input as it was one engine latency
    ago, so going between processed and dry stays aligned in time. */
struct DryDelay
{
    std::array<std::vector<float>, 2> rings;    // both sized whatever the channel count
    int32_t numChannels = 1;
    int32_t ringSize = 0;                       // a power of two; 0 before prepare
    int32_t writeIndex = 0;

    /** Sizes the rings to the smallest power of two above maxDelaySamples (at least 2). */
    void prepare (int newNumChannels, int maxDelaySamples);

    /** Zero-fills the rings and rewinds the write position. */
    void reset() noexcept;

    /** Records every sample; with replace set, each sample becomes the one recorded delaySamples
        earlier (clamped to ringSize - 1; 0 returns the sample itself). Does nothing unprepared. */
    void process (juce::AudioBuffer<float>& buffer, int delaySamples, bool replace) noexcept;
};

} // namespace ndsp
