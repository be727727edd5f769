#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace ndsp
{

/** Limits sample peaks of the first two channels with zero attack time and no look-ahead: a
    sample over the ceiling gets gain ceiling / peak at once, so none leaves above it. Further
    channels pass untouched. */
struct PeakLimiter
{
    double sampleRate = 44100.0;
    float ceiling = 1.0f;               // linear
    float releaseMs = 100.0f;
    float releaseCoefficient = 0.0f;    // 0 until prepared: the gain recovers at once
    float gain = 1.0f;
    std::atomic<float> minGain { 1.0f }; // smallest gain of the last block, for the editors

    /** Sets rate, ceiling and release and resets the gain. */
    void prepare (double newSampleRate, float newCeiling, float newReleaseMs) noexcept;

    /** Release coefficient exp(-1 / (max(ms, 1) ms in samples)). */
    void setRelease (float newReleaseMs) noexcept;

    /** Gain back to 1, published. */
    void reset() noexcept;

    void process (juce::AudioBuffer<float>& buffer) noexcept;
};

} // namespace ndsp
