#pragma once

#include "Preset.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Sets the processor's parameters from a preset. Parameters it names get those values, snapped
    to their ranges; the other preset parameters go back to their defaults; the excluded ones
    keep theirs. No change, and so no host notification, for a parameter already in place.
    Message thread only. */
void applyPreset (juce::AudioProcessorValueTreeState& apvts, const Preset& preset);

/** True when every preset parameter already sits at the value applyPreset would give it, i.e.
    applying the preset would change nothing. */
bool isPresetApplied (juce::AudioProcessorValueTreeState& apvts, const Preset& preset);

/** The current value of every preset parameter in real units, in parameter order. */
std::vector<PresetValue> captureCurrentSound (juce::AudioProcessorValueTreeState& apvts);
