#pragma once

namespace ravik
{

/** The sub oscillator: a sine, triangle or soft square an octave or two under the voice pitch.
    Mono, added equally into both channels. */
struct SubOscillator
{
    enum Shape { sine = 0, triangle = 1, square = 2 };

    double sampleRate = 48000.0;
    float phase = 0.0f;

    void prepare (double newSampleRate) noexcept;

    /** Restarts the cycle (every note that restarts its voice). */
    void resetPhase() noexcept { phase = 0.0f; }

    /** Adds numSamples at freqHz (the sub's own frequency) into both outputs. Nothing at
        level <= 0.00001 or at or above half the sample rate. */
    void render (float* outL, float* outR, int numSamples, float freqHz, float level, int shape) noexcept;
};

} // namespace ravik
