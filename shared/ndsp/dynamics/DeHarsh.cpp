#include "DeHarsh.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

void DeHarsh::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = newSampleRate;
    numChannels = std::clamp (newNumChannels, 1, 2);
    band.prepare ({ sampleRate, 512, static_cast<juce::uint32> (numChannels) }); // block size unused
    follower.prepare (sampleRate);
    reset();
}

void DeHarsh::reset() noexcept
{
    band.reset();
    follower.value = 0.0f;
    reductionDb.store (0.0f, std::memory_order_relaxed);
}

float DeHarsh::processOrRest (juce::AudioBuffer<float>& buffer, bool on) noexcept
{
    if (! on)
    {
        reset();
        return 0.0f;
    }
    process (buffer);
    return reductionDb.load (std::memory_order_relaxed);
}

void DeHarsh::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (numChannels < 1 || buffer.getNumChannels() < 1)
        return;

    juce::ScopedNoDenormals noDenormals;

    float* left = buffer.getWritePointer (0);
    float* right = numChannels >= 2 && buffer.getNumChannels() >= 2 ? buffer.getWritePointer (1) : nullptr;
    float largestCut = 0.0f;

    for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
    {
        const float xL = finiteOrZero (left[i]);
        const float bandLeft = band.processSample (0, xL);
        float level = std::abs (bandLeft);

        float xR = 0.0f, bandRight = 0.0f;
        if (right != nullptr)
        {
            xR = finiteOrZero (right[i]);
            bandRight = band.processSample (1, xR);
            level = std::max (level, std::abs (bandRight));
        }

        if (! std::isfinite (level))
        {
            // Only an overflowing input gets here; start the band again rather than ring NaN.
            band.reset();
            left[i] = 0.0f;
            if (right != nullptr)
                right[i] = 0.0f;
            continue;
        }

        const float envelope = follower.process (level);
        const float cut = envelope > threshold ? std::min ((envelope - threshold) * slope, maxDepth) : 0.0f;
        const float g = std::min (cut + floor, 1.0f);

        left[i] = finiteOrZero (xL - g * bandLeft);
        if (right != nullptr)
            right[i] = finiteOrZero (xR - g * bandRight);

        largestCut = std::max (largestCut, g);
    }

    reductionDb.store (cutToDecibels (largestCut), std::memory_order_relaxed);
}

} // namespace ndsp
