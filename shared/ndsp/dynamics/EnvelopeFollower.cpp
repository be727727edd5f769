/*
 * Turns attack and release times into one-pole coefficients, worked out again whenever the times
 * or the sample rate are set.
 */
#include "EnvelopeFollower.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

float EnvelopeFollower::coefficientFor (float ms, float floorMs, double rate) noexcept
{
    // Single precision throughout, as the owners' smoothing figures are computed that way.
    const float samples = std::max (ms, floorMs) * 0.001f * static_cast<float> (rate);
    // The negated test also catches NaN, so that and a zero or negative rate give 0.
    if (! (samples > 0.0f))
        return 0.0f;
    // For example, 10 ms at 48 kHz is 480 samples, giving about 0.9979.
    return std::exp (-1.0f / samples);
}

void EnvelopeFollower::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    setTimes (attackMs, releaseMs);
}

void EnvelopeFollower::setTimes (float newAttackMs, float newReleaseMs) noexcept
{
    attackMs = newAttackMs;
    releaseMs = newReleaseMs;
    attackCoefficient = coefficientFor (attackMs, 0.01f, sampleRate);
    releaseCoefficient = coefficientFor (releaseMs, 0.01f, sampleRate);
}

} // namespace ndsp
