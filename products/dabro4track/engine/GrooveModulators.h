#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dabro
{

/** Gain dips at a rate set by its increment (twice the beat rate in this product). The phase is
    double precision so its rate holds exactly to the tempo over long runs. */
struct Tremolo
{
    double sampleRate = 44100.0;
    double phase = 0.0;
    double increment = 0.0;
    float depth = 0.0f;

    void prepare (double newSampleRate) noexcept { sampleRate = newSampleRate; phase = 0.0; }
    void reset() noexcept { phase = 0.0; }
    void process (juce::AudioBuffer<float>& block) noexcept;
};

/** Constant-power auto-pan of a stereo block (a mono block is left alone). */
struct AutoPan
{
    double sampleRate = 44100.0;
    double phase = 0.0;
    double increment = 0.0;
    float depth = 0.0f;

    void prepare (double newSampleRate) noexcept { sampleRate = newSampleRate; phase = 0.0; }
    void reset() noexcept { phase = 0.0; }
    void process (juce::AudioBuffer<float>& block) noexcept;
};

} // namespace dabro
