#include "QuorlaneLoudEditor.h"
#include "QuorlaneLoudProcessor.h"

// Linked as an object library so the processor's createEditor always finds the editor library
// above it, whatever the order of the static libraries.

juce::AudioProcessorEditor* QuorlaneLoudProcessor::createEditor()
{
    return new QuorlaneLoudEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuorlaneLoudProcessor();
}
