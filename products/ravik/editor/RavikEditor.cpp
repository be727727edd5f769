#include "RavikEditor.h"

RavikEditor::RavikEditor (RavikProcessor& processorToEdit)
    : juce::GenericAudioProcessorEditor (processorToEdit), processor (processorToEdit)
{
}

RavikEditor::~RavikEditor() = default;
