#pragma once

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define NDSP_FAST_TANH_SSE 1
#else
 #define NDSP_FAST_TANH_SSE 0
#endif

namespace ndsp
{

/** tanh by the 7/6 continued-fraction rational, within 1e-4 of std::tanh everywhere (7.3e-5 at
    worst) and never beyond +-1. Its short dependency chain matters in the ladder filter, where
    four saturators run in series every sample. Inputs beyond +-4.8 return the value there. */
inline float fastTanh (float x) noexcept
{
    x = std::min (std::max (x, -4.8f), 4.8f);
    const float y = x * x;

    // Estrin's scheme: the two halves of each polynomial are worked in parallel.
    const float y2 = y * y;
    const float p = x * ((135135.0f + 17325.0f * y) + y2 * (378.0f + y));
    const float q = (135135.0f + 62370.0f * y) + y2 * (3150.0f + 28.0f * y);
    return p / q;
}

#if NDSP_FAST_TANH_SSE
/** fastTanh on four lanes: the same arithmetic in the same order, so the same results. */
inline __m128 fastTanh4 (__m128 x) noexcept
{
    x = _mm_min_ps (_mm_max_ps (x, _mm_set1_ps (-4.8f)), _mm_set1_ps (4.8f));
    const __m128 y = _mm_mul_ps (x, x);
    const __m128 y2 = _mm_mul_ps (y, y);
    const __m128 p = _mm_mul_ps (x, _mm_add_ps (_mm_add_ps (_mm_set1_ps (135135.0f), _mm_mul_ps (_mm_set1_ps (17325.0f), y)),
                                                _mm_mul_ps (y2, _mm_add_ps (_mm_set1_ps (378.0f), y))));
    const __m128 q = _mm_add_ps (_mm_add_ps (_mm_set1_ps (135135.0f), _mm_mul_ps (_mm_set1_ps (62370.0f), y)),
                                 _mm_mul_ps (y2, _mm_add_ps (_mm_set1_ps (3150.0f), _mm_mul_ps (_mm_set1_ps (28.0f), y))));
    return _mm_div_ps (p, q);
}
#endif

/** x[i] = fastTanh (x[i] * inputGain) * outputGain over a block, four at a time where the
    compiler would not vectorise the clamps itself. */
inline void fastTanhBlock (float* x, int n, float inputGain, float outputGain) noexcept
{
    int i = 0;
#if NDSP_FAST_TANH_SSE
    const __m128 gi = _mm_set1_ps (inputGain), go = _mm_set1_ps (outputGain);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (x + i, _mm_mul_ps (fastTanh4 (_mm_mul_ps (_mm_loadu_ps (x + i), gi)), go));
#endif
    for (; i < n; ++i)
        x[i] = fastTanh (x[i] * inputGain) * outputGain;
}

#if NDSP_FAST_TANH_SSE
/** tanh on four lanes to within 1.5e-7 of the exact value (a couple of float steps, below
    -130 dB of full scale), where the library's scalar tanh cannot be vectorised: an odd polynomial
    below |x| = 0.625, above it 1 - 2 / (e^2|x| + 1) with e^y from a degree-6 polynomial on the
    reduced argument and the power of two set in the exponent bits. Infinities give +-1, NaN +-1. */
inline __m128 accurateTanh4 (__m128 x) noexcept
{
    const __m128 signBit = _mm_set1_ps (-0.0f);
    const __m128 sign = _mm_and_ps (x, signBit);
    // tanh(9.1) rounds to 1 in float; the clamp also keeps e^2|x| finite (min gives 9.1 for NaN).
    const __m128 a = _mm_min_ps (_mm_andnot_ps (signBit, x), _mm_set1_ps (9.1f));

    // Small arguments.
    const __m128 z = _mm_mul_ps (a, a);
    __m128 p = _mm_set1_ps (-5.70498872745e-3f);
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (2.06390887954e-2f));
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (-5.37397155531e-2f));
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (1.33314422036e-1f));
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (-3.33332819422e-1f));
    const __m128 small = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (p, z), a), a);

    // Large arguments: e^v with v = 2a in [0, 18.2], v = n ln2 + r, |r| <= ln2 / 2.
    const __m128 v = _mm_add_ps (a, a);
    const __m128i n = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (v, _mm_set1_ps (1.44269504088896341f)), _mm_set1_ps (0.5f)));
    const __m128 nf = _mm_cvtepi32_ps (n);
    __m128 r = _mm_sub_ps (v, _mm_mul_ps (nf, _mm_set1_ps (0.693359375f)));
    r = _mm_sub_ps (r, _mm_mul_ps (nf, _mm_set1_ps (-2.12194440e-4f)));
    __m128 e = _mm_set1_ps (1.9875691500e-4f);
    e = _mm_add_ps (_mm_mul_ps (e, r), _mm_set1_ps (1.3981999507e-3f));
    e = _mm_add_ps (_mm_mul_ps (e, r), _mm_set1_ps (8.3334519073e-3f));
    e = _mm_add_ps (_mm_mul_ps (e, r), _mm_set1_ps (4.1665795894e-2f));
    e = _mm_add_ps (_mm_mul_ps (e, r), _mm_set1_ps (1.6666665459e-1f));
    e = _mm_add_ps (_mm_mul_ps (e, r), _mm_set1_ps (5.0000001201e-1f));
    e = _mm_add_ps (_mm_add_ps (_mm_mul_ps (e, _mm_mul_ps (r, r)), r), _mm_set1_ps (1.0f));
    const __m128 twoToN = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23));
    e = _mm_mul_ps (e, twoToN);
    const __m128 large = _mm_sub_ps (_mm_set1_ps (1.0f), _mm_div_ps (_mm_set1_ps (2.0f), _mm_add_ps (e, _mm_set1_ps (1.0f))));

    const __m128 useLarge = _mm_cmpgt_ps (a, _mm_set1_ps (0.625f));
    const __m128 t = _mm_or_ps (_mm_and_ps (useLarge, large), _mm_andnot_ps (useLarge, small));
    return _mm_or_ps (t, sign);
}

/** accurateTanh4 on one value: the same arithmetic, so the same result as in a block. */
inline float accurateTanh (float x) noexcept
{
    return _mm_cvtss_f32 (accurateTanh4 (_mm_set1_ps (x)));
}
#else
inline float accurateTanh (float x) noexcept
{
    return std::isnan (x) ? 1.0f : std::tanh (x);
}
#endif

/** x[i] = accurateTanh (x[i] + offset) over a block. */
inline void accurateTanhBlock (float* x, int n, float offset) noexcept
{
    int i = 0;
#if NDSP_FAST_TANH_SSE
    const __m128 o = _mm_set1_ps (offset);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (x + i, accurateTanh4 (_mm_add_ps (_mm_loadu_ps (x + i), o)));
#endif
    for (; i < n; ++i)
        x[i] = accurateTanh (x[i] + offset);
}

} // namespace ndsp
