#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace ndsp
{

/** A sine oscillator's phase in cycles; the owner sets the increment (cycles per sample). */
struct UnitOscillator
{
    double sampleRate = 44100.0;
    float phase = 0.0f;
    float increment = 0.0f;

    /** The current sine value, then one step on (wrapping at one cycle). */
    float next() noexcept;
};

/** A delay swept by one sine LFO per channel, with feedback and a wet/dry mix (doubler, wow). */
struct ModulatedDelay
{
    double sampleRate = 44100.0;
    int32_t numChannels = 2;
    int32_t ringSize = 0;
    int32_t writeIndex = 0;
    std::array<std::vector<float>, 2> rings;
    std::array<UnitOscillator, 2> lfos;

    float baseDelay = 0.0f;   // samples
    float depth = 0.0f;       // samples
    float feedback = 0.0f;
    float mix = 0.0f;

    void prepare (double newSampleRate, int channels);
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& buffer) noexcept;
};

/** A humanising wobble: a short delay moved by vibrato and a random walk, tiny level-gated
    flicks and an opposite slow gain drift between the channels. */
struct FeelWobble
{
    double sampleRate = 44100.0;
    int32_t numChannels = 2;
    int32_t writeIndex = 0;
    std::array<std::vector<float>, 2> rings;
    float baseDelay = 441.0f;
    float amount = 0.0f;

    float walkSmoothed = 0.0f;
    float walkTarget = 0.0f;
    float flick = 0.0f;
    float level = 0.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    UnitOscillator vibratoLfo;
    UnitOscillator driftLfo;
    juce::Random random;

    void prepare (double newSampleRate, int channels);
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& buffer) noexcept;
};

/** Ring modulation by a sine carrier with a 10 Hz DC blocker on the product, blended by depth. */
struct RingModulator
{
    double sampleRate = 44100.0;
    int32_t numChannels = 2;
    UnitOscillator carrier;
    float depth = 0.0f;
    float coefficient = 0.0f;
    float previousModulated[2] {};
    float previousOutput[2] {};

    void prepare (double newSampleRate, int channels) noexcept;
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& buffer) noexcept;
};

} // namespace ndsp
