#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace htune
{

/** The product's 35 host parameters in their fixed order; the ids key presets and saved states. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** The twelve interval names of the Custom scale switches, root first. */
const juce::StringArray& scaleStepNames();

} // namespace htune
