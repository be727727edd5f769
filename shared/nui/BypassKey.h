#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace nui
{

/** The bypass key of every effect editor: 'B' or 'b' with any modifiers flips the tree's
    "bypass" switch as one host gesture and returns true. Any other key, or a tree without
    "bypass", returns false so the key travels on. Editors return this from keyPressed. */
bool handleBypassKey (juce::AudioProcessorValueTreeState& apvts, const juce::KeyPress& key);

} // namespace nui
