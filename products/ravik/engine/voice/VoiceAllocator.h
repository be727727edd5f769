#pragma once

#include "BlockContext.h"
#include "SynthVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace ravik
{

struct EngineParams;
struct Song;

/** The note layer of the engine: picks the voice for each note (stealing when all are busy),
    keeps the held-note stack for MONO and LEGATO, sends each note either to the patch or to the
    instrument of its song lane, and interprets MIDI: notes, the sustain pedal, pitch bend and
    the mod wheel. Audio thread only; it owns no voices. */
class VoiceAllocator
{
public:
    enum VoiceMode : int { poly = 0, mono = 1, legato = 2 };

    static constexpr int stackSize = 16;

    /** The id of notes the MIDI keyboard plays on a lane's instrument. Song notes carry their
        sequencer serial (from 1 up), patch notes 0; a note-off with id 0 matches any id. */
    static constexpr int keyboardNoteId = 0x6B620001;

    int32_t monoStack[stackSize] = {};   // held MONO / LEGATO notes, oldest first
    int32_t monoCount = 0;
    SynthVoice* monoVoice = nullptr;
    bool sustainDown = false;
    uint64_t sustainedLow = 0;           // notes 0 to 63 released while the pedal was down
    uint64_t sustainedHigh = 0;          // notes 64 to 127
    float pitchBend = 0.0f;              // semitones, -2 to 2
    float modWheel = 0.0f;               // 0 to 1

    /** voices must outlive the allocator; lastNoteHz receives the frequency of every started note. */
    VoiceAllocator (SynthVoice* voices, int numVoices, std::atomic<float>& lastNoteHz) noexcept;

    /** Clears the note state except the modulation wheel. */
    void reset() noexcept;

    /** The first idle voice; else the released voice with the greatest age; else the voice with
        the greatest age (lower index on equal ages). Null only when there are no voices. */
    SynthVoice* findFreeVoice() noexcept;

    void noteOnPatch (int note, float velocity, const BlockContext& context, const EngineParams& params);
    void noteOffPatch (int note, const BlockContext& context, const EngineParams& params);

    /** A note that belongs to a lane (from the song, or from MIDI routed to that lane). If the
        song has the lane and the lane has an instrument, that instrument plays it, always
        polyphonically; any other case falls back to the patch. */
    void noteOnLane (const Song* song, int lane, int note, float velocity, int noteId,
                     const BlockContext& context, const EngineParams& params);
    void noteOffLane (const Song* song, int lane, int note, int noteId,
                      const BlockContext& context, const EngineParams& params);

    /** One MIDI message. midiLane < 0: the keyboard plays the patch; else that lane's instrument. */
    void handleMidi (const juce::MidiMessage& message, int midiLane, const Song* song,
                     const BlockContext& context, const EngineParams& params);

    /** Every voice silent at once, no tails (controllers 120 and 123). */
    void stopAllVoices() noexcept;

    bool isSustained (int note) const noexcept;

private:
    static int modeOf (const EngineParams& params) noexcept;
    static bool laneHasInstrument (const Song* song, int lane) noexcept;

    void noteOffFromKeyboard (int note, int midiLane, const Song* song, const BlockContext& context,
                              const EngineParams& params);
    void setSustained (int note, bool held) noexcept;
    void publishNoteHz (int note) noexcept;

    SynthVoice* voices;
    int numVoices;
    std::atomic<float>& lastNoteHz;
};

} // namespace ravik
