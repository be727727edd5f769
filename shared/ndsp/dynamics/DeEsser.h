#pragma once

#include "EnvelopeFollower.h"
#include "TptFilterLanes.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>

namespace ndsp
{

/** Two-band de-esser (6.5 kHz and 10.5 kHz): each band is cut above `threshold`, weighted by how
    much the two bands together dominate the broadband level, so bright but not sibilant material
    is left alone. */
struct DeEsser
{
    static constexpr float lowHz = 6500.0f;
    static constexpr float highHz = 10500.0f;
    static constexpr float bandResonance = 0.7f;

    double sampleRate = 44100.0;
    int32_t numChannels = 0;            // 0 until prepared: the audio passes unchanged
    // Both band-passes for both channels in one register: lanes left low, right low, left high,
    // right high. Each lane computes what the framework's state-variable filter would.
    TptFilterLanes bands;
    EnvelopeFollower lowFollower, highFollower;   // 0.7 ms / 55 ms
    EnvelopeFollower broadFollower;               // 5 ms / 120 ms
    float amount = 0.0f;                // 0..1; at or below 1e-4 the unit does nothing
    float slope = 0.0f;
    float maxDepth = 0.0f;
    float threshold = 1.0f;             // linear band level
    /** The last block's largest cut in dB (0 or negative). Stored once per block by the audio
        thread and read by editors on the message thread, hence atomic (relaxed is enough). */
    std::atomic<float> reductionDb { 0.0f };

    void prepare (double newSampleRate, int newNumChannels);

    /** Clears the bands and followers; settings stay. */
    void reset() noexcept;

    void process (juce::AudioBuffer<float>& buffer) noexcept;
};

} // namespace ndsp
