#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <initializer_list>

namespace qrltest
{

/** Audio files built byte by byte, for the faults a crafted file can cause. */
struct RiffChunk
{
    const char* id;
    juce::MemoryBlock body;
    juce::int64 declaredSize = -1; ///< -1: the body's own size
};

/** A "fmt " chunk for PCM (tag 1) or float (tag 3) samples. */
RiffChunk wavFormatChunk (int formatTag, int channels, int rate, int bits);

/** A "data" chunk of the samples (interleaved) as 16-bit PCM or 32-bit float. */
RiffChunk wavDataChunk (const juce::AudioBuffer<float>& audio, bool asFloat);

/** A RIFF WAVE file of the chunks in order (sizes as declared, odd bodies padded). */
juce::MemoryBlock riffWave (std::initializer_list<RiffChunk> chunks);

/** A FORM AIFC file of 32-bit float big-endian samples ("fl32"). */
juce::MemoryBlock aifcFloat (const juce::AudioBuffer<float>& audio, double rate);

/** A tone: channel c holds a sine of 220 (c + 1) Hz at amplitude 0.4. */
juce::AudioBuffer<float> tone (int channels, int frames, double rate);

juce::File writeScratch (const juce::String& name, const juce::MemoryBlock& bytes);
juce::File scratchDirectory();

/** Runs a shell command; true when it exited with 0. */
bool run (const juce::String& command);

} // namespace qrltest
