/*
 * Saves and loads processor state through fx::writeState and fx::readState. A block consists of
 * four magic bytes, a little-endian length, XML text and a closing zero byte. The tests take valid
 * blocks from stateOf, build unusual or broken ones with blockOfText and blockOfBytes, and then
 * compare parameter values and the preset name. A load either installs the block, with its values
 * made finite and held in range, or refuses it and changes nothing. Both functions take the
 * processor's stateLock while they work.
 */
#include "FxTestProcessor.h"
#include "ProcessorState.h"
#include "StateBlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace
{

using fxtest::FxTestProcessor;

// A property on the tree's root and not a parameter, so valuesOf doesn't see it and the tests
// check it separately.
const juce::Identifier presetName ("presetName");

juce::MemoryBlock stateOf (FxTestProcessor& p)
{
    juce::MemoryBlock block;
    fx::writeState (p.apvts, p.stateLock, block);
    return block;
}

// Frames any text as a state block, so that a test can choose the XML freely. The stored length
// includes the closing zero byte, one more than writeState stores: 13 bytes of text give 14.
juce::MemoryBlock blockOfText (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // Written little-endian, this number becomes the bytes "VC2!".
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8() + 1);
    out << xmlText;
    out.writeByte (0);
    return block;
}

/** A block around raw bytes, which need not be valid UTF-8. */
juce::MemoryBlock blockOfBytes (const char* text)
{
    // strlen stops at the first zero byte, so the text can't contain one.
    const auto length = (int) std::strlen (text);
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (length + 1);
    out.write (text, (size_t) length);
    out.writeByte (0);
    return block;
}

// Values are normalised to 0 to 1 and come in the order the parameters were added, so the lists of
// two processors with the same layout can be compared directly.
std::vector<float> valuesOf (FxTestProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// Reads byte by byte order, not by the machine's own, and needs four bytes from offset onwards.
uint32_t wordAt (const juce::MemoryBlock& block, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset);
}

//==============================================================================
TEST (FxWriteState, FramesTheTreeAsABinaryXmlBlock)
{
    FxTestProcessor p;
    p.apvts.state.setProperty (presetName, "Warm", nullptr);
    const auto block = stateOf (p);

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (block.getData(), "VC2!", 4), 0);
    // The 9 bytes outside the text are 4 of magic, 4 of length and the closing zero.
    EXPECT_EQ (wordAt (block, 4), (uint32_t) block.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (block.getData())[block.getSize() - 1], 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMS");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Warm");
}

TEST (FxWriteState, SavesAValueJustSetOnTheAudioThread)
{
    FxTestProcessor p;
    auto* gain = p.apvts.getParameter ("gain");

    // Automation arrives on the audio thread; the tree itself is only updated by the tree's
    // timer, which has not run, so only the flush in writeState can carry the value.
    std::thread audio ([gain] { gain->setValueNotifyingHost (gain->convertTo0to1 (7.5f)); });
    audio.join();
    // Makes sure the tree is still behind the parameter. If it had already caught up, the test
    // would pass even without a flush.
    ASSERT_NE ((float) p.apvts.state.getChildWithProperty ("id", "gain").getProperty ("value"), 7.5f);

    const auto block = stateOf (p);
    FxTestProcessor restored;
    ASSERT_TRUE (fx::readState (restored.apvts, restored.stateLock, block.getData(), (int) block.getSize()));
    EXPECT_FLOAT_EQ (restored.real ("gain"), 7.5f);
}

TEST (FxWriteState, InvalidTreeWritesNothingAndAddToCopyOnlyTouchesTheCopy)
{
    FxTestProcessor p;
    juce::MemoryBlock block;
    fx::writeState (p.apvts, p.stateLock, block, [] (juce::ValueTree& copy) { copy.setProperty ("extra", 42, nullptr); });
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("extra"), 42);
    // The callback works on a copy, so what it adds reaches the saved block but never the live
    // tree.
    EXPECT_FALSE (p.apvts.state.hasProperty ("extra"));

    // A default-constructed ValueTree is invalid and has nothing to save, so the output block must
    // stay empty.
    p.apvts.state = juce::ValueTree();
    juce::MemoryBlock untouched;
    fx::writeState (p.apvts, p.stateLock, untouched);
    EXPECT_EQ (untouched.getSize(), 0u);
}

