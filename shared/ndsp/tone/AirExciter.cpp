#include "AirExciter.h"

#include "FastTanh.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

void AirExciter::prepare (double newRate, int channels, float cornerHz) noexcept
{
    numChannels = std::clamp (channels, 1, maxChannels);
    cutoffHz = cornerHz;
    rate = newRate > 0.0 ? newRate : 44100.0;
    updateCoefficients();
    reset();
}

void AirExciter::reset() noexcept
{
    std::fill (std::begin (s1), std::end (s1), 0.0f);
    std::fill (std::begin (s2), std::end (s2), 0.0f);
}

void AirExciter::setRate (double newRate) noexcept
{
    if (newRate <= 0.0 || newRate == rate)
        return;

    rate = newRate;
    updateCoefficients();
}

void AirExciter::updateCoefficients() noexcept
{
    tunedHz = std::clamp (cutoffHz, 1.0f, highestCornerRatio * static_cast<float> (rate));
    g = static_cast<float> (std::tan (3.141592653589793 * static_cast<double> (tunedHz) / rate));
    r2 = 1.0f / resonance;
    h = 1.0f / (1.0f + r2 * g + g * g);
}

void AirExciter::process (juce::AudioBuffer<float>& block) noexcept
{
    if (amount <= 1.0e-4f)
        return;

    juce::ScopedNoDenormals noDenormals;

    const int channels = std::min (block.getNumChannels(), static_cast<int> (numChannels));
    const int numSamples = block.getNumSamples();
    const float halfDrive = 0.5f * drive;

    // The filter's recursion runs sample by sample into a chunk of high-passed values; the two
    // shapers then run on the chunk four samples at a time, with the same arithmetic as one at a
    // time, so the output is the same.
    constexpr int chunk = 64;
    float dry[chunk], high[chunk];

#if NDSP_FAST_TANH_SSE
    if (channels == 2)
    {
        processStereo (block.getWritePointer (0), block.getWritePointer (1), numSamples);
        return;
    }
#endif

    for (int ch = 0; ch < channels; ++ch)
    {
        float* x = block.getWritePointer (ch);
        float a = s1[ch], b = s2[ch];

        for (int start = 0; start < numSamples; start += chunk)
        {
            const int count = std::min (chunk, numSamples - start);
            float* samples = x + start;

            for (int i = 0; i < count; ++i)
            {
                const float in = finiteOrZero (samples[i]);
                const float hp = h * (in - a * (g + r2) - b);
                const float bp = hp * g + a;
                a = hp * g + bp;
                const float lp = bp * g + b;
                b = bp * g + lp;
                dry[i] = in;
                high[i] = hp;
            }

            int i = 0;
#if NDSP_FAST_TANH_SSE
            const __m128 full = _mm_set1_ps (drive), half = _mm_set1_ps (halfDrive), share = _mm_set1_ps (amount);
            for (; i + 4 <= count; i += 4)
            {
                const __m128 hp = _mm_loadu_ps (high + i);
                const __m128 added = _mm_sub_ps (fastTanh4 (_mm_mul_ps (hp, full)), fastTanh4 (_mm_mul_ps (hp, half)));
                _mm_storeu_ps (samples + i, _mm_add_ps (_mm_loadu_ps (dry + i), _mm_mul_ps (added, share)));
            }
#endif
            for (; i < count; ++i)
                samples[i] = dry[i] + (fastTanh (high[i] * drive) - fastTanh (high[i] * halfDrive)) * amount;
        }

        // An overflowing input must not leave the filter ringing; between phrases the states
        // decay towards zero and are kept out of the denormal range.
        if (! std::isfinite (a + b))
            a = b = 0.0f;
        s1[ch] = std::abs (a) < 1.0e-15f ? 0.0f : a;
        s2[ch] = std::abs (b) < 1.0e-15f ? 0.0f : b;
    }
}

#if NDSP_FAST_TANH_SSE
void AirExciter::processStereo (float* left, float* right, int numSamples) noexcept
{
    // The two channels' filters step together in lanes 0 and 1, each lane with the arithmetic of
    // the one-channel loop. Both tanh curves of both channels then fill the four lanes of one
    // fastTanh4 call ([left, right] x drive, [left, right] x half drive), so the shaping of a
    // sample overlaps the recursion of the next and each channel's output is the same float.
    const __m128 vg = _mm_set1_ps (g), vh = _mm_set1_ps (h), vgr = _mm_set1_ps (g + r2);
    __m128 a = _mm_setr_ps (s1[0], s1[1], 0.0f, 0.0f);
    __m128 b = _mm_setr_ps (s2[0], s2[1], 0.0f, 0.0f);
    const __m128 drives = _mm_setr_ps (drive, drive, 0.5f * drive, 0.5f * drive);
    const __m128 share = _mm_set1_ps (amount);

    for (int i = 0; i < numSamples; ++i)
    {
        const __m128 in = _mm_setr_ps (finiteOrZero (left[i]), finiteOrZero (right[i]), 0.0f, 0.0f);
        const __m128 hp = _mm_mul_ps (vh, _mm_sub_ps (_mm_sub_ps (in, _mm_mul_ps (a, vgr)), b));
        const __m128 bp = _mm_add_ps (_mm_mul_ps (hp, vg), a);
        a = _mm_add_ps (_mm_mul_ps (hp, vg), bp);
        const __m128 lp = _mm_add_ps (_mm_mul_ps (bp, vg), b);
        b = _mm_add_ps (_mm_mul_ps (bp, vg), lp);

        const __m128 curves = fastTanh4 (_mm_mul_ps (_mm_movelh_ps (hp, hp), drives));
        const __m128 added = _mm_sub_ps (curves, _mm_movehl_ps (curves, curves));
        const __m128 out = _mm_add_ps (in, _mm_mul_ps (added, share));
        left[i] = _mm_cvtss_f32 (out);
        right[i] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    alignas (16) float as[4], bs[4];
    _mm_store_ps (as, a);
    _mm_store_ps (bs, b);
    for (int ch = 0; ch < 2; ++ch)
    {
        float sa = as[ch], sb = bs[ch];
        if (! std::isfinite (sa + sb))
            sa = sb = 0.0f;
        s1[ch] = std::abs (sa) < 1.0e-15f ? 0.0f : sa;
        s2[ch] = std::abs (sb) < 1.0e-15f ? 0.0f : sb;
    }
}
#endif

} // namespace ndsp
