/*
 * Adds coloured noise to a stereo pair; the filter state carries over between calls, so blocks
 * join without a break.
 */
#include "NoiseSource.h"

#include <cmath>

namespace ravik
{

void NoiseSource::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    state = 0.0f;
}

void NoiseSource::render (float* outL, float* outR, int numSamples, float colour, float level) noexcept
{
    if (level <= 0.00001f)
        return;

    // Runs from 0.02 at colour 0 to 0.5 at either extreme.
    const float c = std::abs (colour) * 0.48f + 0.02f;
    const bool bright = colour >= 0.0f;
    const float brightGain = (colour + 1.0f) * level;
    float s = state;

    for (int k = 0; k < numSamples; ++k)
    {
        const float w = 2.0f * rng.nextFloat() - 1.0f;
        s += c * (w - s);
        const float value = bright ? (w - s) * brightGain : s * level;
        outL[k] += value;
        outR[k] += value;
    }

    state = s;
}

} // namespace ravik
