#pragma once

#include "InlineRandom.h"
#include "PhaseOscillator.h"
#include "RandomSeeds.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace ndsp
{

/** A humaniser: a short delay whose time a 6.3 Hz vibrato and a slow random walk move (by up
    to 1.28 x 1.8 ms at full amount), tiny level-gated clicks, and a 0.08 Hz gain drift that
    pushes the two channels apart by up to 5 %. Each instance takes its own fixed seed (see
    nextInstanceSeed), so two instances wobble differently and a run is repeatable; tests may
    reseed `random`.

    The centre of the delay is a whole number of samples, just long enough that the widest swing
    still reads only samples already written (centreDelayFor). The stage delays by exactly that
    centre at every amount, 0 included, so an owner counts it once in its latency and no knob
    moves the latency. */
struct FeelWobble
{
    /** The sweep at full amount, in seconds, and how far the vibrato plus the walk can carry it
        (0.28 of a sine plus a walk held to +-1). */
    static constexpr double sweepSeconds = 0.0018;
    static constexpr double sweepReach = 1.28;

    /** The whole-sample centre delay for a rate: the widest swing, rounded up, plus the one
        sample the linear read looks ahead of its integer position. */
    static int centreDelayFor (double sampleRate) noexcept;

    double sampleRate = 44100.0;
    int32_t numChannels = 2;
    int32_t writeIndex = 0;
    std::array<std::vector<float>, 2> rings;

    float baseDelay = 0.0f;   // samples, whole: centreDelayFor (sampleRate)
    float amount = 0.0f;      // 0..1, the control

    float walkSmoothed = 0.0f, walkTarget = 0.0f;
    float flick = 0.0f;
    float level = 0.0f;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;

    PhaseOscillator vibratoLfo, driftLfo;
    InlineRandom random { nextInstanceSeed (0x46ee1b0bULL) };

    /** Rings of 30 ms (plus 4 samples), the centre delay, LFO rates and follower times for the
        rate; then reset. */
    void prepare (double newSampleRate, int channels);

    /** Silence, phases and walk back to 0; the random generator keeps its state. */
    void reset() noexcept;

    /** The delay the stage always adds, in samples (its centre). */
    int latencySamples() const noexcept { return static_cast<int> (baseDelay); }

    /** In place on min(buffer, numChannels) channels. At an amount up to 5e-4 the block is only
        delayed by the centre. Non-finite input samples are taken as silence and no non-finite
        sample leaves the unit. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

private:
    void delayOnly (juce::AudioBuffer<float>& buffer, int channels) noexcept;
};

} // namespace ndsp
