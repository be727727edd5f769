#pragma once

#include "ndsp_Math.h"

namespace ndsp
{

/** One-pole attack/release level follower: the detector of the dynamics units and of the loudness
    match. The caller feeds it a level (magnitude or mean square) one sample at a time. */
struct EnvelopeFollower
{
    double sampleRate = 44100.0;
    float attackMs = 0.0f;
    float releaseMs = 0.0f;
    float attackCoefficient = 0.0f;   // 0 follows the input at once (the state before prepare)
    float releaseCoefficient = 0.0f;
    float value = 0.0f;

    /** Remembers the sample rate and derives the attack and release coefficients again. */
    void prepare (double newSampleRate) noexcept;

    /** Stores the times; each coefficient is exp(-1 / (max(ms, 0.01) ms in samples)). */
    void setTimes (float newAttackMs, float newReleaseMs) noexcept;

    /** One step towards x: the attack coefficient when x rises above the value, else the
        release one. A non-finite x counts as silence so it cannot stick in the state. */
    float process (float x) noexcept
    {
        x = finiteOrZero (x);
#if defined(__SSE2__) || defined(_M_X64)
        // The choice of coefficient as a mask rather than a branch: on noise-like levels the
        // branch goes either way at random and its mispredictions cost more than the step.
        const __m128 rising = _mm_cmpgt_ss (_mm_set_ss (x), _mm_set_ss (value));
        const float c = _mm_cvtss_f32 (_mm_or_ps (_mm_and_ps (rising, _mm_set_ss (attackCoefficient)),
                                                  _mm_andnot_ps (rising, _mm_set_ss (releaseCoefficient))));
#else
        const float c = x > value ? attackCoefficient : releaseCoefficient;
#endif
        value = (value - x) * c + x;

        // The release tail would otherwise sink into denormals between notes.
        if (value < 1.0e-30f && value > -1.0e-30f)
            value = 0.0f;

        return value;
    }

    /** The coefficient of a one-pole smoother with the given time constant. */
    static float coefficientFor (float ms, float floorMs, double sampleRate) noexcept;
};

} // namespace ndsp
