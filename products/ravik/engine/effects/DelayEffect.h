#pragma once

#include <juce_dsp/juce_dsp.h>

namespace ravik
{

/** Tempo-synced stereo echo: each channel feeds back into its own line (the channels never
    cross), and the delay time glides linearly over 80 ms when the tempo or division changes. */
class DelayEffect
{
public:
    static constexpr float maxFeedback = 0.92f;
    static constexpr double maxDelaySeconds = 4.0;

    DelayEffect();

    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;

    /** Delay length in samples for a division index at a tempo: bpm at or below 1 reads as 120,
        and the result is held between 1 sample and 4 seconds. */
    static double delaySamplesFor (int divisionIndex, double bpm, double sampleRate) noexcept;

    /** Channels 0 and 1 of buffer in place. mix and feedback are fractions; feedback is held at
        0.92. Skips (and stops writing its line) when both are at or below 0.001. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples, float mix, float feedback,
                  int divisionIndex, double bpm) noexcept;

    float currentDelaySamples() const noexcept { return delayTime.getCurrentValue(); }
    float targetDelaySamples() const noexcept { return delayTime.getTargetValue(); }

private:
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> delayLine { 262144 };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> delayTime;
    double sampleRate = 48000.0;
};

} // namespace ravik
