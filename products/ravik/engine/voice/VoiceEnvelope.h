#pragma once

#include <cstdint>

namespace ravik
{

/** One ADSR of a voice. Exponential segments: the attack aims past 1 (at 1.25) and is cut at 1 so
    it ends in finite time with a sharp top; decay and release approach their targets. */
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

private:
    float lastA = -1.0f, lastD = -1.0f, lastS = -1.0f, lastR = -1.0f;
};

} // namespace ravik
