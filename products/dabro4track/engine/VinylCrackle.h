#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "InlineRandom.h"
#include "RandomSeeds.h"

namespace dabro
{

/** Hiss and random clicks scaled by the level of the drums, so silence stays silent. The click
    rate per sample follows the sample rate, so the density is the same at every rate. Each
    instance takes its own fixed seed, so two instances crackle apart and a run repeats; tests may
    reseed `rng`. */
struct VinylCrackle
{
    double sampleRate = 44100.0;
    ndsp::InlineRandom rng { ndsp::nextInstanceSeed (0x7c4acc1eULL) };
    float level = 0.0f;
    float density = 0.0f;
    float env = 0.0f;
    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;

    void prepare (double newSampleRate) noexcept;
    void reset() noexcept { env = 0.0f; }
    void process (juce::AudioBuffer<float>& buffer) noexcept;
};

} // namespace dabro
