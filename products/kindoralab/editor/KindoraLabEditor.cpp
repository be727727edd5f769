#include "KindoraLabEditor.h"

KindoraLabEditor::KindoraLabEditor (KindoraLabProcessor& processorToEdit)
    : juce::GenericAudioProcessorEditor (processorToEdit)
{
}

KindoraLabEditor::~KindoraLabEditor() = default;
