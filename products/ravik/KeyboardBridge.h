#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace ravik
{

/** Carries the on-screen keyboard's notes to the audio thread and the host's notes back to the
    keyboard, without a lock or an allocation on the audio thread.

    The keyboard state is the one the editor's keyboard component draws and plays. Notes played on
    it (message thread) go into a single-producer, single-consumer queue that the audio thread
    empties into its block's MIDI; note-ons and note-offs arriving from the host go the other way,
    through a second queue, and are shown on the keyboard when the message thread calls
    showHostNotes. A full queue drops what does not fit rather than wait. */
class KeyboardBridge : private juce::MidiKeyboardState::Listener
{
public:
    static constexpr int queueSize = 256;

    /** Bytes one queued three-byte event takes in a MidiBuffer (time stamp, size, data). */
    static constexpr int bytesPerEvent = (int) (sizeof (int32_t) + sizeof (uint16_t) + 3);

    explicit KeyboardBridge (juce::MidiKeyboardState& keyboardState);
    ~KeyboardBridge() override;

    /** Audio thread. The MIDI to render for this block: the host's own buffer when the keyboard
        played nothing, else scratch holding the host's events and the keyboard's notes at sample
        0. scratch must hold scratchCapacity bytes without growing; keyboard notes that would not
        fit wait for the next block. Also queues the host's notes for the keyboard display. */
    const juce::MidiBuffer& merge (const juce::MidiBuffer& host, juce::MidiBuffer& scratch, int scratchCapacity) noexcept;

    /** Message thread: puts the host's queued notes on the keyboard (they are not sent back). */
    void showHostNotes();

    KeyboardBridge (const KeyboardBridge&) = delete;
    KeyboardBridge& operator= (const KeyboardBridge&) = delete;

private:
    struct Event
    {
        uint8_t bytes[3] {};
    };

    struct Queue
    {
        juce::AbstractFifo fifo { queueSize };
        std::array<Event, (size_t) queueSize> events {};

        bool push (const Event& e) noexcept;
        int ready() const noexcept { return fifo.getNumReady(); }
    };

    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;

    juce::MidiKeyboardState& state;
    Queue toAudio, toDisplay;
    bool showingHostNotes = false;   // message thread only
};

} // namespace ravik
