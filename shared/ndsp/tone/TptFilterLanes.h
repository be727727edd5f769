#pragma once

#include <emmintrin.h>

namespace ndsp
{

/** The coefficients of a topology-preserving state-variable filter, worked out as
    juce::dsp::StateVariableTPTFilter<float> works them out, so a lane running on them gives that
    filter's floats. */
struct TptFilterCoefficients
{
    float g = 0.0f;
    float h = 1.0f;
    float r2 = 1.0f;

    static TptFilterCoefficients make (double sampleRate, float cutoffHz, float resonance) noexcept;
};

/** Four topology-preserving state-variable filters stepping together in the lanes of one SSE
    register, each lane with its own tuning and state and with the framework filter's per-sample
    arithmetic (no rounding is shared between lanes), so each lane's outputs equal that filter's
    processSample. Lanes may hold the channels of one band or several bands of the channels.
    Nothing here allocates. */
class TptFilterLanes
{
public:
    struct Outputs
    {
        __m128 highPass, bandPass, lowPass;
    };

    void setLane (int lane, const TptFilterCoefficients& coefficients) noexcept;

    void reset() noexcept
    {
        s1 = _mm_setzero_ps();
        s2 = _mm_setzero_ps();
    }

    /** One sample into each lane. */
    Outputs step (__m128 x) noexcept
    {
        const __m128 hp = _mm_mul_ps (h, _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (s1, gPlusR2)), s2));
        const __m128 bp = _mm_add_ps (_mm_mul_ps (hp, g), s1);
        s1 = _mm_add_ps (_mm_mul_ps (hp, g), bp);
        const __m128 lp = _mm_add_ps (_mm_mul_ps (bp, g), s2);
        s2 = _mm_add_ps (_mm_mul_ps (bp, g), lp);
        return { hp, bp, lp };
    }

private:
    __m128 g = _mm_setzero_ps(), h = _mm_set1_ps (1.0f), gPlusR2 = _mm_set1_ps (1.0f);
    __m128 s1 = _mm_setzero_ps(), s2 = _mm_setzero_ps();
};

} // namespace ndsp
