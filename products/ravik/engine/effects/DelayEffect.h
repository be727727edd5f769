#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace ravik
{

/** Tempo-synced stereo echo: each channel feeds back into its own line (the channels never
    cross), and the delay time glides linearly over 80 ms when the tempo or division changes.

    The two lines are rings read with linear interpolation exactly as the framework's linear
    delay line reads them (the same positions, the same arithmetic, so the same samples); both
    channels step together, so they share one position, and the ring wraps by a comparison
    instead of the two integer divisions per sample and channel the framework's line spends. */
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
    std::vector<float> lines[2];      // each ringSize samples
    int ringSize = 0;                 // the longest delay plus one
    int position = 0;                 // where the next input goes; moves down, wrapping to the end
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> delayTime;
    double sampleRate = 48000.0;
};

} // namespace ravik
