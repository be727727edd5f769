#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace ravik
{

/** Audio buffer record of the song stream (channel count, sample count, the channels). A buffer
    without channels is written with a sample count of 0, which is how it reads back. */
void writeAudioBuffer (juce::OutputStream& out, const juce::AudioBuffer<float>& buffer);

/** Reads an audio buffer record of at most 2 channels and 345,600,000 samples into buffer. On
    failure returns false and leaves buffer unchanged. */
bool readAudioBuffer (juce::InputStream& in, juce::AudioBuffer<float>& buffer);

} // namespace ravik
