#pragma once

#include "StereoBiquad.h"

#include <juce_dsp/juce_dsp.h>

namespace dabro
{

/** The 808 weight stage: splits each channel at a crossover, folds the low band to mono and lifts
    it, adds a sine sub that follows the low band's zero-crossing pitch (times a tuning ratio) and
    its envelope, and saturates the band above the crossover. */
struct Sub808Stage
{
    double sampleRate = 44100.0;
    int numChannels = 2;
    int model = 0;              // 0 plain tanh, 1 offset tanh with DC blocker, 2 cubic
    float crossoverHz = 110.0f;
    juce::dsp::IIR::Coefficients<float>::Ptr lowPassCoefficients { new juce::dsp::IIR::Coefficients<float>() };
    ndsp::StereoBiquad lowPass;
    juce::AudioBuffer<float> lowBand;
    float weight = 0.0f;
    float subAmount = 0.0f;
    float driveAmount = 0.0f;
    float tuneRatio = 1.0f;
    float glide = 0.25f;
    float glideCoef = 0.0f;
    float phase = 0.0f;
    float trackedHz = 55.0f;
    float smoothedHz = 55.0f;
    float lastLow = 0.0f;
    int crossCount = 0;
    float envCoef = 0.0f;
    float env = 0.0f;
    float dcCoef = 0.998577f;
    float dcX[2] {};
    float dcY[2] {};

    Sub808Stage();

    /** Sizes the low band for the block, sets the filters and coefficients for the rate, resets. */
    void prepare (double newSampleRate, int blockSize, int channels);

    /** Clears filter states, the low band and the pitch follower (back to 55 Hz). */
    void reset() noexcept;

    /** Crossover clamped to 50..400 Hz; recomputes the shared low-pass in place. */
    void setCrossover (float hz) noexcept;

    /** In place on min(buffer, prepared) channels; the block must fit the prepared size. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;
};

} // namespace dabro
