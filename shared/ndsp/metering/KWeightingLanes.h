#pragma once

#include "KWeightingFilter.h"

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>

namespace ndsp
{

/** Up to four K-weightings stepped together, one in each lane of the SSE registers. Every lane
    does KWeightingFilter::process's multiplies and adds in the same order, so each weighted
    sample is the float that filter would give on its own; a lane without a filter weights zeros.
    Meters and the loudness match use it to run several channels' recursive chains side by side. */
struct KWeightingLanes
{
    using Filters = KWeightingFilter* const[4];   // nullptr: a silent lane

    __m128 shelf[5], highPass[5], state[4];

    /** Takes the filters' coefficients and states into the lanes. */
    explicit KWeightingLanes (const Filters& filters) noexcept
    {
        const auto gather = [&filters] (auto field) {
            alignas (16) float lanes[4];
            for (int l = 0; l < 4; ++l)
                lanes[l] = filters[l] != nullptr ? field (*filters[l]) : 0.0f;
            return _mm_load_ps (lanes);
        };
        for (int k = 0; k < 5; ++k)
        {
            shelf[k] = gather ([k] (const KWeightingFilter& f) { return f.shelf[k]; });
            highPass[k] = gather ([k] (const KWeightingFilter& f) { return f.highPass[k]; });
        }
        for (int k = 0; k < 4; ++k)
            state[k] = gather ([k] (const KWeightingFilter& f) { return f.state[k]; });
    }

    /** One sample in every lane: the shelf, then the high-pass. */
    __m128 step (__m128 x) noexcept
    {
        const __m128 y = _mm_add_ps (_mm_mul_ps (shelf[0], x), state[0]);
        state[0] = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (shelf[1], x), _mm_mul_ps (shelf[3], y)), state[1]);
        state[1] = _mm_sub_ps (_mm_mul_ps (shelf[2], x), _mm_mul_ps (shelf[4], y));
        const __m128 z = _mm_add_ps (_mm_mul_ps (highPass[0], y), state[2]);
        state[2] = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (highPass[1], y), _mm_mul_ps (highPass[3], z)), state[3]);
        state[3] = _mm_sub_ps (_mm_mul_ps (highPass[2], y), _mm_mul_ps (highPass[4], z));
        return z;
    }

    /** Hands each lane's state back to its filter. */
    void store (const Filters& filters) const noexcept
    {
        alignas (16) float lanes[4];
        for (int k = 0; k < 4; ++k)
        {
            _mm_store_ps (lanes, state[k]);
            for (int l = 0; l < 4; ++l)
                if (filters[l] != nullptr)
                    filters[l]->state[k] = lanes[l];
        }
    }
};

} // namespace ndsp
#endif
