#pragma once

#include "RavikProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The editor of Quorlane Ravik. For now it lists every parameter with the framework's generic
    controls, so the product is playable before its own workspaces exist. It keeps a reference to
    the processor and owns none of its data. */
class RavikEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit RavikEditor (RavikProcessor& processorToEdit);
    ~RavikEditor() override;

    RavikProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RavikEditor)
};
