#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

/** What the fuzz targets share: their seed corpus, written by the target itself when the
    environment names a folder (QRL_FUZZ_WRITE_SEEDS), and small builders of audio files. */
namespace fuzzseeds
{

/** When QRL_FUZZ_WRITE_SEEDS names a folder: calls write with it, then ends the process. */
void writeSeedsIfAsked (const std::function<void (const juce::File& folder)>& write);

void save (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& bytes);

/** A RIFF WAVE file: fmt (tag 1 or 3), the tone's frames, then `extra` raw chunk bytes. */
juce::MemoryBlock wav (int formatTag, int bits, int channels, int frames, const juce::MemoryBlock& extraBefore = {},
                       const juce::MemoryBlock& extraAfter = {});

/** An AIFF ("NONE", 16-bit) or AIFC ("fl32") file of a tone. */
juce::MemoryBlock aiff (bool floatSamples, int channels, int frames);

/** A chunk header and body. */
juce::MemoryBlock chunk (const char* id, juce::uint32 declaredSize, const juce::String& body);

/** The song and wavetable seeds: uncompressed files of each layout and the crafted chunks
    that once hung, crashed or exhausted the reader. */
void writeAudioSeeds (const juce::File& folder);

/** A temporary file that holds the bytes while the scope lives, for entry points that take a path. */
struct ScratchFile
{
    ScratchFile (const uint8_t* data, size_t size);
    ~ScratchFile();
    juce::File file;
};

} // namespace fuzzseeds
