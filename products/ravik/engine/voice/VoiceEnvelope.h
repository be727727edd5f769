#pragma once

#include <cstdint>
#include <limits>

namespace ravik
{

/** One ADSR of a voice. Exponential segments: the attack aims past 1 (at 1.25) and is cut at 1 so
    it ends in finite time with a sharp top; decay and release approach their targets.

    A slow decay towards a high sustain can stop short of it: once its step is below half a unit
    in the last place of the level, the level no longer changes although it is still more than
    0.0001 above the sustain level, and the envelope stays in its decay for as long as the note is
    held. process notices that (the step left the level as it was) and then holds the level
    without stepping, which gives the same samples at no cost. */
struct VoiceEnvelope
{
    enum Stage : int32_t { idle = 0, attack = 1, decay = 2, sustainStage = 3, release = 4 };

    int32_t stage = idle;
    double sampleRate = 48000.0;
    float level = 0.0f;
    float sustain = 0.7f;        // 0 to 1
    float attackCoef = 0.01f;
    float decayCoef = 0.001f;
    float releaseCoef = 0.001f;

    void prepare (double newSampleRate) noexcept;

    /** Idle at level 0. */
    void reset() noexcept;

    /** Times in ms, sustain in percent. Cheap when nothing changed since the last call. */
    void setTimes (float attackMs, float decayMs, float sustainPercent, float releaseMs) noexcept;

    /** Starts the attack from the current level. */
    void start() noexcept { stage = attack; }

    /** Goes to release unless idle. */
    void noteOff() noexcept;

    /** One sample; returns the new level. */
    float step() noexcept;

    /** numSamples samples; returns the level after the last. */
    float process (int numSamples) noexcept;

    bool isIdle() const noexcept { return stage == idle; }

    /** In its decay at a level that its step no longer moves (see above). */
    bool isDecayStalled() const noexcept;

private:
    /** Where a decay stopped moving and with what it was computed; the decay step is a function
        of these three alone, so while they hold the level stays. */
    struct Stall
    {
        float level = std::numeric_limits<float>::quiet_NaN();
        float sustain = 0.0f;
        float coef = 0.0f;
    };

    Stall stalled;
    float lastA = -1.0f, lastD = -1.0f, lastS = -1.0f, lastR = -1.0f;
};

} // namespace ravik
