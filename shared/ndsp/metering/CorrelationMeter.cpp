/*
 * Smooths the left-right product and both channel powers sample by sample, carries them from block
 * to block, and publishes their normalised ratio once per block through an atomic.
 */
#include "CorrelationMeter.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

namespace
{
// Keeps the product of the two powers inside float range for any finite input.
constexpr float inputLimit = 1.0e9f;
}

void CorrelationMeter::prepare (double sampleRate, int newNumChannels) noexcept
{
    numChannels = std::clamp (newNumChannels, 1, 2);
    // At 48 kHz this is exp(-1/7200), about 0.99986; a rate of zero or less gives 0, so the values
    // follow each sample unsmoothed.
    smoothing = sampleRate > 0.0 ? std::exp (-1.0f / (0.15f * static_cast<float> (sampleRate))) : 0.0f;
    reset();
}

void CorrelationMeter::reset() noexcept
{
    productLR = 0.0f;
    powerL = 0.0f;
    powerR = 0.0f;
    correlation.store (1.0f);
}

void CorrelationMeter::process (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (numChannels < 2 || buffer.getNumChannels() < 2)
    {
        // The smoothed values stay as they were, so a later stereo block continues from them.
        correlation.store (1.0f);
        return;
    }

    // The smoothed powers decay towards zero in silence.
    juce::ScopedNoDenormals noDenormals;

    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (1);
    const float k = smoothing;

    for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
    {
        const float l = std::clamp (finiteOrZero (left[i]), -inputLimit, inputLimit);
        const float r = std::clamp (finiteOrZero (right[i]), -inputLimit, inputLimit);
        productLR = (productLR - l * r) * k + l * r;
        powerL = (powerL - l * l) * k + l * l;
        powerR = (powerR - r * r) * k + r * r;
    }

    // The floor prevents 0/0: stereo silence from reset reads 0, not 1.
    const float value = productLR / std::sqrt (std::max (powerL * powerR, 1.0e-9f));
    correlation.store (std::clamp (value, -1.0f, 1.0f));
}

} // namespace ndsp
