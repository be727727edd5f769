#pragma once

#include "DovetoneFixProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The window of Dovetone Fix. For now the framework's generic editor over every parameter, so
    both deliverables are usable before the product's own painted editor arrives. */
class DovetoneFixEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit DovetoneFixEditor (DovetoneFixProcessor& processorToEdit);
    ~DovetoneFixEditor() override;
};
