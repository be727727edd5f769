#include "DeEsser.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

namespace
{
TptFilterCoefficients bandTuning (double sampleRate, float hz) noexcept
{
    // Below about 23 kHz the upper band would sit past Nyquist and the filter would blow up.
    return TptFilterCoefficients::make (sampleRate, std::min (hz, static_cast<float> (0.45 * sampleRate)), DeEsser::bandResonance);
}

inline float bandCut (float envelope, float threshold, float slope, float maxDepth, float weight) noexcept
{
    return envelope > threshold ? std::min ((envelope - threshold) * slope, maxDepth) * weight : 0.0f;
}
} // namespace

void DeEsser::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = newSampleRate;
    numChannels = std::clamp (newNumChannels, 1, 2);

    const auto low = bandTuning (sampleRate, lowHz), high = bandTuning (sampleRate, highHz);
    bands.setLane (0, low);
    bands.setLane (1, low);
    bands.setLane (2, high);
    bands.setLane (3, high);

    for (auto* follower : { &lowFollower, &highFollower })
    {
        follower->prepare (sampleRate);
        follower->setTimes (0.7f, 55.0f);
    }
    broadFollower.prepare (sampleRate);
    broadFollower.setTimes (5.0f, 120.0f);

    reset();
}

void DeEsser::reset() noexcept
{
    bands.reset();
    lowFollower.value = highFollower.value = broadFollower.value = 0.0f;
    reductionDb.store (0.0f, std::memory_order_relaxed);
}

void DeEsser::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (amount <= 1.0e-4f || numChannels < 1 || buffer.getNumChannels() < 1)
    {
        reductionDb.store (0.0f, std::memory_order_relaxed);
        return;
    }

    juce::ScopedNoDenormals noDenormals;

    float* left = buffer.getWritePointer (0);
    float* right = numChannels >= 2 && buffer.getNumChannels() >= 2 ? buffer.getWritePointer (1) : nullptr;
    float largestCut = 0.0f;

    for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
    {
        // A mono unit feeds the right lanes silence, which keeps them at exactly zero.
        const float xL = finiteOrZero (left[i]);
        const float xR = right != nullptr ? finiteOrZero (right[i]) : 0.0f;
        alignas (16) float band[4];
        _mm_store_ps (band, bands.step (_mm_setr_ps (xL, xR, xL, xR)).bandPass);
        const float l1 = band[0], l2 = band[1], h1 = band[2], h2 = band[3];

        const float lowLevel = std::max (std::abs (l1), std::abs (l2));
        const float highLevel = std::max (std::abs (h1), std::abs (h2));
        const float broad = std::max (std::abs (xL), std::abs (xR));

        if (! std::isfinite (lowLevel + highLevel))
        {
            // Only an overflowing input gets here; start the bands again rather than ring NaN.
            bands.reset();
            left[i] = 0.0f;
            if (right != nullptr)
                right[i] = 0.0f;
            continue;
        }

        const float eL = lowFollower.process (lowLevel);
        const float eH = highFollower.process (highLevel);
        const float eB = broadFollower.process (broad);

        // The two bands' share of the whole level decides the cut: none below 18 %, all of it by 43 %.
        const float weight = std::clamp (((eH + eL) / (eB + 1.0e-6f) - 0.18f) * 4.0f, 0.0f, 1.0f);
        const float cutLow = bandCut (eL, threshold, slope, maxDepth, weight);
        const float cutHigh = bandCut (eH, threshold, slope, maxDepth, weight);

        left[i] = finiteOrZero (xL - (cutHigh * h1 + cutLow * l1));
        if (right != nullptr)
            right[i] = finiteOrZero (xR - (cutHigh * h2 + cutLow * l2));

        largestCut = std::max ({ largestCut, cutLow, cutHigh });
    }

    reductionDb.store (cutToDecibels (largestCut), std::memory_order_relaxed);
}

} // namespace ndsp
