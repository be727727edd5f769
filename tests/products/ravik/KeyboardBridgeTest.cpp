/*
 * Drives a KeyboardBridge by hand, with a keyboard state on one side and host MIDI buffers on the
 * other. Notes played on the keyboard wait until merge puts them in front of the host's events in
 * the scratch buffer; with nothing waiting, merge hands back the host buffer itself. Host notes go
 * the other way in two steps, merge first and then showHostNotes.
 */
#include "KeyboardBridge.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct Note { int sample, note; bool on; };

std::vector<Note> notesOf (const juce::MidiBuffer& midi)
{
    std::vector<Note> notes;
    for (const auto m : midi)
    {
        const auto message = m.getMessage();
        if (message.isNoteOnOrOff())
            notes.push_back ({ m.samplePosition, message.getNoteNumber(), message.isNoteOn() });
    }
    return notes;
}

// Lives in Note's own namespace so that comparing two vectors of Note finds it by
// argument-dependent lookup.
bool operator== (const Note& a, const Note& b) { return a.sample == b.sample && a.note == b.note && a.on == b.on; }

constexpr int capacity = 4096;

struct Bridge : ::testing::Test
{
    // Reserves the scratch storage up front, so the allocation check measures merge and not the
    // buffer's first growth.
    Bridge() { scratch.ensureSize ((size_t) capacity); }

    juce::MidiKeyboardState keyboard;
    ravik::KeyboardBridge bridge { keyboard };
    juce::MidiBuffer scratch;
};

TEST_F (Bridge, KeyboardNotesJoinTheHostsWithoutAllocatingOrTouchingTheHostBuffer)
{
    keyboard.noteOn (1, 60, 0.8f);
    keyboard.noteOff (1, 60, 0.0f);

    juce::MidiBuffer host;
    host.addEvent (juce::MidiMessage::noteOn (1, 48, 0.5f), 10);
    const auto hostBytes = host.data.size();

    // A pointer, so the result outlives the counter's scope; notesOf allocates and must run after
    // that scope ends.
    const juce::MidiBuffer* merged = nullptr;
    {
        qrltest::AllocationCounter heap;
        merged = &bridge.merge (host, scratch, capacity);
        EXPECT_EQ (heap.count(), 0u);
    }

    EXPECT_EQ (merged, &scratch);
    EXPECT_EQ (notesOf (*merged), (std::vector<Note> { { 0, 60, true }, { 0, 60, false }, { 10, 48, true } }));
    EXPECT_EQ (host.data.size(), hostBytes);

    // Nothing more was played: the host's own buffer is used as it is.
    EXPECT_EQ (&bridge.merge (host, scratch, capacity), &host);
}

TEST_F (Bridge, HostNotesShowOnTheKeyboardAndAreNotSentBack)
{
    juce::MidiBuffer host;
    host.addEvent (juce::MidiMessage::noteOn (2, 64, 0.5f), 3);
    bridge.merge (host, scratch, capacity);

    // Merging alone leaves the keyboard as it was; the note shows only after showHostNotes.
    EXPECT_FALSE (keyboard.isNoteOn (2, 64));
    bridge.showHostNotes();
    EXPECT_TRUE (keyboard.isNoteOn (2, 64));

    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (2, 64), 0);
    const auto& next = bridge.merge (off, scratch, capacity);
    EXPECT_EQ (&next, &off);   // showing the host's note queued nothing for the audio thread
    bridge.showHostNotes();
    EXPECT_FALSE (keyboard.isNoteOn (2, 64));
}

TEST_F (Bridge, NotesThatDoNotFitWaitAndAFullQueueDropsTheRest)
{
    for (int n = 0; n < ravik::KeyboardBridge::queueSize + 20; ++n)
        keyboard.noteOn (1, n % 128, 0.5f);

    const juce::MidiBuffer host;
    // Room for ten events a block. A hundred blocks can therefore drain at most 1000 notes, which
    // must cover queueSize - 1 for the final total to hold.
    const int room = 10 * ravik::KeyboardBridge::bytesPerEvent;

    int total = 0;
    for (int block = 0; block < 100; ++block)
    {
        const auto& merged = bridge.merge (host, scratch, room);
        const auto count = (int) notesOf (merged).size();
        EXPECT_LE (count, 10);
        // When merge returns the host buffer nothing was waiting, so that block adds nothing.
        total += &merged == &host ? 0 : count;
    }

    // The queue holds one slot fewer than its size.
    EXPECT_EQ (total, ravik::KeyboardBridge::queueSize - 1);
}

} // namespace
