/*
 * Mixes a phase-driven sine, triangle or softened square equally into two channels, keeping the
 * phase between render calls so that the cycle carries on across blocks.
 */
#include "SubOscillator.h"

#include "FastTanh.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace ravik
{

using ndsp::fastTanh;

void SubOscillator::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    phase = 0.0f;
}

void SubOscillator::render (float* outL, float* outR, int numSamples, float freqHz, float level, int shape) noexcept
{
    const float inc = (float) (freqHz / sampleRate);

    // The negated test also returns on a NaN increment; the phase stands still while nothing is
    // rendered.
    if (level <= 0.00001f || ! (inc < 0.5f))
        return;

    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    float p = phase;

    for (int k = 0; k < numSamples; ++k)
    {
        float value;

        if (shape == triangle)
            value = std::abs (p - 0.5f) * 4.0f - 1.0f;
        else if (shape == square)
            value = fastTanh (6.0f * std::sin (twoPi * p));   // a square with soft edges
        else
            value = std::sin (twoPi * p);

        outL[k] += level * value;
        outR[k] += level * value;

        p += inc;
        // One subtraction is enough, since an increment below 0.5 keeps p under 1.5.
        if (p >= 1.0f)
            p -= 1.0f;
    }

    phase = p;
}

} // namespace ravik
