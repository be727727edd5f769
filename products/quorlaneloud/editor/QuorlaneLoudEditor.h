#pragma once

#include "QuorlaneLoudProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The window of Quorlane Loud. For now the framework's generic editor over every parameter, so
    both deliverables are usable before the product's own painted editor arrives. */
class QuorlaneLoudEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit QuorlaneLoudEditor (QuorlaneLoudProcessor& processorToEdit);
    ~QuorlaneLoudEditor() override;
};
