#include "HalvioTuneStateSlots.h"

#include <cmath>

namespace htune
{

void writeState (juce::AudioProcessorValueTreeState& tree, juce::CriticalSection& stateLock, juce::MemoryBlock& dest)
{
    juce::ValueTree copy;
    {
        const juce::ScopedLock sl (stateLock);
        copy = tree.copyState();
    }
    if (! copy.isValid())
        return;

    if (auto xml = copy.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, dest);
}

bool readState (juce::AudioProcessorValueTreeState& tree, juce::CriticalSection& stateLock, const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return false;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (tree.state.getType().toString()))
        return false;

    auto restored = juce::ValueTree::fromXml (*xml);
    if (! restored.isValid())
        return false;

    // A non-finite stored value would reach the engine as NaN; the parameter keeps its default.
    for (auto child : restored)
        if (child.hasProperty ("value") && ! std::isfinite ((double) child.getProperty ("value")))
            child.removeProperty ("value", nullptr);

    // The root may differ in case only; the installed tree keeps the processor's own type.
    juce::ValueTree installed (tree.state.getType());
    installed.copyPropertiesAndChildrenFrom (restored, nullptr);

    const juce::ScopedLock sl (stateLock);
    tree.replaceState (installed);
    return true;
}

} // namespace htune
