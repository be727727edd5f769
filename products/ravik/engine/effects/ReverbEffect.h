#pragma once

#include "SpaceUnit.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace ravik
{

/** The reverb: the shared space unit run on a copy of the block and added on top, so the dry
    signal always stays at full level. */
class ReverbEffect
{
public:
    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;

    /** Channels 0 and 1 of buffer in place. mix is the wet level (modulation included); size and
        shimmer are fractions 0 to 1. Skips while mix is at or below 0.001. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples, float mix, float size, float shimmer) noexcept;

    const ndsp::SpaceUnit& spaceUnit() const noexcept { return space; }

private:
    ndsp::SpaceUnit space;
    juce::AudioBuffer<float> reverbWet;
};

} // namespace ravik
