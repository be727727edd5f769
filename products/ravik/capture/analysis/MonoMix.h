#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace ravik::capture
{

/** Half the sum of the first two channels, the mono signal every note and hit analyser reads.
    A one-channel buffer gives half of its channel; a buffer marked clear gives zeros. */
std::vector<float> halfSumOfFirstTwoChannels (const juce::AudioBuffer<float>& buffer);

/** Mean over all channels (the wavetable capture's mono signal). */
std::vector<float> meanOfChannels (const juce::AudioBuffer<float>& buffer);

} // namespace ravik::capture
