#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace ndsp
{

/** Phase correlation of a stereo signal, -1 to +1, from the products L*R, L*L and R*R each
    smoothed over 150 ms. With a single channel (in the buffer or in prepare) it shows exactly 1. */
struct CorrelationMeter
{
    int32_t numChannels = 2;
    float smoothing = 0.0f;     // one-pole coefficient
    float productLR = 0.0f;
    float powerL = 0.0f;
    float powerR = 0.0f;
    std::atomic<float> correlation { 1.0f };

    /** Stores the channel count (clamped to 1..2) and the smoothing for the rate, then resets. */
    void prepare (double sampleRate, int newNumChannels) noexcept;

    /** Clears the smoothed values and publishes 1. */
    void reset() noexcept;

    /** Never changes the buffer. */
    void process (const juce::AudioBuffer<float>& buffer) noexcept;
};

} // namespace ndsp
