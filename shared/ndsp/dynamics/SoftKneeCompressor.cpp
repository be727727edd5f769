#include "SoftKneeCompressor.h"

#include "EnvelopeFollower.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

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

    // In chunks, each step over the whole chunk: the detector's input levels, then the serial
    // detector and gain curve, then the gains, then the outputs. The library's log10 and pow
    // calls of a chunk no longer wait on the detector's recursion, so they overlap; every value is
    // computed as it was sample by sample.
    constexpr int chunk = 64;
    float levelIn[chunk], totalDb[chunk], gains[chunk];
    for (int start = 0, n = buffer.getNumSamples(); start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);
        float* l = left + start;
        float* r = right != nullptr ? right + start : nullptr;

        for (int i = 0; i < count; ++i)
        {
            const float xL = finiteOrZero (l[i]);
            const float xR = r != nullptr ? finiteOrZero (r[i]) : 0.0f;
            levelIn[i] = 20.0f * std::log10 (std::max (std::max (std::abs (xL), std::abs (xR)), 1.0e-6f));
        }

        for (int i = 0; i < count; ++i)
        {
            const float inDb = levelIn[i];
            // A rise takes the attack, anything else the release; chosen by mask rather than by a
            // branch, which noise would mispredict half the time.
            const float release = gainReductionDb < -3.0f ? slowReleaseCoefficient : releaseCoefficient;
            const __m128 rising = _mm_cmplt_ss (_mm_set_ss (levelDb), _mm_set_ss (inDb));
            const float c = _mm_cvtss_f32 (_mm_or_ps (_mm_and_ps (rising, _mm_set_ss (attackCoefficient)),
                                                      _mm_andnot_ps (rising, _mm_set_ss (release))));
            levelDb = inDb + (levelDb - inDb) * c;

            const float gr = gainReductionFor (levelDb - thresholdDb);
            gainReductionDb = gr;
            totalDb[i] = gr + makeupDb;
            deepest = std::min (deepest, gr);
        }

        for (int i = 0; i < count; ++i)
            gains[i] = totalDb[i] <= -100.0f ? 0.0f : std::pow (10.0f, totalDb[i] * 0.05f);

        for (int i = 0; i < count; ++i)
        {
            l[i] = finiteOrZero (finiteOrZero (l[i]) * gains[i]);
            if (r != nullptr)
                r[i] = finiteOrZero (finiteOrZero (r[i]) * gains[i]);
        }
    }

    minGainReductionDb.store (deepest);
}

} // namespace ndsp
