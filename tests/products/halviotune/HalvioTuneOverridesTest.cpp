/*
 * Follows a list of forced-note ranges through the processor: published with setGraphOverrides,
 * cleaned and sorted, stored as a "GRAPH" child of the saved state, read back, and looked up at
 * the transport position while a block is processed. State tests inspect the saved XML or feed in
 * hand-made trees; lookup tests move a play head and read the note left in the engine's corrector.
 * The final tests in each group cover the threads that share the list: audio against publisher,
 * and saving against publishing.
 */
#include "GraphOverrideState.h"
#include "HalvioTuneTestSupport.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using htune::GraphOverride;

namespace
{
    juce::MemoryBlock saveState (HalvioTuneLiteProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // The forced note the processor hands the engine at a transport position.
    float forcedAt (HalvioTuneLiteProcessor& p, TestPlayHead& head, double ppq)
    {
        // The position has to be set before the block, because processBlock does the lookup; the
        // note is read back afterwards. -1 means that no entry covers the position.
        head.ppq = ppq;
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        return p.getEngine().getCorrector().forcedNote;
    }

    // Returns a copy because the parsed document, which owns the child, is destroyed on return.
    // Null means unreadable data or no "GRAPH" child, which callers tell apart from a child
    // without entries.
    std::unique_ptr<juce::XmlElement> parseGraph (const juce::MemoryBlock& block)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        if (xml == nullptr)
            return {};
        if (auto* graph = xml->getChildByName ("GRAPH"))
            return std::make_unique<juce::XmlElement> (*graph);
        return {};
    }
}

TEST (GraphOverrides, StateFormatAndDefaults)
{
    HalvioTuneLiteProcessor p;
    EXPECT_TRUE (p.getGraphOverrides().empty());

    // Published with the later range first, so finding start 1.5 in the first child shows that the
    // list is sorted before it is saved.
    p.setGraphOverrides ({ { 4.0, 6.0, 67 }, { 1.5, 2.25, 60 } });
    const auto graph = parseGraph (saveState (p));
    ASSERT_NE (graph, nullptr);
    ASSERT_EQ (graph->getNumChildElements(), 2);
    auto* first = graph->getChildElement (0);
    EXPECT_EQ (first->getTagName(), "N");
    // Attributes are checked by position as well as by name, which pins their written order too.
    EXPECT_EQ (first->getAttributeName (0), "s");
    EXPECT_EQ (first->getAttributeName (1), "e");
    EXPECT_EQ (first->getAttributeName (2), "n");
    EXPECT_EQ (first->getDoubleAttribute ("s"), 1.5);
    EXPECT_EQ (first->getDoubleAttribute ("e"), 2.25);
    EXPECT_EQ (first->getIntAttribute ("n"), 60);

    // Missing attributes: bounds 0 (so nothing is covered and the entry is dropped), note 60.
    juce::ValueTree state ("PARAMS");
    juce::ValueTree g ("GRAPH");
    g.appendChild (juce::ValueTree ("N", { { "s", 1.0 }, { "e", 2.0 } }), nullptr);
    g.appendChild (juce::ValueTree ("N", { { "n", 70 } }), nullptr);
    // The tag name of an entry is not checked on reading, and text values are converted: "3" and
    // "4.5" become the bounds, while note 100000 is clamped to 127. Of the three children only the
    // one without bounds goes, which leaves two.
    g.appendChild (juce::ValueTree ("X", { { "s", "3" }, { "e", "4.5" }, { "n", "100000" } }), nullptr);
    state.appendChild (g, nullptr);
    const auto read = htune::readGraphOverrides (state);
    ASSERT_EQ (read.size(), 2u);
    EXPECT_EQ (read[0].note, 60);
    EXPECT_EQ (read[1].start, 3.0);
    EXPECT_EQ (read[1].end, 4.5);
    EXPECT_EQ (read[1].note, 127);

    // An empty list still leaves an empty child.
    p.setGraphOverrides ({});
    const auto empty = parseGraph (saveState (p));
    ASSERT_NE (empty, nullptr);
    EXPECT_EQ (empty->getNumChildElements(), 0);
}

