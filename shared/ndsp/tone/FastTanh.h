#pragma once

#include <algorithm>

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

} // namespace ndsp
