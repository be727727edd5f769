#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace fx
{

/** Saving and restoring a processor whose whole state is one AudioProcessorValueTreeState.

    Locking: the tree's own lock is private to JUCE and covers only the parameter flush, so each
    processor owns a juce::CriticalSection (its "state lock"). These functions hold it while they
    copy or replace the tree, and product code holds it whenever it edits the live tree itself
    (properties such as "presetName", product children). The audio thread never takes it. */

/** Writes the state as the framework's binary XML block ("VC2!", length, UTF-8 XML, NUL).
    Parameter values are flushed into the copy first, so a value just set from the audio thread
    is saved. addToCopy, when given, may add product data to the private copy (outside the lock).
    An invalid tree writes nothing. */
void writeState (juce::AudioProcessorValueTreeState& apvts, juce::CriticalSection& stateLock,
                 juce::MemoryBlock& dest,
                 const std::function<void (juce::ValueTree&)>& addToCopy = nullptr);

/** The tree a host block holds, or an invalid tree when the block is not a state of this
    processor: not a sound binary XML block (see stateBlock::parse), or a root tag other than the
    tree's type (letter case ignored). Values that are not finite numbers are dropped, so those
    parameters come back at their defaults. Touches nothing live. */
juce::ValueTree parseState (const juce::AudioProcessorValueTreeState& apvts, const void* data, int sizeInBytes);

/** Installs a tree from parseState under the state lock; the parameters follow it. */
void installState (juce::AudioProcessorValueTreeState& apvts, juce::CriticalSection& stateLock,
                   const juce::ValueTree& state);

/** parseState then installState; true only when a state was installed. A rejected block
    changes nothing. */
bool readState (juce::AudioProcessorValueTreeState& apvts, juce::CriticalSection& stateLock,
                const void* data, int sizeInBytes);

} // namespace fx
