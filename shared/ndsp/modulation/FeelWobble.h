#pragma once

#include "PhaseOscillator.h"
#include "RandomSeeds.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace ndsp
{

/** A humaniser: a 10 ms delay whose time a 6.3 Hz vibrato and a slow random walk move (up to
    1.8 ms at full amount), tiny level-gated clicks, and a 0.08 Hz gain drift that pushes the two
    channels apart by up to 5 %. Each instance takes its own fixed seed (see nextInstanceSeed), so
    two instances wobble differently and a run is repeatable; tests may reseed `random`. */
struct FeelWobble
{
    double sampleRate = 44100.0;
    int32_t numChannels = 2;
    int32_t writeIndex = 0;
    std::array<std::vector<float>, 2> rings;

    float baseDelay = 0.0f;   // samples
    float amount = 0.0f;      // 0..1, the control

    float walkSmoothed = 0.0f, walkTarget = 0.0f;
    float flick = 0.0f;
    float level = 0.0f;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;

    PhaseOscillator vibratoLfo, driftLfo;
    juce::Random random { nextInstanceSeed (0x46ee1b0bULL) };

    /** Rings of 30 ms (plus 4 samples), the base delay, LFO rates and follower times for the
        rate; then reset. */
    void prepare (double newSampleRate, int channels);

    /** Silence, phases and walk back to 0; the random generator keeps its state. */
    void reset() noexcept;

    /** In place on min(buffer, numChannels) channels; nothing happens at an amount up to 5e-4.
        Non-finite input samples are taken as silence and
        no non-finite sample leaves the unit. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;
};

} // namespace ndsp
