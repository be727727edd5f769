#include "StateBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

// A host that hands back a cut-off block must not get part of a state installed: the framework's
// XML reader closes whatever is open at the end of the text, so a block cut right after the
// root's name parses as an empty root, which would reset every parameter to its default.
TEST (StateBlockTruncation, EveryCutOfARealBlockIsTurnedDown)
{
    juce::XmlElement root ("PARAMS");
    root.setAttribute ("presetName", "Rage Tune");
    for (int i = 0; i < 3; ++i)
    {
        auto* child = root.createNewChildElement ("PARAM");
        child->setAttribute ("id", "p" + juce::String (i));
        child->setAttribute ("value", i * 1.5);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);

    const auto whole = fx::stateBlock::parse (block.getData(), (int) block.getSize());
    ASSERT_NE (whole, nullptr);
    EXPECT_EQ (whole->getNumChildElements(), 3);

    // The last byte is the terminating NUL, which the text does not need.
    for (int length = 0; length < (int) block.getSize() - 1; ++length)
        EXPECT_EQ (fx::stateBlock::parse (block.getData(), length), nullptr) << length;

    // A childless root, written either way, is whole.
    for (const char* text : { "<PARAMS a=\"1\"/>", "<PARAMS a=\"1\"></PARAMS>" })
    {
        const auto xml = juce::parseXML (text);
        juce::MemoryBlock small;
        juce::AudioProcessor::copyXmlToBinary (*xml, small);
        EXPECT_NE (fx::stateBlock::parse (small.getData(), (int) small.getSize()), nullptr) << text;
    }
}
