#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace ndsp
{

/** Widens a stereo signal: the side is boosted by amount and a 12 ms delayed, all-pass
    decorrelated copy of the mid is added to it, so even a mono input gains width. */
struct StereoWidener
{
    double sampleRate = 44100.0;
    int32_t numChannels = 2;
    std::vector<float> ring;        // mid history, 4 + 30 ms
    int32_t writeIndex = 0;
    int32_t delaySamples = 0;       // 12 ms
    float amount = 0.0f;            // 0..1, set by the owner before each block
    float allpass1Coefficient = 0.6f;
    float allpass1State = 0.0f;
    float allpass2Coefficient = 0.6f;
    float allpass2State = 0.0f;

    /** Sizes the mid ring for the rate (channels clamped to 1..2), then resets. The only step
        that allocates. */
    void prepare (double newSampleRate, int newNumChannels);

    void reset() noexcept;

    /** In place on channels 0 (L) and 1 (R). Passes audio unchanged when prepared for one channel,
        given fewer than two channels, with amount 0 or before prepare; non-finite samples leave
        the unit as zeros in every case. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;
};

} // namespace ndsp
