#include "VinylCrackle.h"

#include <algorithm>
#include <cmath>

namespace dabro
{

void VinylCrackle::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    attackCoef = static_cast<float> (std::exp (-1.0 / (0.005 * sampleRate)));
    releaseCoef = static_cast<float> (std::exp (-1.0 / (0.25 * sampleRate)));
    env = 0.0f;
}

void VinylCrackle::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (level <= 1.0e-4f)
        return;
    const int channels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    float* const* data = buffer.getArrayOfWritePointers();
    const float clickChance = density * 0.004f * static_cast<float> (44100.0 / sampleRate);

    for (int i = 0; i < n; ++i)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            peak = std::max (peak, std::abs (data[ch][i]));
        if (! std::isfinite (peak))
            peak = 0.0f;
        env = peak + (env - peak) * (peak > env ? attackCoef : releaseCoef);
        if (env < 1.0e-20f)
            env = 0.0f;

        const float g = std::min (8.0f * env, 1.0f);
        if (g < 1.0e-4f)
            continue;

        const float hiss = (2.0f * rng.nextFloat() - 1.0f) * 0.02f;
        float click = 0.0f;
        if (clickChance > rng.nextFloat())
            click = (2.0f * rng.nextFloat() - 1.0f) * 0.5f;

        const float add = g * level * (click + hiss);
        for (int ch = 0; ch < channels; ++ch)
            data[ch][i] += add;
    }
}

} // namespace dabro
