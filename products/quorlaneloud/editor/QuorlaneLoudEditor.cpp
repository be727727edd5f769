#include "QuorlaneLoudEditor.h"

QuorlaneLoudEditor::QuorlaneLoudEditor (QuorlaneLoudProcessor& processorToEdit)
    : juce::GenericAudioProcessorEditor (processorToEdit)
{
}

QuorlaneLoudEditor::~QuorlaneLoudEditor() = default;
