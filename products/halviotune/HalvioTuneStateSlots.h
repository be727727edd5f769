#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace htune
{

/** Saves the whole parameter tree (values flushed) as a binary XML block, under the state lock.
    An invalid tree writes nothing. */
void writeState (juce::AudioProcessorValueTreeState& tree, juce::CriticalSection& stateLock, juce::MemoryBlock& dest);

/** Installs a saved block whose root is the tree's type; true only when a state was installed.
    Blocks that are not binary XML, or hold another root, change nothing. */
bool readState (juce::AudioProcessorValueTreeState& tree, juce::CriticalSection& stateLock, const void* data, int sizeInBytes);

} // namespace htune
