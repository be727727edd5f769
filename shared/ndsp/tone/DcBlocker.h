#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace ndsp
{

/** First-order high-pass that removes DC, y = x - x[-1] + R y[-1], up to eight channels. R comes
    from coefficientFor (cut-off, rate); set it when preparing, then reset. */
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