TEST (GraphOverrides, SanitisingDropsClampsAndSortsStably)
{
    const double nan = std::nan ("");
    // Dropped are the NaN start, the infinite end, the empty range 3 to 3 and the reversed range 4
    // to 3. The remaining starts 5, 2, 1, 1 sort to notes 64, 65, then -5 clamped to 0, then
    // 100000 clamped to 127.
    std::vector<GraphOverride> list { { 5.0, 6.0, 100000 }, { nan, 2.0, 60 }, { 1.0, std::numeric_limits<double>::infinity(), 61 },
                                      { 3.0, 3.0, 62 },     { 4.0, 3.0, 63 }, { 2.0, 3.0, -5 },
                                      { 1.0, 9.0, 64 },     { 1.0, 2.0, 65 } };
    htune::sanitiseGraphOverrides (list);
    ASSERT_EQ (list.size(), 4u);
    EXPECT_EQ (list[0].note, 64) << "equal starts keep their order";
    EXPECT_EQ (list[1].note, 65);
    EXPECT_EQ (list[2].note, 0);
    EXPECT_EQ (list[3].note, 127);
}

TEST (GraphOverrides, LookupTakesTheFirstCoveringEntryWithEndExclusive)
{
    HalvioTuneLiteProcessor p;
    TestPlayHead head;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 64);

    // Sorted by start this is 61 on 1 to 3, 62 on 2 to 4 and 64 on 4 to 5. At 2.5 both 61 and 62
    // cover the position, and the first in sorted order is taken.
    p.setGraphOverrides ({ { 2.0, 4.0, 62 }, { 1.0, 3.0, 61 }, { 4.0, 5.0, 64 } });
    EXPECT_EQ (forcedAt (p, head, 0.5), -1.0f);
    EXPECT_EQ (forcedAt (p, head, 1.0), 61.0f) << "start is covered";
    EXPECT_EQ (forcedAt (p, head, 2.5), 61.0f) << "the earlier start wins the overlap";
    EXPECT_EQ (forcedAt (p, head, 3.0), 62.0f) << "end is not covered";
    EXPECT_EQ (forcedAt (p, head, 4.0), 64.0f);
    EXPECT_EQ (forcedAt (p, head, 5.0), -1.0f);

    // The whole list reaches the audio thread, however long; handing it over allocates nothing
    // there.
    std::vector<GraphOverride> many;
    // Entry i covers i up to i + 1 with a note from 40 to 89, so the expected note follows from
    // the position: at 1500.5 it is 40 + 0 = 40.
    for (int i = 0; i < 2000; ++i)
        many.push_back ({ (double) i, i + 1.0, 40 + i % 50 });
    p.setGraphOverrides (many);
    {
        head.ppq = 1500.5;
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        // Counting starts after the buffers are built, since those allocate themselves. This is
        // the first block since the list was published, so the hand-over falls inside the counted
        // span.
        const qrltest::AllocationCounter allocations;
        p.processBlock (buffer, midi);
        EXPECT_EQ (allocations.count(), 0u);
        EXPECT_EQ (p.getEngine().getCorrector().forcedNote, (float) (40 + 1500 % 50));
    }
    // Positions deep in the list, up to its last entry, would miss if the audio side kept only a
    // shortened copy.
    for (const int i : { 128, 199, 1999 })
        EXPECT_EQ (forcedAt (p, head, i + 0.5), (float) (40 + i % 50)) << i;
    EXPECT_EQ (forcedAt (p, head, 2000.5), -1.0f);
    EXPECT_EQ (p.getGraphOverrides().size(), 2000u);

    // A busy lock keeps the previous copy for that block.
    p.setGraphOverrides ({ { 0.0, 10.0, 70 } });
    // This block makes the audio side take the 70 list. Without it the copy in use would still be
    // the long list, which gives 45 at this position.
    EXPECT_EQ (forcedAt (p, head, 5.0), 70.0f);
    p.setGraphOverrides ({ { 0.0, 10.0, 71 } });
    {
        // The lock is held by the same thread that calls processBlock. A juce::SpinLock is not
        // re-entrant, so the block must only try the lock; waiting for it would hang here forever.
        const juce::SpinLock::ScopedLockType hold (p.getGraphOverrideLock());
        EXPECT_EQ (forcedAt (p, head, 5.0), 70.0f);
    }
    // With the lock free again the very next block picks up the waiting list, so a missed try
    // delays an update but does not lose it.
    EXPECT_EQ (forcedAt (p, head, 5.0), 71.0f);
}

