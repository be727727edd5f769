#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace ndsp
{

/** One-pole DC-blocking high-pass, y = x - x[-1] + R y[-1], for up to eight channels. The owner
    sets coefficient = exp(-2 pi fc / sampleRate) in its prepare and then calls reset. */
struct DcBlocker
{
    static constexpr int maxChannels = 8;

    float coefficient = 0.999288f;   // 5 Hz at 44100 Hz
    float lastInput[maxChannels] {};
    float lastOutput[maxChannels] {};

    /** The pole for a cut-off at fc Hz. */
    static float coefficientFor (double cutoffHz, double sampleRate) noexcept;

    void reset() noexcept;

    /** In place on channels 0 .. min(buffer channels, 8) - 1; later channels are left untouched. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;
};

} // namespace ndsp