//==============================================================================
TEST (FxReadState, RoundTripsEveryParameterAndThePresetName)
{
    FxTestProcessor source;
    source.setReal ("gain", -3.2f);
    source.setReal ("mix", 41.0f);
    source.setReal ("mode", 2.0f);
    source.setReal ("bypass", 1.0f);
    source.apvts.state.setProperty (presetName, "Dark Room", nullptr);
    const auto block = stateOf (source);

    FxTestProcessor target;
    ASSERT_TRUE (fx::readState (target.apvts, target.stateLock, block.getData(), (int) block.getSize()));
    // Compared exactly: the saved text must bring back the very same normalised floats.
    EXPECT_EQ (valuesOf (target), valuesOf (source));
    EXPECT_EQ (target.apvts.state.getProperty (presetName).toString(), "Dark Room");
}

TEST (FxReadState, AcceptsTheRootInAnyCaseAndKeepsTheTreeType)
{
    FxTestProcessor p;
    const auto block = blockOfText ("<params presetName=\"lower\"><PARAM id=\"gain\" value=\"5\"/></params>");
    ASSERT_TRUE (fx::readState (p.apvts, p.stateLock, block.getData(), (int) block.getSize()));
    EXPECT_FLOAT_EQ (p.real ("gain"), 5.0f);
    // The root keeps its own spelling even though the block said "params"; a later save would
    // otherwise write the changed name.
    EXPECT_EQ (p.apvts.state.getType().toString(), "PARAMS");
    EXPECT_EQ (p.apvts.state.getProperty (presetName).toString(), "lower");
}

TEST (FxReadState, NonFiniteValuesFallBackToDefaultsAndOutOfRangeValuesAreHeld)
{
    FxTestProcessor p;
    // Moves gain off its default, so that a 0 afterwards shows the default was restored and not
    // that the old value was left alone.
    p.setReal ("gain", 3.0f);
    const auto block = blockOfText ("<PARAMS><PARAM id=\"gain\" value=\"nan\"/><PARAM id=\"mix\" value=\"inf\"/>"
                                    "<PARAM id=\"mode\" value=\"99\"/></PARAMS>");
    ASSERT_TRUE (fx::readState (p.apvts, p.stateLock, block.getData(), (int) block.getSize()));

    for (auto* parameter : p.getParameters())
    {
        EXPECT_TRUE (std::isfinite (parameter->getValue()));
        EXPECT_GE (parameter->getValue(), 0.0f);
        EXPECT_LE (parameter->getValue(), 1.0f);
    }
    EXPECT_FLOAT_EQ (p.real ("gain"), 0.0f);
    EXPECT_FLOAT_EQ (p.real ("mix"), 100.0f);
    // Index 99 is held at the last of the three choices, index 2.
    EXPECT_FLOAT_EQ (p.real ("mode"), 2.0f);
}

// All cases run on the same processor, so a change let through by one would also show up in those
// after it. Each check covers the return value, the time taken, the parameters and the preset
// name.
TEST (FxReadState, RejectedBlocksChangeNothing)
{
    FxTestProcessor p;
    p.setReal ("gain", 11.0f);
    p.apvts.state.setProperty (presetName, "Kept", nullptr);
    const auto before = valuesOf (p);
    const auto valid = stateOf (p);

    // Returns the valid block with bytes 4 to 7, the length, replaced, lowest byte first.
    // Everything else stays intact, so only the length can cause the refusal.
    auto withWord = [&valid] (uint32_t length)
    {
        auto copy = valid;
        auto* bytes = static_cast<unsigned char*> (copy.getData());
        for (int k = 0; k < 4; ++k)
            bytes[4 + k] = (unsigned char) (length >> (8 * k));
        return copy;
    };
    auto wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[3] = '?';

    // 100000 elements opened and never closed, deep enough to exhaust the stack of a parser that
    // calls itself once per level.
    juce::String deep = "<PARAMS>";
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";
    // Entity a expands to b eight times over, so the attribute would grow while being parsed.
    const juce::String entities = "<!DOCTYPE PARAMS [<!ENTITY a \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY b \"xxxxxxxxxxxxxxxx\">]>"
                                  "<PARAMS presetName=\"&a;\"/>";

    // The top-bit case keeps the low 31 bits correct, so it is refused for its sign alone. The
    // half block still carries the full length in its header, but such a length by itself is
    // accepted elsewhere; it is the unclosed root that rules it out.
    const struct
    {
        const char* what;
        juce::MemoryBlock block;
    } cases[] = {
        { "empty", {} },
        { "header only", juce::MemoryBlock (valid.getData(), 8) },
        { "zero length", withWord (0) },
        { "negative length", withWord ((uint32_t) -5) },
        { "top bit length", withWord (0x80000000u | (uint32_t) (valid.getSize() - 9)) },
        { "wrong magic", wrongMagic },
        { "another root", blockOfText ("<OTHER><PARAM id=\"gain\" value=\"1\"/></OTHER>") },
        { "not xml", blockOfText ("PARAMS gain=1") },
        { "doctype with entities", blockOfText (entities) },
        { "deep nesting", blockOfText (deep) },
        { "text cut inside the root", juce::MemoryBlock (valid.getData(), valid.getSize() / 2) },
        // A broken multi-byte sequence inside a processing instruction sends the framework's
        // parser past the end of its text, where it never returns.
        { "broken UTF-8", blockOfBytes ("<PARAMS><?\xe3?><PA") },
        // Cut inside the root's opening tag, the framework's reader returns an empty root, which
        // would put every parameter back to its default.
        { "cut after the root's name", blockOfText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMS") },
        { "cut inside the root's attributes", blockOfText ("<PARAMS presetName=\"Kept\" other=\"1\"") },
    };

    for (const auto& c : cases)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        EXPECT_FALSE (fx::readState (p.apvts, p.stateLock, c.block.getData(), (int) c.block.getSize())) << c.what;
        // A refusal also has to be quick, since the nested and malformed texts could keep a parser
        // busy for long.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0) << c.what;
        EXPECT_EQ (valuesOf (p), before) << c.what;
        EXPECT_EQ (p.apvts.state.getProperty (presetName).toString(), "Kept") << c.what;
    }
}

