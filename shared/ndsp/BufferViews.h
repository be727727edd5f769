#pragma once

#include "ndsp_Math.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace ndsp
{

/** A buffer over the first `numSamples` samples of `channels` channels of another, starting at
    `offset`: no copy, no allocation (the framework keeps up to 32 channel pointers inline). For
    engines that work in prepared scratch buffers on blocks of any length up to their size. */
inline juce::AudioBuffer<float> bufferView (juce::AudioBuffer<float>& buffer, int channels, int numSamples, int offset = 0) noexcept
{
    return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), channels, offset, numSamples);
}

/** Copies every channel of `destination` (its length) from the same channel of `source`. */
inline void copyChannels (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source) noexcept
{
    for (int ch = 0; ch < destination.getNumChannels(); ++ch)
        destination.copyFrom (ch, 0, source, ch, 0, destination.getNumSamples());
}

/** The largest magnitude over all channels, 0 for a non-finite result: what peak readouts show. */
inline float peakMagnitude (const juce::AudioBuffer<float>& buffer) noexcept
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = std::max (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
    return finiteOrZero (peak);
}

} // namespace ndsp
