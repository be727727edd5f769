#include "HalvioTuneLiteEditor.h"

#include "HalvioTuneLiteProcessor.h"

HalvioTuneLiteEditor::HalvioTuneLiteEditor (HalvioTuneLiteProcessor& processor)
    : juce::GenericAudioProcessorEditor (processor)
{
    setSize (520, 640);
}

HalvioTuneLiteEditor::~HalvioTuneLiteEditor() = default;
