#include "DovetoneFixEditor.h"
#include "DovetoneFixProcessor.h"

// Linked as an object library so the processor's createEditor always finds the editor library
// above it, whatever the order of the static libraries.

juce::AudioProcessorEditor* DovetoneFixProcessor::createEditor()
{
    return new DovetoneFixEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DovetoneFixProcessor();
}