TEST (FxReadState, ALengthPastTheEndIsCutToTheBlock)
{
    FxTestProcessor source;
    source.setReal ("gain", -9.0f);
    auto block = stateOf (source);
    auto* bytes = static_cast<unsigned char*> (block.getData());
    // Byte 6 holds bits 16 to 23 of the length, so the value becomes at least 0x7f0000, or
    // 8323072. The reader must use the bytes it was given and still find the whole text.
    bytes[6] = 0x7f; // a length far beyond the block, top bit still clear

    FxTestProcessor p;
    ASSERT_TRUE (fx::readState (p.apvts, p.stateLock, block.getData(), (int) block.getSize()));
    EXPECT_FLOAT_EQ (p.real ("gain"), -9.0f);
}

TEST (FxReadState, EveryPrefixOfARealStateIsSafe)
{
    FxTestProcessor source;
    source.setReal ("gain", 4.0f);
    const auto block = stateOf (source);

    FxTestProcessor p;
    // Runs from no bytes at all up to and including the full size, so the last round is a complete
    // load.
    for (size_t length = 0; length <= block.getSize(); ++length)
    {
        // The result is ignored on purpose: whether a prefix is accepted doesn't matter here, only
        // that the values stay finite.
        fx::readState (p.apvts, p.stateLock, block.getData(), (int) length);
        for (auto* parameter : p.getParameters())
            ASSERT_TRUE (std::isfinite (parameter->getValue())) << length;
    }
    EXPECT_FLOAT_EQ (p.real ("gain"), 4.0f); // the whole block, last, installs the state
}

// The lock can be taken again by the thread that already holds it, so saving and loading have to
// run on threads of their own to be blocked by it.
TEST (FxState, BothSlotsWaitForTheStateLock)
{
    FxTestProcessor p;
    const auto block = stateOf (p);
    std::atomic<int> finished { 0 };
    // Declared outside the locked scope because they are joined after it. Joining while the lock
    // is held would wait forever.
    std::thread saver, loader;
    {
        const juce::ScopedLock held (p.stateLock);
        saver = std::thread ([&] { juce::MemoryBlock out; fx::writeState (p.apvts, p.stateLock, out); ++finished; });
        loader = std::thread ([&] { fx::readState (p.apvts, p.stateLock, block.getData(), (int) block.getSize()); ++finished; });
        // Gives both threads time to reach the lock. A thread that starts late also leaves the
        // count at 0, so a slow machine can't fail the test.
        juce::Thread::sleep (50);
        EXPECT_EQ (finished.load(), 0);
    }
    saver.join();
    loader.join();
    EXPECT_EQ (finished.load(), 2);
}

// The text form is a byte count, a dot and then characters of 6 bits each. "AAAA" holds 24 bits,
// or 3 bytes, so a count of 2000000000 can't be true, and believing it would mean reserving that
// much memory. A negative count, a missing dot and a count too large for an integer are refused
// too, while "0." is a valid empty value.
TEST (FxStateBlock, BinaryAttributesNeedASizeTheirTextCanHold)
{
    const struct
    {
        juce::String value;
        bool plausible;
    } cases[] = {
        { "0.", true },
        { juce::MemoryBlock ("abcdefgh", 8).toBase64Encoding(), true },
        { "2000000000.AAAA", false },
        { "-5.AAAA", false },
        { "12", false },
        { "99999999999999999999.A", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fx::stateBlock::isPlausibleBinaryAttribute (c.value), c.plausible) << c.value;
}

} // namespace
