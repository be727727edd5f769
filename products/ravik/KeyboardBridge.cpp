/*
 * Moves notes both ways between a keyboard state and the audio thread through two queues. Listener
 * callbacks fill toAudio and merge drains it into the block's MIDI; merge also fills toDisplay,
 * which showHostNotes drains into the keyboard state. That replay fires the same callbacks, so a
 * flag silences them meanwhile.
 */
#include "KeyboardBridge.h"

namespace ravik
{

namespace
{
    uint8_t dataByte (int value) noexcept { return static_cast<uint8_t> (juce::jlimit (0, 127, value)); }

    uint8_t velocityByte (float velocity) noexcept
    {
        // At least 1, because a note-on with velocity 0 means note-off.
        return static_cast<uint8_t> (juce::jlimit (1, 127, juce::roundToInt (velocity * 127.0f)));
    }
}

bool KeyboardBridge::Queue::push (const Event& e) noexcept
{
    // The scope publishes the slot when it is destroyed, after the event is copied. The fifo keeps
    // one slot free, so 256 slots hold 255 events.
    const auto scope = fifo.write (1);

    if (scope.blockSize1 > 0)
        events[(size_t) scope.startIndex1] = e;
    else if (scope.blockSize2 > 0)
        events[(size_t) scope.startIndex2] = e;
    else
        return false;

    return true;
}

KeyboardBridge::KeyboardBridge (juce::MidiKeyboardState& keyboardState) : state (keyboardState)
{
    state.addListener (this);
}

KeyboardBridge::~KeyboardBridge()
{
    state.removeListener (this);
}

void KeyboardBridge::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    if (! showingHostNotes)
        toAudio.push ({ { static_cast<uint8_t> (0x90 | ((channel - 1) & 15)), dataByte (note), velocityByte (velocity) } });
}

void KeyboardBridge::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float)
{
    if (! showingHostNotes)
        toAudio.push ({ { static_cast<uint8_t> (0x80 | ((channel - 1) & 15)), dataByte (note), 0 } });
}

const juce::MidiBuffer& KeyboardBridge::merge (const juce::MidiBuffer& host, juce::MidiBuffer& scratch,
                                               int scratchCapacity) noexcept
{
    for (const auto metadata : host)
    {
        if (metadata.numBytes != 3)
            continue;

        const auto kind = metadata.data[0] & 0xf0;

        if (kind == 0x90 || kind == 0x80)
            toDisplay.push ({ { metadata.data[0], metadata.data[1], metadata.data[2] } });
    }

    const int waiting = toAudio.ready();
    // An event takes 4 + 2 + 3 = 9 bytes, so 48 spare bytes admit 5 notes. A host buffer over
    // capacity gives no room, and the notes stay queued.
    const int room = (scratchCapacity - (int) host.data.size()) / bytesPerEvent;
    const int count = juce::jmin (waiting, room);

    if (count <= 0)
        return host;

    scratch.clear();

    const auto scope = toAudio.fifo.read (count);
    // Added before the host's events, the keyboard's notes come first among those at sample 0.
    for (int i = 0; i < scope.blockSize1; ++i)
        scratch.addEvent (toAudio.events[(size_t) (scope.startIndex1 + i)].bytes, 3, 0);
    for (int i = 0; i < scope.blockSize2; ++i)
        scratch.addEvent (toAudio.events[(size_t) (scope.startIndex2 + i)].bytes, 3, 0);

    for (const auto metadata : host)
        scratch.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

    return scratch;
}

void KeyboardBridge::showHostNotes()
{
    // The count is taken once; notes queued during the replay wait for the next call.
    const auto scope = toDisplay.fifo.read (toDisplay.ready());
    const juce::ScopedValueSetter<bool> notEchoed (showingHostNotes, true);

    const auto show = [this] (const Event& e)
    {
        const int channel = (e.bytes[0] & 15) + 1;

        // A host note-on with velocity 0 must release the key.
        if ((e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] > 0)
            state.noteOn (channel, e.bytes[1], e.bytes[2] / 127.0f);
        else
            state.noteOff (channel, e.bytes[1], 0.0f);
    };

    for (int i = 0; i < scope.blockSize1; ++i)
        show (toDisplay.events[(size_t) (scope.startIndex1 + i)]);
    for (int i = 0; i < scope.blockSize2; ++i)
        show (toDisplay.events[(size_t) (scope.startIndex2 + i)]);
}

} // namespace ravik
