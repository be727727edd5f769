/*
 * Feeds a processor real, truncated, malformed and randomly damaged state blocks and checks what
 * each does to its parameters. A source processor supplies the real state and the values expected
 * from it, while separate targets receive the blocks. Fuzzer does the feeding in three strengths:
 * feed checks only time and range, feedRejected also demands that nothing changed, and
 * feedAccepted that the expected values arrived. One seeded random generator runs through the
 * whole sequence, so adding or moving a draw changes every later one. The main target keeps its
 * state from step to step and must take the real state again at the end.
 */
#include "StateFuzz.h"

#include <cmath>

namespace qrltest
{

namespace
{
    // A negative count means every parameter, and a count beyond the list is cut to its length.
    // The same limit decides which parameters are moved and which are compared.
    std::vector<float> valuesOf (juce::AudioProcessor& p, int count)
    {
        std::vector<float> values;
        const auto& parameters = p.getParameters();
        const int n = count < 0 ? parameters.size() : juce::jmin (count, parameters.size());
        for (int i = 0; i < n; ++i)
            values.push_back (parameters[i]->getValue());
        return values;
    }

    /** Sets a parameter, switches and choices on one of their steps (a state keeps only the step). */
    void setOnAStep (juce::AudioProcessorParameter& parameter, float v)
    {
        const int steps = parameter.getNumSteps();
        // Rounds to the nearest step: with 4 steps, 0.4 becomes 1.2 on the scale 0 to 3, then 1,
        // and so 1/3. A single step would divide by zero, and 0x7fffffff is the framework's
        // default step count for a parameter that has no real steps.
        if ((parameter.isDiscrete() || parameter.isBoolean()) && steps > 1 && steps < 0x7fffffff)
            v = std::round (v * (float) (steps - 1)) / (float) (steps - 1);
        parameter.setValueNotifyingHost (v);
    }

