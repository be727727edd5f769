#pragma once

#include "EnvelopeFollower.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace dabro
{

/** Transient shaper of the KNOCK stage. Two followers track the level, one quick and one
    sluggish; their ratio tells an attack (quick above sluggish, lifted by `attack`) from a
    decay (quick below, shaped by `sustain`). The gain is smoothed over
    1.5 ms. Publishes the largest boost of each block and the length of the last boost. */
struct KnockShaper
{
    double sampleRate = 44100.0;
    int numChannels = 2;
    ndsp::EnvelopeFollower fast, slow;
    float attack = 0.0f;
    float sustain = 0.0f;
    float gain = 1.0f;
    float gainCoef = 0.0f;
    int boostCount = 0;
    std::atomic<float> knockBoostDb { 0.0f };
    std::atomic<float> punchMs { 0.0f };

    void prepare (double newSampleRate, int channels) noexcept;

    /** Envelopes to 0, gain 1, counter 0 and both readouts 0. */
    void reset() noexcept;

    /** In place on channel 0 and, prepared for two, channel 1. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;
};

} // namespace dabro
