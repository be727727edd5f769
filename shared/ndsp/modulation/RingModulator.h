#pragma once

#include "PhaseOscillator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace ndsp
{

/** Multiplies the input by a sine carrier and blends the product, with its DC taken out by a
    10 Hz one-pole blocker, over the dry signal by `depth`. The carrier's increment is the pitch
    control (frequency / rate; PhaseOscillator::setFrequency sets it in Hz). */
struct RingModulator
{
    double sampleRate = 44100.0;
    int32_t numChannels = 2;
    PhaseOscillator carrier;
    float depth = 0.0f;          // 0 dry .. 1 only the blocked product
    float coefficient = 0.0f;    // the DC blocker's pole
    float previousModulated[2] {};
    float previousOutput[2] {};

    /** Rate, channels (1..2), the blocker's pole for the rate, carrier phase and filter memory
        back to 0. The carrier's increment stays. */
    void prepare (double newSampleRate, int channels) noexcept;

    /** In place on min(buffer, numChannels) channels. Depth up to 1e-4 leaves the audio and
        clears the filter memory. Non-finite input samples are taken as silence and
        no non-finite sample leaves the unit. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;
};

} // namespace ndsp