TEST (GraphOverrides, StateRoundTripAndRejectedStates)
{
    HalvioTuneLiteProcessor source;
    source.setGraphOverrides ({ { 8.0, 9.0, 72 }, { 0.25, 1.0, 55 } });
    setParameter (source, "correct", 12.0f);
    const auto saved = saveState (source);

    HalvioTuneLiteProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto overrides = restored.getGraphOverrides();
    ASSERT_EQ (overrides.size(), 2u);
    EXPECT_EQ (overrides[0].note, 55);
    EXPECT_EQ (overrides[1].start, 8.0);
    EXPECT_FLOAT_EQ (parameterValue (restored, "correct"), 12.0f);

    // Another root, or garbage, changes neither parameters nor overrides.
    juce::MemoryBlock other;
    // This block decodes to valid XML with the wrong root, while the garbage below does not decode
    // at all, so both ways of rejecting a state are covered.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHER"), other);
    const char garbage[] = "not a state at all";
    restored.setStateInformation (other.getData(), (int) other.getSize());
    restored.setStateInformation (garbage, (int) sizeof (garbage));
    EXPECT_EQ (restored.getGraphOverrides().size(), 2u);
    EXPECT_FLOAT_EQ (parameterValue (restored, "correct"), 12.0f);

    // A state without "GRAPH" clears them.
    juce::MemoryBlock bare;
    // The root is the right one here, so the state is accepted and the missing child counts as an
    // empty list instead of leaving the old entries in place.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("PARAMS"), bare);
    restored.setStateInformation (bare.getData(), (int) bare.getSize());
    EXPECT_TRUE (restored.getGraphOverrides().empty());

    // A stored list with a hostile note and an unsorted order loads clean.
    juce::ValueTree state ("PARAMS");
    juce::ValueTree g ("GRAPH");
    g.appendChild (juce::ValueTree ("N", { { "s", 5.0 }, { "e", 6.0 }, { "n", 100000 } }), nullptr);
    g.appendChild (juce::ValueTree ("N", { { "s", 1.0 }, { "e", 2.0 }, { "n", 50 } }), nullptr);
    // A start of "nan" must cost the entry its place. The other two come back sorted, note 50
    // first and 100000 clamped to 127 second.
    g.appendChild (juce::ValueTree ("N", { { "s", "nan" }, { "e", 2.0 }, { "n", 50 } }), nullptr);
    state.appendChild (g, nullptr);
    juce::MemoryBlock hostile;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), hostile);
    restored.setStateInformation (hostile.getData(), (int) hostile.getSize());
    const auto clean = restored.getGraphOverrides();
    ASSERT_EQ (clean.size(), 2u);
    EXPECT_EQ (clean[0].note, 50);
    EXPECT_EQ (clean[1].note, 127);
}

// A host saving on its own thread while the message thread publishes lists: every saved block
// holds one complete published list.
TEST (GraphOverrides, SavingWhilePublishingAlwaysSeesAWholeList)
{
    HalvioTuneLiteProcessor p;
    p.setGraphOverrides ({ { 0.0, 0.5, 40 } });   // list 0, so that every save has a "GRAPH"
    std::atomic<bool> done { false };
    std::atomic<int> bad { 0 }, saves { 0 };

    // The thread only counts into atomics; the expectations run on the main thread after the join.
    std::thread host ([&] {
        for (int i = 0; i < 2000; ++i)
        {
            juce::MemoryBlock block;
            p.getStateInformation (block);
            const auto graph = parseGraph (block);
            if (graph == nullptr)
            {
                // A save without a readable child counts as bad and skips the saves counter, so
                // both final checks would fail.
                ++bad;
                continue;
            }
            // Published list k holds k + 1 entries, all with note 40 + k.
            const int count = graph->getNumChildElements();
            // The entry count gives away which list was saved: three entries must all hold note
            // 42. A block mixing two lists would break that relation.
            for (auto* n : graph->getChildIterator())
                if (n->getIntAttribute ("n") != 40 + count - 1)
                    ++bad;
            ++saves;
        }
        done = true;
    });

    // Publishes lists of 1 to 20 entries in turn until the saving thread has finished, so the size
    // keeps changing between saves.
    for (int k = 0; ! done; k = (k + 1) % 20)
    {
        std::vector<GraphOverride> list;
        for (int i = 0; i <= k; ++i)
            list.push_back ({ (double) i, i + 0.5, 40 + k });
        p.setGraphOverrides (list);
    }
    // The thread uses p and the counters by reference, so it has to end before they are read for
    // the last time and destroyed.
    host.join();
    EXPECT_EQ (saves.load(), 2000);
    EXPECT_EQ (bad.load(), 0);
}
