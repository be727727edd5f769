#include "ProcessorState.h"

#include "StateBlock.h"

namespace fx
{

void writeState (juce::AudioProcessorValueTreeState& apvts, juce::CriticalSection& stateLock,
                 juce::MemoryBlock& dest, const std::function<void (juce::ValueTree&)>& addToCopy)
{
    juce::ValueTree copy;
    {
        const juce::ScopedLock sl (stateLock);
        copy = apvts.copyState();
    }

    if (! copy.isValid())
        return;

    if (addToCopy)
        addToCopy (copy);

    if (const auto xml = copy.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, dest);
}

juce::ValueTree parseState (const juce::AudioProcessorValueTreeState& apvts, const void* data, int sizeInBytes)
{
    const auto xml = stateBlock::parse (data, sizeInBytes);

    // hasTagName would assert on a case difference in debug builds; the comparison is meant
    // to ignore case.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return {};

    // A root spelt in another case keeps the tree's own type, so later saves write it as usual.
    if (tree.getType() != apvts.state.getType())
    {
        juce::ValueTree typed (apvts.state.getType());
        typed.copyPropertiesAndChildrenFrom (tree, nullptr);
        tree = typed;
    }

    stateBlock::dropNonFiniteValues (tree);
    return tree;
}

void installState (juce::AudioProcessorValueTreeState& apvts, juce::CriticalSection& stateLock,
                   const juce::ValueTree& state)
{
    {
        const juce::ScopedLock sl (stateLock);
        apvts.replaceState (state);
    }

    // The tree skips a parameter whose saved value equals its cached one, and a switch keeps the
    // raw value a host last sent (0.64, say), so without this pass a parameter could read back a
    // value set after the state was saved. Every parameter is made to read its restored value;
    // hosts are told outside the state lock.
    for (auto* p : apvts.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        const auto* raw = apvts.getRawParameterValue (ranged->getParameterID());
        if (raw == nullptr)
            continue;

        const float target = ranged->convertTo0to1 (raw->load());
        if (ranged->getValue() != target)
            ranged->setValueNotifyingHost (target);
    }
}

bool readState (juce::AudioProcessorValueTreeState& apvts, juce::CriticalSection& stateLock,
                const void* data, int sizeInBytes)
{
    auto tree = parseState (apvts, data, sizeInBytes);
    if (! tree.isValid())
        return false;

    installState (apvts, stateLock, tree);
    return true;
}

} // namespace fx
