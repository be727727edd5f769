#include "HalvioTuneLiteEditor.h"
#include "HalvioTuneLiteProcessor.h"

// Kept apart from the processor library because the editor sits above it; as an object library
// this file is always linked, so the processor finds its editor whatever the library order.

juce::AudioProcessorEditor* HalvioTuneLiteProcessor::createEditor()
{
    return new HalvioTuneLiteEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HalvioTuneLiteProcessor();
}
