#pragma once

#include "Dabro4TrackProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The window of Dabro4Track. For now the framework's generic editor over every parameter, so
    both deliverables are usable before the product's own painted editor arrives. */
class Dabro4TrackEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit Dabro4TrackEditor (Dabro4TrackProcessor& processorToEdit);
    ~Dabro4TrackEditor() override;
};
