#include "SoftKneeCompressor.h"

#include "EnvelopeFollower.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

void SoftKneeCompressor::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    setTimes (attackMs, releaseMs);
    reset();
}

void SoftKneeCompressor::setTimes (float newAttackMs, float newReleaseMs) noexcept
{
    attackMs = newAttackMs;
    releaseMs = newReleaseMs;
    attackCoefficient = EnvelopeFollower::coefficientFor (attackMs, 0.05f, sampleRate);
    releaseCoefficient = EnvelopeFollower::coefficientFor (releaseMs, 1.0f, sampleRate);
    slowReleaseCoefficient = EnvelopeFollower::coefficientFor (4.0f * releaseMs, 1.0f, sampleRate);
}

void SoftKneeCompressor::reset() noexcept
{
    levelDb = -120.0f;
    gainReductionDb = 0.0f;
    minGainReductionDb.store (0.0f);
}

float SoftKneeCompressor::gainReductionFor (float overDb) const noexcept
{
    if (kneeDb > 0.0f && std::abs (overDb) <= kneeDb * 0.5f)
    {
        const float intoKnee = overDb + kneeDb * 0.5f;
        return intoKnee * intoKnee * slope / (2.0f * kneeDb);
    }

    return overDb > 0.0f ? overDb * slope : 0.0f;
}

void SoftKneeCompressor::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int channels = std::min (buffer.getNumChannels(), 2);
    if (channels < 1)
        return;

    juce::ScopedNoDenormals noDenormals;

    float* left = buffer.getWritePointer (0);
    float* right = channels == 2 ? buffer.getWritePointer (1) : nullptr;
    float deepest = 0.0f;

    // A detector poisoned by a non-finite setting starts again from silence.
    if (! std::isfinite (levelDb))
        levelDb = -120.0f;

    for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
    {
        const float xL = finiteOrZero (left[i]);
        const float xR = right != nullptr ? finiteOrZero (right[i]) : 0.0f;
        const float inDb = 20.0f * std::log10 (std::max (std::max (std::abs (xL), std::abs (xR)), 1.0e-6f));

        float c = attackCoefficient;
        if (! (levelDb < inDb))
            c = gainReductionDb < -3.0f ? slowReleaseCoefficient : releaseCoefficient;
        levelDb = inDb + (levelDb - inDb) * c;

        const float gr = gainReductionFor (levelDb - thresholdDb);
        gainReductionDb = gr;
        const float totalDb = gr + makeupDb;
        const float g = totalDb <= -100.0f ? 0.0f : std::pow (10.0f, totalDb * 0.05f);

        left[i] = finiteOrZero (xL * g);
        if (right != nullptr)
            right[i] = finiteOrZero (xR * g);

        deepest = std::min (deepest, gr);
    }

    minGainReductionDb.store (deepest);
}

} // namespace ndsp
