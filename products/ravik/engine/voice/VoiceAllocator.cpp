/*
 * Decides which voice plays or releases a note, whether it comes from MIDI or from a song lane.
 * handleMidi sorts the messages: notes go to the patch path or, for a lane with its own
 * instrument, to the lane path, and both take voices through findFreeVoice. In mono and legato
 * modes monoStack keeps the held notes in order, so that a release can go back to the one before.
 * While the sustain pedal is down, note-offs are only marked in two 64-bit masks and are carried
 * out when it comes up.
 */
#include "VoiceAllocator.h"

#include "NotePitch.h"

#include "EngineParams.h"
#include "Song.h"

#include <cmath>

namespace ravik
{

VoiceAllocator::VoiceAllocator (SynthVoice* voicesToUse, int count, std::atomic<float>& lastNoteHzOut) noexcept
    : voices (voicesToUse), numVoices (count), lastNoteHz (lastNoteHzOut)
{
}

void VoiceAllocator::reset() noexcept
{
    monoCount = 0;
    monoVoice = nullptr;
    sustainDown = false;
    sustainedLow = sustainedHigh = 0;
    pitchBend = 0.0f;
}

int VoiceAllocator::modeOf (const EngineParams& params) noexcept
{
    return static_cast<int> (EngineParams::read (params.poly));
}

bool VoiceAllocator::laneHasInstrument (const Song* song, int lane) noexcept
{
    return song != nullptr && lane >= 0 && lane < static_cast<int> (song->lanes.size())
           && song->lanes[static_cast<size_t> (lane)].instrument != nullptr;
}

void VoiceAllocator::publishNoteHz (int note) noexcept
{
    lastNoteHz.store (noteToHz (static_cast<float> (note)));
}

// Prefers an idle voice, then the released one with the greatest age, then the oldest still held,
// so a held note is cut only when nothing else is left. With released voices of age 5 and 9 and a
// held one of 40, the one of 9 is taken. Equal ages go to the lower index. Null means there are no
// voices.
SynthVoice* VoiceAllocator::findFreeVoice() noexcept
{
    if (numVoices <= 0)
        return nullptr;

    for (int i = 0; i < numVoices; ++i)
        if (! voices[i].active)
            return &voices[i];

    SynthVoice* oldestReleased = nullptr;

    for (int i = 0; i < numVoices; ++i)
        if (! voices[i].gate && (oldestReleased == nullptr || voices[i].age > oldestReleased->age))
            oldestReleased = &voices[i];

    if (oldestReleased != nullptr)
        return oldestReleased;

    SynthVoice* oldest = &voices[0];

    for (int i = 1; i < numVoices; ++i)
        if (voices[i].age > oldest->age)
            oldest = &voices[i];

    return oldest;
}

void VoiceAllocator::noteOnPatch (int note, float velocity, const BlockContext& context, const EngineParams& params)
{
    publishNoteHz (note);
    const int mode = modeOf (params);

    if (mode != mono && mode != legato)
    {
        if (auto* v = findFreeVoice())
            v->noteOn (note, velocity, context, false, nullptr, -1, 0);

        return;
    }

    // A full stack forgets its oldest note rather than the newest, so it always knows the notes
    // to glide back to, in the order they were pressed.
    if (monoCount == stackSize)
    {
        for (int i = 1; i < stackSize; ++i)
            monoStack[i - 1] = monoStack[i];

        --monoCount;
    }

    monoStack[monoCount++] = note;

    // monoCount already includes the new note, so a count above 1 means an older one is still in
    // the stack.
    if (mode == legato && monoVoice != nullptr && monoVoice->active && monoCount > 1)
    {
        monoVoice->noteOn (note, velocity, context, true, nullptr, -1, 0);
        return;
    }

    if (monoVoice == nullptr || ! monoVoice->active)
        monoVoice = findFreeVoice();

    if (monoVoice == nullptr)
        return;

    monoVoice->noteOn (note, velocity, context, mode == mono && monoCount > 1, nullptr, -1, 0);
}

void VoiceAllocator::noteOffPatch (int note, const BlockContext& context, const EngineParams& params)
{
    const int mode = modeOf (params);

    if (mode != mono && mode != legato)
    {
        // Patch notes only: a song lane's own instrument is released by its lane's note-offs.
        for (int i = 0; i < numVoices; ++i)
        {
            auto& v = voices[i];

            // The gate test keeps a voice that is already in its release from being released
            // again. Two voices holding the same note are both let go.
            if (v.active && v.gate && v.note == note && v.lane < 0)
                v.noteOff (context);
        }

        return;
    }

    int index = -1;

    for (int i = 0; i < monoCount; ++i)
    {
        if (monoStack[i] == note)
        {
            index = i;
            break;
        }
    }

    // A note the stack does not hold is not sounding: its release changes nothing.
    if (index < 0)
        return;

    // Has to be worked out before the removal, since the last entry is the sounding note. With 60,
    // 64 and 67 held, releasing 64 leaves 67 playing, and releasing 67 goes back to 64.
    const bool wasSounding = index == monoCount - 1;

    for (int i = index + 1; i < monoCount; ++i)
        monoStack[i - 1] = monoStack[i];

    --monoCount;

    if (monoVoice == nullptr)
        return;

    // The stack stores no velocities, so the note returned to gets a fixed 0.8.
    if (monoCount > 0)
    {
        // Releasing an older held note leaves the sounding one alone.
        if (wasSounding)
            monoVoice->noteOn (monoStack[monoCount - 1], 0.8f, context, true, nullptr, -1, 0);
    }
    else
    {
        monoVoice->noteOff (context);
    }
}

void VoiceAllocator::noteOnLane (const Song* song, int lane, int note, float velocity, int noteId,
                                 const BlockContext& context, const EngineParams& params)
{
    if (! laneHasInstrument (song, lane))
    {
        noteOnPatch (note, velocity, context, params);
        return;
    }

    publishNoteHz (note);

    if (auto* v = findFreeVoice())
        v->noteOn (note, velocity, context, false, song->lanes[static_cast<size_t> (lane)].instrument, lane, noteId);
}

void VoiceAllocator::noteOffLane (const Song* song, int lane, int note, int noteId,
                                  const BlockContext& context, const EngineParams& params)
{
    if (! laneHasInstrument (song, lane))
    {
        noteOffPatch (note, context, params);
        return;
    }

    for (int i = 0; i < numVoices; ++i)
    {
        auto& v = voices[i];

        // Id 0 matches whatever id the voice has, so it releases each held voice of this note on
        // this lane; another id releases just its own, and overlapping equal notes can end
        // separately.
        if (v.active && v.gate && v.note == note && v.lane == lane && (noteId == 0 || v.noteId == noteId))
            v.noteOff (context);
    }
}

bool VoiceAllocator::isSustained (int note) const noexcept
{
    if (note < 0 || note > 127)
        return false;

    return note < 64 ? ((sustainedLow >> note) & 1u) != 0 : ((sustainedHigh >> (note - 64)) & 1u) != 0;
}

void VoiceAllocator::setSustained (int note, bool held) noexcept
{
    if (note < 0 || note > 127)
        return;

    auto& mask = note < 64 ? sustainedLow : sustainedHigh;
    // Note 60 is bit 60 of the low mask, note 64 is bit 0 of the high one and note 127 its bit 63.
    const uint64_t bit = uint64_t { 1 } << (note & 63);
    mask = held ? (mask | bit) : (mask & ~bit);
}

void VoiceAllocator::noteOffFromKeyboard (int note, int midiLane, const Song* song, const BlockContext& context,
                                          const EngineParams& params)
{
    if (midiLane < 0)
        noteOffPatch (note, context, params);
    else
        noteOffLane (song, midiLane, note, keyboardNoteId, context, params);
}

void VoiceAllocator::stopAllVoices() noexcept
{
    for (int i = 0; i < numVoices; ++i)
        voices[i].stop();

    // Forgotten along with the voices, or a later key release could go back to a note that was
    // stopped.
    monoCount = 0;
    monoVoice = nullptr;
    sustainDown = false;
    sustainedLow = sustainedHigh = 0;
}

void VoiceAllocator::handleMidi (const juce::MidiMessage& message, int midiLane, const Song* song,
                                 const BlockContext& context, const EngineParams& params)
{
    if (message.isNoteOn())
    {
        const int note = message.getNoteNumber();
        // A key struck again is down again, so its pedal mark has to go, or lifting the pedal
        // would release a held note.
        setSustained (note, false);
        const float velocity = std::max (static_cast<float> (message.getVelocity()) / 127.0f, 0.05f);

        if (midiLane < 0)
            noteOnPatch (note, velocity, context, params);
        else
            noteOnLane (song, midiLane, note, velocity, keyboardNoteId, context, params);

        return;
    }

    if (message.isNoteOff())   // also a note-on with velocity 0
    {
        const int note = message.getNoteNumber();

        if (sustainDown)
            setSustained (note, true);
        else
            noteOffFromKeyboard (note, midiLane, song, context, params);

        return;
    }

    if (message.isController() && message.getControllerNumber() == 64)
    {
        if (message.getControllerValue() > 63)
        {
            sustainDown = true;
            return;
        }

        if (! sustainDown)
            return;

        sustainDown = false;

        for (int note = 0; note < 128; ++note)
            if (isSustained (note))
                noteOffFromKeyboard (note, midiLane, song, context, params);

        sustainedLow = sustainedHigh = 0;

        // Follows the deferred releases, because those noteOff calls can themselves set pedalHeld;
        // such strings are then damped within the same message.
        for (int i = 0; i < numVoices; ++i)
            if (voices[i].isHeldByPedal())
                voices[i].releasePedal();

        return;
    }

    if (message.isPitchWheel())
    {
        // The wheel's centre, 8192, gives 0; the lowest value, 0, gives -2 and the highest, 16383,
        // just under 2.
        pitchBend = static_cast<float> (message.getPitchWheelValue() - 8192) * 2.0f / 8192.0f;
        return;
    }

    if (message.isController() && message.getControllerNumber() == 1)
    {
        modWheel = static_cast<float> (message.getControllerValue()) / 127.0f;
        return;
    }

    // Both controllers, all notes off and all sound off, cut the voices at once without a release
    // tail.
    if (message.isController() && (message.getControllerNumber() == 123 || message.getControllerNumber() == 120))
        stopAllVoices();
}

} // namespace ravik
