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
        const float c = x > value ? attackCoefficient : releaseCoefficient;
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
