#include "DovetoneFixEditor.h"

DovetoneFixEditor::DovetoneFixEditor (DovetoneFixProcessor& processorToEdit)
    : juce::GenericAudioProcessorEditor (processorToEdit)
{
}

DovetoneFixEditor::~DovetoneFixEditor() = default;
