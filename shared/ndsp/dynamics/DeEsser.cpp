#include "DeEsser.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

namespace
{
void setUpBand (juce::dsp::StateVariableTPTFilter<float>& band, double sampleRate, int channels, float hz)
{
    band.prepare ({ sampleRate, 512, static_cast<juce::uint32> (channels) }); // block size unused
    band.setType (juce::dsp::StateVariableTPTFilterType::bandpass);
    // Below about 23 kHz the upper band would sit past Nyquist and the filter would blow up.
    band.setCutoffFrequency (std::min (hz, static_cast<float> (0.45 * sampleRate)));
    band.setResonance (DeEsser::bandResonance);
    band.reset();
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

    setUpBand (lowBand, sampleRate, numChannels, lowHz);
    setUpBand (highBand, sampleRate, numChannels, highHz);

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
    lowBand.reset();
    highBand.reset();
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
        const float xL = finiteOrZero (left[i]);
        const float l1 = lowBand.processSample (0, xL);
        const float h1 = highBand.processSample (0, xL);

        float xR = 0.0f, l2 = 0.0f, h2 = 0.0f;
        if (right != nullptr)
        {
            xR = finiteOrZero (right[i]);
            l2 = lowBand.processSample (1, xR);
            h2 = highBand.processSample (1, xR);
        }

        const float lowLevel = std::max (std::abs (l1), std::abs (l2));
        const float highLevel = std::max (std::abs (h1), std::abs (h2));
        const float broad = std::max (std::abs (xL), std::abs (xR));

        if (! std::isfinite (lowLevel + highLevel))
        {
            // Only an overflowing input gets here; start the bands again rather than ring NaN.
            lowBand.reset();
            highBand.reset();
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
