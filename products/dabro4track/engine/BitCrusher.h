#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dabro
{

/** Bit-depth and sample-rate reduction: every holdFactor samples each channel is quantised to
    `step`, the held value is kept in between, and `amount` blends it with the input. */
struct BitCrusher
{
    int numChannels = 2;
    int holdFactor = 1;
    int holdCount = 0;
    float amount = 0.0f;
    float bits = 16.0f;
    float step = 2.0f / 65536.0f;
    float held[2] {};

    void prepare (int channels) noexcept;
    void reset() noexcept;

    /** Sets bits 16 - 12 a, the step and the hold factor for a crush amount a. */
    void setAmount (float newAmount) noexcept;

    void process (juce::AudioBuffer<float>& buffer) noexcept;
};

} // namespace dabro
