#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace ndsp
{

/** Power-of-two ring per channel that always records the input and, while the dry signal is to be
    heard, replaces the block with the input delayed by the engine's latency, so that switching
    between processed and dry does not jump in time. */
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
