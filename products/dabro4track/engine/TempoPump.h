#pragma once

#include "EnvelopeFollower.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace dabro
{

/** The gain pump of the BOUNCE stage. Without a sidechain it swells once per beat from 1 - depth
    back to 1; with one it ducks by the sidechain's level. The phase and its increment are kept
    in double precision: a float accumulator would lose so much of a per-sample increment that
    the pump drifts off the tempo by hundreds of samples a minute. */
struct TempoPump
{
    double sampleRate = 44100.0;
    double phase = 0.0;
    double increment = 0.0;
    ndsp::EnvelopeFollower follower;
    float depth = 0.0f;

    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;

    /** One beat per 60 / bpm seconds. */
    void setTempo (double bpm) noexcept { increment = bpm / 60.0 / sampleRate; }

    /** The tempo swell. */
    void process (juce::AudioBuffer<float>& block) noexcept;

    /** Ducks by the loudest of the first `sidechainChannels` channels of the sidechain over its
        first `sidechainSamples` samples (beyond them the level counts as 0). The pump phase does
        not move. */
    void duck (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& sidechain,
               int sidechainChannels, int sidechainSamples) noexcept;
};

} // namespace dabro
