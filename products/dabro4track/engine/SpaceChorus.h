#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace dabro
{

/** The SPACE stage's chorus: a delay swept by a sine, fed back, mixed with the dry signal. It is
    the framework's juce::dsp::Chorus step for step (its smoothers, its phase and sine, its
    linearly interpolated delay line with the push before the read, its dry/wet mixer), so every
    output is the same float; only the delay line is written out inline, where the framework
    makes three calls and a modulo per sample and channel.

    The setters take what juce::dsp::Chorus takes (rate in Hz below 100, depth 0..1, centre delay
    in ms 1..100, feedback -1..1, mix 0..1). prepare allocates; the rest never does. */
class SpaceChorus
{
public:
    SpaceChorus();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    void setRate (float newRateHz) noexcept;
    void setDepth (float newDepth) noexcept;
    void setCentreDelay (float newDelayMs) noexcept;
    void setFeedback (float newFeedback) noexcept;
    void setMix (float newMix) noexcept;

    /** In place on `channels` (at most the prepared count) channels of n samples (at most the
        prepared block size). */
    void process (float* const* data, int channels, int n) noexcept;

private:
    void update() noexcept;
    void sweep (float* delays, int n) noexcept;

    static constexpr float maxDepth = 1.0f, maxCentreDelayMs = 100.0f, oscVolumeMultiplier = 0.5f,
                           maximumDelayModulation = 20.0f;

    // The sine oscillator's state, as the framework's Oscillator keeps it.
    juce::SmoothedValue<float> frequency { 440.0f };
    juce::dsp::Phase<float> phase;
    float oscillatorRate = 48000.0f;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> oscVolume;
    std::array<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>, 2> feedbackVolume;
    std::array<float, 2> lastOutput {};
    juce::dsp::DryWetMixer<float> dryWet;
    juce::AudioBuffer<float> delayTimes;

    // The delay line: a ring per channel, written and read downwards.
    juce::AudioBuffer<float> ring;
    std::array<int, 2> writePosition {}, readPosition {};
    int ringSize = 4;
    int preparedChannels = 0;

    double sampleRate = 44100.0;
    float rate = 1.0f, depth = 0.25f, feedback = 0.0f, mix = 0.5f, centreDelay = 7.0f;
};

} // namespace dabro
