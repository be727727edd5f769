#include "Dabro4TrackEditor.h"

Dabro4TrackEditor::Dabro4TrackEditor (Dabro4TrackProcessor& processorToEdit)
    : juce::GenericAudioProcessorEditor (processorToEdit)
{
}

Dabro4TrackEditor::~Dabro4TrackEditor() = default;