    // Wraps arbitrary text in the binary header, so text that no XML writer would produce can
    // still reach the processor's parser.
    juce::MemoryBlock encode (const juce::String& xmlText)
    {
        // The framework's block: magic, byte count including the terminating NUL, UTF-8 text, NUL.
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) xmlText.getNumBytesAsUTF8() + 1);
        out << xmlText;
        out.writeByte (0);
        return block;
    }

    // Takes the block by value, so the caller's copy stays intact. The length occupies bytes 4 to
    // 7, lowest byte first: 0x1234 is written as 34 12 00 00. The block must hold at least those 8
    // bytes.
    juce::MemoryBlock withLengthWord (juce::MemoryBlock block, uint32_t length)
    {
        auto* bytes = static_cast<unsigned char*> (block.getData());
        for (int k = 0; k < 4; ++k)
            bytes[4 + k] = (unsigned char) (length >> (8 * k));
        return block;
    }

    // Ties one target processor to the options and the shared result. Several of these can exist
    // at once, each on its own processor, and all add to the same call count and slowest time.
    class Fuzzer
    {
    public:
        Fuzzer (juce::AudioProcessor& target, const StateFuzzOptions& o, StateFuzzResult& r)
            : p (target), options (o), result (r) {}

        /** Feeds the block; checks the time and that every parameter is finite and in range. */
        void feed (const juce::MemoryBlock& block, const juce::String& what)
        {
            // Only setStateInformation lies between the two clock readings, so the parameter scan
            // and the message strings do not count towards the time limit.
            const auto started = juce::Time::getMillisecondCounterHiRes();
            p.setStateInformation (block.getData(), (int) block.getSize());
            const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;

            ++result.calls;
            result.slowestCallMs = juce::jmax (result.slowestCallMs, elapsed);
            if (elapsed > options.longestCallMs)
                result.fail (what + ": took " + juce::String (elapsed, 0) + " ms");

            const auto& parameters = p.getParameters();
            for (int i = 0; i < parameters.size(); ++i)
            {
                const float v = parameters[i]->getValue();
                // Phrased as "not within range" so that NaN, which fails every comparison, is
                // caught with the rest. The scan stops at the first bad parameter, giving at most
                // one such message per block.
                if (! (std::isfinite (v) && v >= 0.0f && v <= 1.0f))
                {
                    result.fail (what + ": parameter \"" + parameters[i]->getName (64) + "\" is " + juce::String (v));
                    break;
                }
            }
        }

        /** Feeds a block that must be turned down: nothing may change. */
        void feedRejected (const juce::MemoryBlock& block, const juce::String& what)
        {
            // Two snapshots are taken because they see different things: the values cover the
            // compared parameters, while the saved text also shows changes to other properties,
            // such as a preset name.
            const auto before = valuesOf (p, options.productParameters);
            const auto savedBefore = stateText();
            feed (block, what);
            if (valuesOf (p, options.productParameters) != before || stateText() != savedBefore)
                result.fail (what + ": a block that is not a state changed the processor");
        }

        /** Feeds a block that must install `expected`'s values. */
        void feedAccepted (const juce::MemoryBlock& block, const std::vector<float>& expected, const juce::String& what)
        {
            feed (block, what);
            if (! matches (expected))
            {
                juce::String detail;
                // Collects the name, actual and expected value of each parameter that is off,
                // using the same tolerance as matches, so the message lists the ones that made it
                // fail.
                const auto now = valuesOf (p, options.productParameters);
                for (size_t i = 0; i < now.size() && i < expected.size(); ++i)
                    if (std::abs (now[i] - expected[i]) > 1.0e-6f)
                        detail << " \"" << p.getParameters()[(int) i]->getName (64) << "\" is " << now[i] << " instead of " << expected[i] << ";";
                result.fail (what + ": the state was not installed:" + detail);
            }
        }

        // Allows 1e-6 per value, since a value may lose a little precision on its way through a
        // saved state. A different number of values is a mismatch.
        bool matches (const std::vector<float>& expected)
        {
            const auto now = valuesOf (p, options.productParameters);
            if (now.size() != expected.size())
                return false;
            for (size_t i = 0; i < now.size(); ++i)
                if (std::abs (now[i] - expected[i]) > 1.0e-6f)
                    return false;
            return true;
        }

        // Gives the state as one line of XML for comparison, or an empty string if the processor's
        // block cannot be read as binary XML.
        juce::String stateText()
        {
            juce::MemoryBlock block;
            p.getStateInformation (block);
            if (const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
                return xml->toString (juce::XmlElement::TextFormat().singleLine());
            return {};
        }

    private:
        juce::AudioProcessor& p;
        const StateFuzzOptions& options;
        StateFuzzResult& result;
    };
} // namespace

