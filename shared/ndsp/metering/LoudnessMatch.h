#pragma once

#include "EnvelopeFollower.h"
#include "KWeightingFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace ndsp
{

/** Smoothed K-weighted RMS of a block: the follower steps on the mean square of the first two
    channels after each channel's weighting. Returns the linear level after the block. */
float measureKWeightedRms (const juce::AudioBuffer<float>& buffer, EnvelopeFollower& follower,
                           KWeightingFilter (&weightings)[2]) noexcept;

/** Keeps the dry signal at the loudness of the processed one for a fair A/B comparison. The
    engine measures its input before processing and its output after, feeds both to updateRatio,
    and while the dry signal is heard calls applyGain, which glides towards the ratio (match on)
    or back to unity (match off). */
struct LoudnessMatch
{
    EnvelopeFollower inputFollower, outputFollower;     // mean square, 50 ms / 300 ms
    KWeightingFilter inputWeighting[2], outputWeighting[2];
    float gain = 1.0f;              // applied to the dry signal
    float gainCoefficient = 0.0f;   // per sample, 120 ms; 0 until prepared
    float ratio = 1.0f;             // smoothed output-to-input level ratio
    float ratioCoefficient = 0.0f;  // per sample, 400 ms; 0 until prepared

    static constexpr float minRatio = 0.1f;     // -20 dB
    static constexpr float maxRatio = 4.0f;     // +12 dB
    static constexpr float silenceLevel = 1.0e-5f;

    void prepare (double sampleRate);

    void reset() noexcept;

    float measureInput (const juce::AudioBuffer<float>& buffer) noexcept;
    float measureOutput (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Moves the ratio towards output / input (clamped to 0.1..4) with the 400 ms smoothing
        applied once for a block of numSamples; holds it while either level is silent. */
    void updateRatio (float inputLevel, float outputLevel, int numSamples) noexcept;

    /** Ramps the gain per sample towards the ratio (enabled) or 1 and multiplies every channel. */
    void applyGain (juce::AudioBuffer<float>& buffer, bool enabled) noexcept;
};

} // namespace ndsp
