/*
 * Moves an envelope level one sample at a time through its stages. setTimes derives the
 * coefficients from the sample rate set by prepare, step advances the stage machine by one sample,
 * and process repeats step until the span ends or the level is known to hold. Attack passes to
 * decay and decay to sustain by themselves, while release waits for noteOff.
 */
#include "VoiceEnvelope.h"

#include <algorithm>
#include <cmath>

namespace ravik
{

void VoiceEnvelope::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // The coefficients depend on the sample rate, so the remembered times are dropped to make the
    // next setTimes compute them again.
    lastA = lastD = lastS = lastR = -1.0f;
    reset();
}

void VoiceEnvelope::reset() noexcept
{
    stage = idle;
    level = 0.0f;
}

void VoiceEnvelope::setTimes (float attackMs, float decayMs, float sustainPercent, float releaseMs) noexcept
{
    if (attackMs == lastA && decayMs == lastD && sustainPercent == lastS && releaseMs == lastR)
        return;

    lastA = attackMs;
    lastD = decayMs;
    lastS = sustainPercent;
    lastR = releaseMs;

    const double fs = sampleRate;
    // The max keeps the divisor at one sample or more: an attack of 0 ms gives 1 - exp (-4) =
    // 0.98, so the first step from level 0 reaches 1.23 and is cut to 1.
    attackCoef = (float) (1.0 - std::exp (-4.0 / std::max ((double) attackMs * 0.4 * 0.001 * fs, 1.0)));
    decayCoef = (float) (1.0 - std::exp (-4.0 / std::max ((double) decayMs * 0.001 * fs, 1.0)));
    releaseCoef = (float) (1.0 - std::exp (-4.0 / std::max ((double) releaseMs * 0.001 * fs, 1.0)));
    sustain = std::clamp (sustainPercent * 0.01f, 0.0f, 1.0f);
}

void VoiceEnvelope::noteOff() noexcept
{
    if (stage != idle)
        stage = release;
}

float VoiceEnvelope::step() noexcept
{
    switch (stage)
    {
        case attack:
            level += (1.25f - level) * attackCoef;
            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = decay;
            }
            break;

        case decay:
        {
            const float before = level;
            level += (sustain - level) * decayCoef;
            if (level <= sustain + 0.0001f)
                stage = sustainStage;
            else if (level == before)
                stalled = { level, sustain, decayCoef };
            break;
        }

        case sustainStage:
            level = sustain;
            break;

        case release:
            level -= level * releaseCoef;
            // The release only approaches 0, so it is ended here, about 2.3 release times after a
            // start from level 1.
            if (level <= 0.0001f)
            {
                stage = idle;
                level = 0.0f;
            }
            break;

        default:
            level = 0.0f;
            break;
    }

    return level;
}

bool VoiceEnvelope::isDecayStalled() const noexcept
{
    // A new sustain or decay coefficient breaks the match and stepping resumes; the initial NaN
    // matches no level.
    return level == stalled.level && sustain == stalled.sustain && decayCoef == stalled.coef;
}

float VoiceEnvelope::process (int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // Sustain and idle hold their level until a note event, so the rest of the span is the
        // same value.
        if (stage == sustainStage)
            return level = sustain;
        if (stage == idle)
            return level = 0.0f;
        // A decay whose step no longer moves its level stays where it is: nothing to compute.
        if (stage == decay && isDecayStalled())
            return level;

        step();
    }

    return level;
}

} // namespace ravik
