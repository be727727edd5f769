#pragma once

#include "EnvelopeFollower.h"
#include "TptFilterLanes.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>

namespace ndsp
{

/** Dynamic band cut: one state-variable band (type, cutoff and resonance chosen by the owner) is
    measured and, above `threshold`, pulled out of the signal. `floor` adds a static cut. */
struct DeHarsh
{
    double sampleRate = 44100.0;
    int32_t numChannels = 0;            // 0 until prepared: the audio passes unchanged
    /** The band's settings (type, cutoff, resonance), chosen by the owner. The filtering itself
        runs in `lanes` with this filter's arithmetic, both channels at once. */
    juce::dsp::StateVariableTPTFilter<float> band;
    EnvelopeFollower follower;
    float threshold = 1.0f;             // linear band level at which cutting starts
    float slope = 0.0f;                 // cut per unit of level above the threshold
    float maxDepth = 0.0f;              // largest dynamic cut, 0..1
    float floor = 0.0f;                 // static cut added to the dynamic one
    /** The last block's largest cut in dB (0 or negative). Stored once per block by the audio
        thread and read by editors on the message thread, hence atomic (relaxed is enough). */
    std::atomic<float> reductionDb { 0.0f };

    /** Prepares the band for the rate and channel count (clamped to 1..2) and the follower for the
        rate, keeping the band's type and frequency and the follower's times; then resets. */
    void prepare (double newSampleRate, int newNumChannels);

    void reset() noexcept;

    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Processes the buffer when `on`; otherwise rests, cleared, so that it starts clean when it
        is turned up again. Returns the cut to show: the block's reduction, or 0 dB at rest. */
    float processOrRest (juce::AudioBuffer<float>& buffer, bool on) noexcept;

private:
    void followBandSettings() noexcept;

    TptFilterLanes lanes;                // lane 0 left, lane 1 right
    float tunedCutoff = -1.0f, tunedResonance = -1.0f;
};

} // namespace ndsp
