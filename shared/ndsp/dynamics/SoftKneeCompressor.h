#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace ndsp
{

/** Feed-forward peak compressor computed in dB. It has a soft knee and make-up gain, and once the
    reduction passes 3 dB its release slows by a factor of four to avoid pumping. The owner sets
    threshold, slope, knee and make-up ahead of every block. */
struct SoftKneeCompressor
{
    double sampleRate = 44100.0;
    float attackMs = 10.0f;
    float releaseMs = 100.0f;
    float attackCoefficient = 0.0f;     // 0 until times are set: the detector follows at once
    float releaseCoefficient = 0.0f;
    float slowReleaseCoefficient = 0.0f;
    float thresholdDb = 0.0f;
    float slope = 0.0f;                 // 1 / ratio - 1: 0 or negative
    float kneeDb = 0.0f;
    float makeupDb = 0.0f;
    float levelDb = -120.0f;            // smoothed detector
    float gainReductionDb = 0.0f;       // the last sample's reduction, 0 or negative
    std::atomic<float> minGainReductionDb { 0.0f };   // the block's deepest reduction

    /** Stores the rate, recomputes the coefficients from the stored times and resets. */
    void prepare (double newSampleRate) noexcept;

    /** Attack from max(attack, 0.05) ms, release from max(release, 1) ms, slow release from
        max(4 x release, 1) ms. */
    void setTimes (float newAttackMs, float newReleaseMs) noexcept;

    /** Detector back to -120 dB and no reduction, published; also what a bypassed block does. */
    void reset() noexcept;

    /** The static curve: reduction in dB (0 or negative) for a detector level `overDb` above the
        threshold. */
    float gainReductionFor (float overDb) const noexcept;

    void process (juce::AudioBuffer<float>& buffer) noexcept;
};

} // namespace ndsp
