#pragma once

#include "Preset.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Puts the preset onto the processor's parameters: named parameters take their (snapped) values,
    every other preset parameter returns to its default, excluded ones are left alone. A parameter
    already at its target sends nothing to the host. Message thread only. */
void applyPreset (juce::AudioProcessorValueTreeState& apvts, const Preset& preset);

/** True when every preset parameter already sits at the value applyPreset would give it, i.e.
    applying the preset would change nothing. */
bool isPresetApplied (juce::AudioProcessorValueTreeState& apvts, const Preset& preset);

/** The current value of every preset parameter in real units, in parameter order. */
std::vector<PresetValue> captureCurrentSound (juce::AudioProcessorValueTreeState& apvts);
