#pragma once

#include "Preset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The audio processor of Quorlane Ravik. So far it declares the parameter layout and the factory
    presets, which the engine, the editor and the tests build on; the processor itself (engine,
    state, timer and block processing) is completed with the deliverable. */
class RavikProcessor : public juce::AudioProcessor
{
public:
    /** The 151 parameters in their fixed order. The order is the host's parameter order and
        states and presets refer to the ids, so neither may change. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The 28 factory sounds, built afresh on every call; "Solar Lead" is the default sound. */
    static std::vector<Preset> makeFactoryPresets();
};
