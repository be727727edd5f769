/*
 * Reshapes hits by comparing a quick and a sluggish envelope of the same level. Their ratio rises
 * above one at an onset and falls below it in the decay; attack scales the first side, sustain the
 * second. One smoothed gain multiplies both channels, so their balance holds. Followers, gain and
 * punch count carry over between blocks, while the readouts are stored for display.
 */
#include "KnockShaper.h"

#include <algorithm>
#include <cmath>

namespace dabro
{

void KnockShaper::prepare (double newSampleRate, int channels) noexcept
{
    sampleRate = newSampleRate;
    numChannels = std::clamp (channels, 1, 2);
    fast.prepare (sampleRate);
    fast.setTimes (0.5f, 40.0f);
    slow.prepare (sampleRate);
    slow.setTimes (25.0f, 180.0f);
    // One-pole glide with a 1.5 ms time constant, about 0.985 per sample at 44.1 kHz; it keeps
    // gain changes from clicking.
    gainCoef = static_cast<float> (std::exp (-1.0 / (0.0015 * sampleRate)));
    reset();
}

void KnockShaper::reset() noexcept
{
    fast.value = 0.0f;
    slow.value = 0.0f;
    gain = 1.0f;
    boostCount = 0;
    knockBoostDb.store (0.0f);
    punchMs.store (0.0f);
}

void KnockShaper::process (juce::AudioBuffer<float>& buffer) noexcept
{
    // With both controls near zero the audio passes untouched, the followers and gain stay frozen,
    // and punchMs keeps its last value.
    if (std::abs (attack) < 0.001f && std::abs (sustain) < 0.001f)
    {
        knockBoostDb.store (0.0f);
        return;
    }

    const int n = buffer.getNumSamples();
    const bool stereo = numChannels == 2 && buffer.getNumChannels() >= 2;
    if (buffer.getNumChannels() < 1)
        return;
    float* left = buffer.getWritePointer (0);
    float* right = stereo ? buffer.getWritePointer (1) : nullptr;
    // Starting at unity makes a block that only cuts read 0 dB.
    float largest = 1.0f;
    // A boost of more than 1 dB counts as a punch.
    constexpr float boostThreshold = 1.122f;

    // The followers, the gain and the count are local copies over the block: as members they
    // would be stored and loaded again around every write to the audio.
    ndsp::EnvelopeFollower quick = fast, sluggish = slow;
    float g = gain;
    int count = boostCount;
    const float lift = attack, shape = sustain, glide = gainCoef;

    for (int i = 0; i < n; ++i)
    {
        const float level = stereo ? std::max (std::abs (left[i]), std::abs (right[i])) : std::abs (left[i]);
        const float f = quick.process (level);
        const float s = sluggish.process (level);
        // The floor prevents a division by zero in silence.
        const float ratio = f / std::max (s, 1.0e-5f);
        // With attack 0.5, a quick envelope twice the sluggish one gives e = 0.5, a target gain of
        // 1.5.
        const float e = ratio >= 1.0f ? (std::min (ratio, 4.0f) - 1.0f) * lift : (ratio - 1.0f) * shape;
        const float target = std::clamp (1.0f + e, 0.25f, 4.0f);
        g = target + (g - target) * glide;

        left[i] *= g;
        if (right != nullptr)
            right[i] *= g;

        // The length is published only once the gain drops back, so a punch spanning blocks is
        // measured whole: 441 samples at 44.1 kHz store 10 ms.
        if (g > boostThreshold)
            ++count;
        else if (count > 0)
        {
            punchMs.store (static_cast<float> (count * 1000.0 / sampleRate));
            count = 0;
        }
        largest = std::max (largest, g);
    }
    fast.value = quick.value;
    slow.value = sluggish.value;
    gain = g;
    boostCount = count;
    knockBoostDb.store (std::max (-100.0f, 20.0f * std::log10 (largest)));
}

} // namespace dabro
