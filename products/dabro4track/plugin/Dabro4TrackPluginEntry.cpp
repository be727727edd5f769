#include "Dabro4TrackEditor.h"
#include "Dabro4TrackProcessor.h"

// Linked as an object library so the processor's createEditor always finds the editor library
// above it, whatever the order of the static libraries.

juce::AudioProcessorEditor* Dabro4TrackProcessor::createEditor()
{
    return new Dabro4TrackEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Dabro4TrackProcessor();
}
