#pragma once

#include "PhaseOscillator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace ndsp
{

/** A short delay whose time a sine LFO sweeps, with feedback and a dry/wet mix: a doubler, or
    wow and flutter. Each channel has its own LFO; channel 1 starts a quarter cycle ahead. The
    owner writes the controls before process. */
struct ModulatedDelay
{
    double sampleRate = 44100.0;
    int32_t numChannels = 2;
    int32_t ringSize = 0;
    int32_t writeIndex = 0;
    std::array<std::vector<float>, 2> rings;
    std::array<PhaseOscillator, 2> lfos;

    float baseDelay = 0.0f;   // samples
    float depth = 0.0f;       // samples of sweep either way
    float feedback = 0.0f;
    float mix = 0.0f;         // 0 dry .. 1 wet

    /** Rings of a fifth of a second (plus 4 samples) for both channels; then reset. */
    void prepare (double newSampleRate, int channels);

    /** Silent rings, write index 0, LFO phases 0 and 0.25; increments stay. */
    void reset() noexcept;

    /** In place on min(buffer, numChannels) channels. With mix and feedback both off nothing
        moves (audio, rings, LFOs). The delay is held to 1 .. ringSize - 2 samples. A non-finite
        input sample is taken as silence, so the rings never hold one, and none leaves the unit. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;
};

} // namespace ndsp
