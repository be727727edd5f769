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

    // The three followers step together in lanes (low, high, broad) with EnvelopeFollower's
    // arithmetic, and both channels' outputs in two lanes; every value is the float the one-lane
    // form gives. std::max (a, b) is _mm_max_ps (b, a), NaN included.
    const __m128 signBit = _mm_set1_ps (-0.0f);
    const __m128 attack = _mm_setr_ps (lowFollower.attackCoefficient, highFollower.attackCoefficient, broadFollower.attackCoefficient, 0.0f);
    const __m128 release = _mm_setr_ps (lowFollower.releaseCoefficient, highFollower.releaseCoefficient, broadFollower.releaseCoefficient, 0.0f);
    const __m128 tiny = _mm_set1_ps (1.0e-30f), minusTiny = _mm_set1_ps (-1.0e-30f);
    __m128 envelopes = _mm_setr_ps (lowFollower.value, highFollower.value, broadFollower.value, 0.0f);
    // The bands work on a local copy, so their state stays in registers instead of going through
    // memory that the output stores might alias.
    TptFilterLanes filters = bands;

    for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
    {
        // A mono unit feeds the right lanes silence, which keeps them at exactly zero.
        const float xL = finiteOrZero (left[i]);
        const float xR = right != nullptr ? finiteOrZero (right[i]) : 0.0f;
        const __m128 band = filters.step (_mm_setr_ps (xL, xR, xL, xR)).bandPass;   // l1 l2 h1 h2

        const __m128 magnitude = _mm_andnot_ps (signBit, band);
        const __m128 levels = _mm_max_ps (_mm_shuffle_ps (magnitude, magnitude, _MM_SHUFFLE (2, 3, 0, 1)), magnitude);
        const float lowLevel = _mm_cvtss_f32 (levels);
        const float highLevel = _mm_cvtss_f32 (_mm_movehl_ps (levels, levels));
        const float broad = std::max (std::abs (xL), std::abs (xR));

        if (! std::isfinite (lowLevel + highLevel))
        {
            // Only an overflowing input gets here; start the bands again rather than ring NaN.
            filters.reset();
            left[i] = 0.0f;
            if (right != nullptr)
                right[i] = 0.0f;
            continue;
        }

        // Every level here is finite, so the followers' guard against non-finite input has
        // nothing to do.
        const __m128 x = _mm_shuffle_ps (levels, _mm_set_ss (broad), _MM_SHUFFLE (0, 0, 2, 0));
        const __m128 rising = _mm_cmpgt_ps (x, envelopes);
        const __m128 c = _mm_or_ps (_mm_and_ps (rising, attack), _mm_andnot_ps (rising, release));
        envelopes = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (envelopes, x), c), x);
        envelopes = _mm_andnot_ps (_mm_and_ps (_mm_cmplt_ps (envelopes, tiny), _mm_cmpgt_ps (envelopes, minusTiny)), envelopes);

        alignas (16) float e[4];
        _mm_store_ps (e, envelopes);
        const float eL = e[0], eH = e[1], eB = e[2];

        // The two bands' share of the whole level decides the cut: none below 18 %, all of it by 43 %.
        const float weight = std::clamp (((eH + eL) / (eB + 1.0e-6f) - 0.18f) * 4.0f, 0.0f, 1.0f);
        const float cutLow = bandCut (eL, threshold, slope, maxDepth, weight);
        const float cutHigh = bandCut (eH, threshold, slope, maxDepth, weight);

        const __m128 removed = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (cutHigh), _mm_movehl_ps (band, band)),
                                           _mm_mul_ps (_mm_set1_ps (cutLow), band));
        const __m128 out = _mm_sub_ps (_mm_setr_ps (xL, xR, 0.0f, 0.0f), removed);
        left[i] = finiteOrZero (_mm_cvtss_f32 (out));
        if (right != nullptr)
            right[i] = finiteOrZero (_mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1))));

        largestCut = std::max ({ largestCut, cutLow, cutHigh });
    }

    alignas (16) float e[4];
    _mm_store_ps (e, envelopes);
    lowFollower.value = e[0];
    highFollower.value = e[1];
    broadFollower.value = e[2];
    bands = filters;

    reductionDb.store (cutToDecibels (largestCut), std::memory_order_relaxed);
}

} // namespace ndsp
