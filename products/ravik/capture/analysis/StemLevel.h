#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace ravik::capture
{

/** The level capture compares stems by: each channel's RMS, summed over the channels (two equal
    full-scale sines measure about 1.414). 0 for a buffer without samples or channels and for one
    marked clear. */
float stemRms (const juce::AudioBuffer<float>& buffer);

} // namespace ravik::capture
