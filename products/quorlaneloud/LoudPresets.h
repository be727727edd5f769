#pragma once

#include "Preset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace loud
{

/** The "ceiling" entry of a preset table, in dB. */
PresetValue makeCeilingPresetValue (float ceilingDb);

/** Finds the first preset of the list whose name matches (letter case ignored), applies it and
    records its name in the tree's "presetName" (under `stateLock` when given). Returns false, and
    changes nothing, when no preset has that name. */
bool applyFactoryPreset (juce::AudioProcessorValueTreeState& apvts, const std::vector<Preset>& presets,
                         const juce::String& name, juce::CriticalSection* stateLock = nullptr);

} // namespace loud
