/*
 * Adds hiss and random clicks to the drums in proportion to their own envelope. process takes each
 * sample's peak across the channels before adding to it, then puts the same noise on each channel.
 * env and rng carry over between blocks, and prepare must first set the follower's coefficients.
 */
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
    // At density 1 and 44100 Hz the chance is 0.004 per sample, about 176 clicks a second; at
    // 88200 Hz it halves to 0.002 and the rate stays.
    const float clickChance = density * 0.004f * static_cast<float> (44100.0 / sampleRate);

    // The follower and the generator stay in registers over the block (as members they would be
    // stored and loaded again around every write to the audio).
    float follower = env;
    ndsp::InlineRandom draw = rng;
    const float attack = attackCoef, release = releaseCoef, gainLevel = level;

    for (int i = 0; i < n; ++i)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            peak = std::max (peak, std::abs (data[ch][i]));
        // An infinite peak would make the follower NaN, and the recursion would never get rid of
        // it.
        if (! std::isfinite (peak))
            peak = 0.0f;
        follower = peak + (follower - peak) * (peak > follower ? attack : release);
        if (follower < 1.0e-20f)
            follower = 0.0f;

        const float g = std::min (8.0f * follower, 1.0f);
        if (g < 1.0e-4f)
            continue;

        const float hiss = (2.0f * draw.nextFloat() - 1.0f) * 0.02f;
        float click = 0.0f;
        if (clickChance > draw.nextFloat())
            click = (2.0f * draw.nextFloat() - 1.0f) * 0.5f;

        const float add = g * gainLevel * (click + hiss);
        for (int ch = 0; ch < channels; ++ch)
            data[ch][i] += add;
    }

    env = follower;
    // Without this the next block would draw the same noise again.
    rng = draw;
}

} // namespace dabro
