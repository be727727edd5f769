#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace ndsp
{

/** Inter-sample peak meter: a 4-phase, 48-tap windowed-sinc interpolator runs on every channel and
    the largest estimate is held with a 300 ms decay. The reading is published in dB true peak, with
    -100 meaning silent or nothing measured yet. */
struct TruePeakMeter
{
    static constexpr int numPhases = 4;
    static constexpr int tapsPerPhase = 12;

    float coefficients[numPhases][tapsPerPhase] {};   // row p: phase p; column k: input k steps back
    float history[2][tapsPerPhase] {};                // newest first
    int32_t numChannels = 2;
    float decayPerSample = 0.0f;
    float held = 0.0f;                                 // linear
    bool useAvx = false;                               // eight estimates at once; set by prepare
    std::atomic<float> truePeakDb { -100.0f };

    /** Builds the interpolator for the rate and channel count (clamped to 1..2), then resets. */
    void prepare (double sampleRate, int newNumChannels);

    /** Clears the histories and the hold and publishes -100. */
    void reset() noexcept;

    /** Measures min(buffer channels, numChannels) channels; never changes the buffer. Before
        prepare the filter is all zeros, so the reading stays at -100. */
    void process (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Whether this processor runs AVX, which prepare puts into useAvx. Both widths give the same
        floats. */
    static bool processorHasAvx() noexcept;
};

} // namespace ndsp
