#pragma once

#include "SampleSet.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace ravik::capture
{

/** A two-channel zone of `length` samples copied from the stem at `start` (channel c from stem
    channel min(c, channels - 1); silence from a buffer marked clear), cut so it ends inside the
    stem and holds at most SampleZone::maxSamples. Fades in linearly over the first fadeIn samples
    and out over the last fadeOut samples. */
SampleZone cutZone (const juce::AudioBuffer<float>& stem, int start, int length, int fadeIn, int fadeOut);

} // namespace ravik::capture
