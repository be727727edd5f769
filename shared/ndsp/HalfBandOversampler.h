#pragma once

#include "HalfBandStage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace ndsp
{

/** Oversampling by 2^factorExponent (1..3) for one or two channels, as a cascade of 2x IIR
    half-band stages (HalfBandStage). The first stage, which sets how close to the base Nyquist the
    passband reaches, has the narrowest transition band; later stages only need to reject images
    above the content the first one leaves, so they are shorter.

    The filters' low-frequency delay is topped up to a whole number of base-rate samples by a
    first-order allpass after the decimation, so the reported latency is an exact integer and
    holds for any block split.

    Threads: prepare allocates, message thread with audio stopped; reset, processUp and processDown
    are real-time safe. */
class HalfBandOversampler
{
public:
    static constexpr int maxFactorExponent = 3;

    /** numChannels is clamped to 1..2, factorExponent to 1..maxFactorExponent. */
    void prepare (int numChannels, int factorExponent, int maxBlockSize);

    void reset() noexcept;

    int getFactor() const noexcept { return 1 << stageCount; }
    int getNumChannels() const noexcept { return channels; }
    int getMaxBlockSize() const noexcept { return maxBlock; }

    /** Base-rate samples from the input of processUp to the output of processDown, an integer. */
    int getLatencyInSamples() const noexcept { return latency; }

    /** The filters' own delay before the whole-sample top-up (base-rate samples). */
    double getFilterDelay() const noexcept { return filterDelay; }

    /** Upsamples n <= maxBlockSize samples of the first getNumChannels() channels of `input` and
        returns the oversampled block (n * getFactor() samples), which the caller may process in
        place before processDown. */
    juce::AudioBuffer<float> processUp (const float* const* input, int numInputChannels, int n) noexcept;

    /** Decimates the oversampled block back into n samples of `output`. */
    void processDown (float* const* output, int numOutputChannels, int n) noexcept;

private:
    std::array<HalfBandStage, maxFactorExponent> stages;
    juce::AudioBuffer<float> levels[maxFactorExponent];   // the output of each up stage
    float* levelPointers[maxFactorExponent][2] {};
    int stageCount = 1;
    int channels = 2;
    int maxBlock = 0;
    int latency = 0;
    double filterDelay = 0.0;

    // top-up allpass y = a x + s, s' = x - a y, per channel
    float topUpCoefficient = 0.0f;
    bool topUpActive = false;
    float topUpState[2] {};
};

} // namespace ndsp
