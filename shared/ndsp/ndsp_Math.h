#pragma once

#include <cmath>
#include <limits>
#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace ndsp
{

/** Float equality that scales with size: two values match when they differ by no more than the
    smallest normal float, or by one float epsilon relative to the bigger of the two. Infinities
    and NaNs only match exactly, so no finite number passes for infinity. */
inline bool approximatelyEqual (float a, float b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const float diff = std::abs (a - b);
    if (diff <= std::numeric_limits<float>::min())
        return true;

    return diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

/** The angle x in [-pi/2, pi/2] with sin (2 pi phase) = -sin (x), for a phase in [0, 1): the
    range the sine polynomials below are accurate over. */
inline float foldedSineAngle (float phase) noexcept
{
    constexpr float pi = 3.14159265f;
    float x = (phase - 0.5f) * (2.0f * pi);            // -pi .. pi, and sin (2 pi phase) = -sin (x)
    if (x > 0.5f * pi)
        x = pi - x;
    else if (x < -0.5f * pi)
        x = -pi - x;
    return x;
}

/** sin (2 pi phase) for a phase in [0, 1), to within 1e-5: a folded odd polynomial, several times
    cheaper than std::sin, for the slow modulators that need one value per sample. */
inline float sineOfCycle (float phase) noexcept
{
    const float x = foldedSineAngle (phase);
    const float x2 = x * x;
    const float s = x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f)))));
    return -s;
}

/** sin (2 pi phase) for a phase in [0, 1), as close as std::sin of the float angle 2 pi phase
    comes (within 3e-7): sineOfCycle with two more terms. For oscillators whose sine sets a delay
    time or multiplies the audio, where 1e-5 would show as a residue above -100 dB. */
inline float fineSineOfCycle (float phase) noexcept
{
    const float x = foldedSineAngle (phase);
    const float x2 = x * x;
    const float p = -1.0f / 39916800.0f + x2 * (1.0f / 6227020800.0f);
    const float s = x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f + x2 * p)))));
    return -s;
}

#if defined(__SSE2__) || defined(_M_X64)
/** foldedSineAngle on four phases at once, with the same arithmetic: each phase as an angle
    folded into [-pi/2, pi/2], where the odd polynomials below are accurate. */
inline __m128 foldedSineAngle4 (__m128 phase) noexcept
{
    constexpr float pi = 3.14159265f;
    __m128 x = _mm_mul_ps (_mm_sub_ps (phase, _mm_set1_ps (0.5f)), _mm_set1_ps (2.0f * pi));
    const __m128 above = _mm_cmpgt_ps (x, _mm_set1_ps (0.5f * pi));
    const __m128 below = _mm_cmplt_ps (x, _mm_set1_ps (-0.5f * pi));
    const __m128 foldedAbove = _mm_sub_ps (_mm_set1_ps (pi), x);
    const __m128 foldedBelow = _mm_sub_ps (_mm_set1_ps (-pi), x);
    x = _mm_or_ps (_mm_and_ps (above, foldedAbove), _mm_andnot_ps (above, _mm_or_ps (_mm_and_ps (below, foldedBelow), _mm_andnot_ps (below, x))));
    return x;
}

/** sineOfCycle on four phases at once, with the same arithmetic, so the same four values. */
inline __m128 sineOfCycle4 (__m128 phase) noexcept
{
    const __m128 x = foldedSineAngle4 (phase);
    const __m128 x2 = _mm_mul_ps (x, x);
    __m128 p = _mm_mul_ps (x2, _mm_set1_ps (1.0f / 362880.0f));
    p = _mm_mul_ps (x2, _mm_add_ps (_mm_set1_ps (-1.0f / 5040.0f), p));
    p = _mm_mul_ps (x2, _mm_add_ps (_mm_set1_ps (1.0f / 120.0f), p));
    p = _mm_mul_ps (x2, _mm_add_ps (_mm_set1_ps (-1.0f / 6.0f), p));
    const __m128 s = _mm_mul_ps (x, _mm_add_ps (_mm_set1_ps (1.0f), p));
    return _mm_xor_ps (s, _mm_set1_ps (-0.0f));
}

/** fineSineOfCycle on four phases at once, with the same arithmetic, so the same four values. */
inline __m128 fineSineOfCycle4 (__m128 phase) noexcept
{
    const __m128 x = foldedSineAngle4 (phase);
    const __m128 x2 = _mm_mul_ps (x, x);
    const __m128 p = _mm_add_ps (_mm_set1_ps (-1.0f / 39916800.0f), _mm_mul_ps (x2, _mm_set1_ps (1.0f / 6227020800.0f)));
    __m128 q = _mm_mul_ps (x2, _mm_add_ps (_mm_set1_ps (1.0f / 362880.0f), _mm_mul_ps (x2, p)));
    q = _mm_mul_ps (x2, _mm_add_ps (_mm_set1_ps (-1.0f / 5040.0f), q));
    q = _mm_mul_ps (x2, _mm_add_ps (_mm_set1_ps (1.0f / 120.0f), q));
    q = _mm_mul_ps (x2, _mm_add_ps (_mm_set1_ps (-1.0f / 6.0f), q));
    const __m128 s = _mm_mul_ps (x, _mm_add_ps (_mm_set1_ps (1.0f), q));
    return _mm_xor_ps (s, _mm_set1_ps (-0.0f));
}
#endif

/** Replaces NaN and infinity by zero: the last guard before a sample leaves a unit. */
inline float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

/** The largest gain cut of a block (0..1, taken off the band) as the dB figure the band units
    publish: 0 or negative, at most 60 dB deep. */
inline float cutToDecibels (float largestCut) noexcept
{
    return std::max (-100.0f, 20.0f * std::log10 (std::max (1.0f - largestCut, 0.001f)));
}

} // namespace ndsp
