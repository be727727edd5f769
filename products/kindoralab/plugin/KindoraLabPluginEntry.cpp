#include "KindoraLabEditor.h"
#include "KindoraLabProcessor.h"

// Linked as an object library so the processor's createEditor always finds the editor library
// above it, whatever the order of the static libraries.

juce::AudioProcessorEditor* KindoraLabProcessor::createEditor()
{
    return new KindoraLabEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KindoraLabProcessor();
}
