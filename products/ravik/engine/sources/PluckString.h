#pragma once

#include <juce_core/juce_core.h>

#include "RandomSeeds.h"

#include <cstdint>
#include <vector>

namespace ravik
{

/** A plucked string: a delay-line loop with a fractional-delay allpass, a one-pole loss filter and
    a loop gain set from the decay time, excited by one period of smoothed noise through a
    pick-position comb. Mono. The line is sized at prepare for 25 Hz, the lowest pitch it plays. */
struct PluckString
{
    static constexpr float minFrequency = 25.0f;
    static constexpr float maxFrequency = 2500.0f;

    std::vector<float> line;
    std::vector<float> excitation;   // ring of the excitation, same size as line
    double sampleRate = 48000.0;
    float freq = 110.0f;             // clamped frequency of the note
    int32_t writePos = 0;
    int32_t delay = 100;             // integer loop delay in samples
    int32_t pickTap = 20;            // pick-position comb delay in samples
    int32_t burstLeft = 0;           // noise burst samples still to come
    float frac = 0.0f;               // fractional loop delay taken by the allpass
    float apCoef = 0.0f;
    float apOut = 0.0f, apIn = 0.0f;
    float loopGain = 0.999f;
    float lossCoef = 0.4f;
    float burstAmp = 0.5f;
    float hardCoef = 0.5f;
    float noiseState = 0.0f;
    float lpState = 0.0f;
    float dcPrev = 0.0f, dcOut = 0.0f;
    bool active = false;
    juce::Random rng { ndsp::spreadSeed (0x091c4ULL) };   // the engine reseeds it per instance

    /** Sizes both rings for the lowest pitch at this rate (allocates), then resets. */
    void prepare (double newSampleRate);

    /** Silence: both rings cleared, filter memories 0, not active. */
    void reset() noexcept;

    /** Plucks the string. position, hardness, damping and mute are 0 to 1. */
    void start (float frequency, float velocity, float position, float hardness, float damping, float mute) noexcept;

    /** Adds numSamples into out; stops by itself once the burst is over and a block is silent. */
    void render (float* out, int numSamples) noexcept;

    /** Key up: the loop gain drops to at most 0.999, down to 0.994 at full mute. */
    void release (float mute) noexcept;
};

} // namespace ravik
