#pragma once

#include <juce_core/juce_core.h>

#include "RandomSeeds.h"

namespace ravik
{

/** Coloured noise: white noise split by a one-pole low-pass whose corner follows |colour|;
    positive colours keep the part above it (brighter and up to twice as loud), negative colours
    the part below it. Mono, added equally into both channels. */
struct NoiseSource
{
    double sampleRate = 48000.0;
    float state = 0.0f;   // one-pole low-pass state
    juce::Random rng { ndsp::spreadSeed (0x0e015eULL) };   // the engine reseeds it per instance

    void prepare (double newSampleRate) noexcept;

    /** Adds numSamples into both outputs; colour -1 to 1. Nothing at level <= 0.00001. */
    void render (float* outL, float* outR, int numSamples, float colour, float level) noexcept;
};

} // namespace ravik