StateFuzzResult fuzzState (const ProcessorFactory& factory, const StateFuzzOptions& options)
{
    StateFuzzResult result;
    auto source = factory();
    auto target = factory();
    if (source == nullptr || target == nullptr)
    {
        result.fail ("the factory made no processor");
        return result;
    }

    source->prepareToPlay (48000.0, 512);
    target->prepareToPlay (48000.0, 512);

    // A real state: every product parameter moved, and a preset name.
    juce::Random random (options.seed);
    {
        // Only the source is moved here; the target stays untouched, so its defaults can be read
        // further down.
        const auto& parameters = source->getParameters();
        const int n = options.productParameters < 0 ? parameters.size() : juce::jmin (options.productParameters, parameters.size());
        for (int i = 0; i < n; ++i)
            setOnAStep (*parameters[i], random.nextFloat());
    }

    juce::MemoryBlock saved;
    source->getStateInformation (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    if (xml == nullptr)
    {
        result.fail ("the processor's own state is not a binary XML block");
        return result;
    }

    // The source reads its own state back, so switches and choices hold the values a state
    // gives them (a host may leave a switch at 0.3; the state stores "off").
    const juce::String presetText ("Fuzz \"&<Name>\"");
    if (options.presetProperty.isNotEmpty())
        xml->setAttribute (options.presetProperty, presetText);
    juce::AudioProcessor::copyXmlToBinary (*xml, saved);
    source->setStateInformation (saved.getData(), (int) saved.getSize());
    source->getStateInformation (saved);
    xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    if (xml == nullptr)
    {
        result.fail ("the processor's state did not survive reading it back");
        return result;
    }

    // Taken after the source has read its own state back, so these are the values a load produces
    // rather than the raw random ones.
    const auto expected = valuesOf (*source, options.productParameters);
    // Must be read before the first block is fed to the target. The accepted cases use it to make
    // sure that an install can be seen at all.
    const auto defaults = valuesOf (*target, options.productParameters);
    Fuzzer fuzz (*target, options, result);

    // Round trip: every parameter and the preset name.
    fuzz.feedAccepted (saved, expected, "the real state");
    if (options.presetProperty.isNotEmpty())
    {
        // The name is not a parameter, so feedAccepted does not cover it; the target has to save
        // again for it to be found.
        juce::MemoryBlock again;
        target->getStateInformation (again);
        const auto back = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize());
        if (back == nullptr || back->getStringAttribute (options.presetProperty) != presetText)
            result.fail ("the preset name did not round-trip");
    }

    // Every prefix, to a processor holding another state: each either installs the whole state
    // or changes nothing (a reader that resets parameters on a cut block shows here).
    {
        auto fresh = factory();
        fresh->prepareToPlay (48000.0, 512);
        // Serves only to produce a second state. Its values come from later draws of the same
        // generator, so they differ from the source's.
        auto other = factory();
        {
            const auto& parameters = other->getParameters();
            const int n = options.productParameters < 0 ? parameters.size() : juce::jmin (options.productParameters, parameters.size());
            for (int i = 0; i < n; ++i)
                setOnAStep (*parameters[i], random.nextFloat());
        }
        juce::MemoryBlock otherState;
        other->getStateInformation (otherState);
        fresh->setStateInformation (otherState.getData(), (int) otherState.getSize());

        Fuzzer prefixes (*fresh, options, result);
        // Read back from the loaded processor rather than from `other`, so any rounding in the
        // load is already part of the baseline.
        auto current = valuesOf (*fresh, options.productParameters);
        // Starts with an empty block and stops one byte short of the whole state.
        for (size_t length = 0; length < saved.getSize() && result.passed; ++length)
        {
            prefixes.feed (juce::MemoryBlock (saved.getData(), length), "prefix of " + juce::String ((int) length) + " bytes");
            const auto now = valuesOf (*fresh, options.productParameters);
            // Two outcomes pass: the values are exactly those from before the call, or they match
            // the real state. A mixture of the two fails.
            if (now != current && ! prefixes.matches (expected))
                result.fail ("prefix of " + juce::String ((int) length) + " bytes: installed part of a state");
            // A nearly complete prefix may install the whole state, for instance when only the
            // last byte is gone. From then on the following prefixes are measured against that.
            current = now;
        }
    }

    // Blocks that are not a state of this processor.
    auto wrongMagic = saved;
    // Byte 2 lies within the four bytes of the magic number, so the length and the text stay
    // valid.
    static_cast<char*> (wrongMagic.getData())[2] = 'X';

    // The 100000 elements are opened and never closed. A parser that calls itself for each level
    // would need that many stack frames.
    juce::String deep = "<" + options.stateType + ">";
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";

    // Each level multiplies the text: `a` holds ten of `b` and each `b` ten of `c`, so one
    // reference to `a` expands to 100 copies of the innermost string. The root carries the proper
    // state name, so the name alone gives no ground to turn it down.
    const juce::String entities = "<!DOCTYPE " + options.stateType
                                  + " [<!ENTITY a \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY b \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                                    "<!ENTITY c \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\">]><" + options.stateType + " "
                                  + (options.presetProperty.isEmpty() ? juce::String ("x") : options.presetProperty)
                                  + "=\"&a;\"/>";

    // Copies the real state and changes nothing but the root's name; the parameters inside remain
    // well formed.
    auto otherRoot = *xml;
    otherRoot.setTagName ("OTHER");

    // The length cases keep the real text and alter only the header word. -16 turns into
    // 0xFFFFFFF0 as an unsigned number, and the top-bit case holds a plausible length in its lower
    // 31 bits, which a reader that masks the sign away would take as good.
    const std::pair<juce::String, juce::MemoryBlock> rejected[] = {
        { "an empty block", {} },
        { "the header alone", juce::MemoryBlock (saved.getData(), 8) },
        { "length 0", withLengthWord (saved, 0) },
        { "a negative length", withLengthWord (saved, (uint32_t) -16) },
        { "a length with the top bit set", withLengthWord (saved, 0x80000000u | (uint32_t) (saved.getSize() - 9)) },
        { "a wrong magic", wrongMagic },
        { "another root", encode (otherRoot.toString (juce::XmlElement::TextFormat().singleLine())) },
        { "a document type with entities", encode (entities) },
        { "10^5-deep nesting", encode (deep) },
        { "text that is not XML", encode ("PARAMS and nothing else") },
    };

    // The target has held the real state since the round trip, so a reader that falls back to
    // defaults when it refuses a block shows up as a change.
    for (const auto& [what, block] : rejected)
        fuzz.feedRejected (block, what);

    // The root in lower case is the same state; a length past the end is cut to the block. Each
    // goes to a processor still at its defaults, so installing shows.
    auto lower = *xml;
    lower.setTagName (options.stateType.toLowerCase());
    const std::pair<juce::String, juce::MemoryBlock> accepted[] = {
        { "the root in lower case", encode (lower.toString (juce::XmlElement::TextFormat().singleLine())) },
        { "a length past the end", withLengthWord (saved, (uint32_t) saved.getSize() * 4) },
    };

    for (const auto& [what, block] : accepted)
    {
        // A new processor for each case, because the main target already holds the expected values
        // and would match even if the block were ignored.
        auto fresh = factory();
        fresh->prepareToPlay (48000.0, 512);
        // Guards the test itself: if the random values happened to equal the defaults, a block
        // that was ignored would pass as installed.
        if (defaults == expected)
            result.fail ("the real state equals the defaults; nothing would show an install");
        Fuzzer (*fresh, options, result).feedAccepted (block, expected, what);
    }

    // Values that are not finite numbers.
    for (const char* bad : { "nan", "inf", "-inf", "1e999", "NaN" })
    {
        // Works on a new copy for each text and replaces the `value` attribute of every direct
        // child that has one.
        auto broken = *xml;
        for (auto* child : broken.getChildIterator())
            if (child->hasAttribute ("value"))
                child->setAttribute ("value", bad);
        // Plain feed is used since either answer is allowed, refusing the state or replacing the
        // values; the parameters only have to end up finite and within 0 to 1.
        fuzz.feed (encode (broken.toString (juce::XmlElement::TextFormat().singleLine())), juce::String ("values of ") + bad);
    }

    // Random damage to the bytes of the real state.
    for (int round = 0; round < options.mutations; ++round)
    {
        // Damage starts from the intact bytes each round and does not pile up, but the processor
        // keeps whatever the earlier rounds left in it.
        auto bytes = saved;
        auto* data = static_cast<unsigned char*> (bytes.getData());
        const int edits = 1 + random.nextInt (8);
        // Removals can empty the block, and the random position below needs a size above zero.
        for (int e = 0; e < edits && bytes.getSize() > 0; ++e)
        {
            const auto at = (size_t) random.nextInt ((int) bytes.getSize());
            switch (random.nextInt (5))
            {
                case 0: data[at] = (unsigned char) random.nextInt (256); break;
                // Draws from 22 characters that carry meaning in XML markup or numbers, which
                // damages the structure more often than a random byte would.
                case 1: data[at] = (unsigned char) "<>\"=/.&;#x0123456789-e"[random.nextInt (22)]; break;
                case 2: data[at] ^= (unsigned char) (1u << random.nextInt (8)); break;
                // Removes 0 to 63 bytes without touching the length word, so the header can then
                // claim more text than there is.
                case 3: bytes.removeSection (at, (size_t) random.nextInt (64)); break;
                default: bytes.insert ("<a><b>", 6, at); break;
            }
            // Removing or inserting bytes may move the block's memory, so the pointer has to be
            // fetched again before the next edit.
            data = static_cast<unsigned char*> (bytes.getData());
        }
        fuzz.feed (bytes, "mutation " + juce::String (round));
    }

    // Whatever it went through, the processor still takes its real state.
    fuzz.feedAccepted (saved, expected, "the real state after the fuzz");
    return result;
}

} // namespace qrltest
