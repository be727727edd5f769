#pragma once

#include <juce_core/juce_core.h>

#include "RandomSeeds.h"

namespace ravik
{

/** One of the engine's four LFOs. It runs at block rate: the phase jumps by a whole block at a
    time and the LFO holds one value for the block, which keeps its cost out of the voices. */
struct BlockLfo
{
    enum Shape { sine = 0, triangle = 1, saw = 2, square = 3, sampleAndHold = 4 };

    double sampleRate = 48000.0;
    float phase = 0.0f;          // 0 to 1
    float increment = 0.001f;    // cycles per sample
    float heldValue = 0.0f;      // the sample-and-hold value
    int shape = sine;
    bool wrapped = true;         // a cycle ended since the last S&H draw
    juce::Random rng { ndsp::spreadSeed (0x0b10ULL) };   // the engine reseeds it per instance

    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;

    /** Moves the LFO on by a block of numSamples and returns its value for the block (-1 to 1).
        syncChoice 0 runs free at rateHz; 1 and above lock to the tempo at division syncChoice - 1. */
    float advance (int numSamples, int shapeChoice, int syncChoice, float rateHz, double bpm) noexcept;

    /** The value of a shape at a phase; the S&H shape reads heldValue. */
    float valueAt (float atPhase) const noexcept;
};

} // namespace ravik
