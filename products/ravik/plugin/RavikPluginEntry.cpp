#include "RavikEditor.h"
#include "RavikProcessor.h"

// Kept apart from the processor library because the editor library sits above it: linked as an
// object library, this file is always present, so the processor's virtual table finds its editor
// whatever the order of the static libraries.

juce::AudioProcessorEditor* RavikProcessor::createEditor()
{
    return new RavikEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new RavikProcessor();
}
