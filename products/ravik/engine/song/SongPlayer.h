#pragma once

#include <cstdint>

namespace ravik
{

class SynthEngine;
struct BlockContext;
struct EngineParams;
struct Song;
struct SongLane;
struct HeldNote;

/** The song sequencer of the engine: turns the published song's lanes into note events at exact
    sample offsets of the block, follows the transport (play, seek, loop, host position), applies
    mute and solo, and chases notes that are already sounding after a jump.

    It keeps no state of its own: the sequencer fields live in the engine, and a player is made on
    the stack for one block. Audio thread only; nothing here allocates or locks.

    A song note always sounds for at least one sample: a note that starts and ends inside one
    block is released inside that block, after its own start, and one that cannot be (it starts
    on the block's last sample, or the event list is full) is released at the start of the next
    block. */
class SongPlayer
{
public:
    SongPlayer (SynthEngine& engine, const BlockContext& context, const EngineParams& params) noexcept;

    /** Fills the engine's event list for a block of numSamples and sorts it by offset, note-offs
        before note-ons at equal offsets. */
    void scheduleBlock (int numSamples) noexcept;

    /** Every held song note gets its note-off at once. */
    void releaseHeldNotes() noexcept;

    /** Lane cursors at the first note starting at or after position, for the published song. */
    static void seatLaneCursors (SynthEngine& engine, double position) noexcept;

    /** Lanes 64 and up never sound; a mute bit silences its lane; any solo bit silences every lane
        whose own bit is clear. */
    static bool isSilenced (int lane, uint64_t muteMask, uint64_t soloMask) noexcept;

    /** Where the song ends: the latest of 4 seconds, the end of the mixMinus stem and the end of
        every note of every lane. */
    static double songEnd (const Song& song) noexcept;

    /** Bit n set: lane n (below 64) plays its own instrument. */
    static uint64_t instrumentLanesOf (const Song& song) noexcept;

    /** Index of the lane's first note whose start is at or after position. */
    static uint64_t firstNoteAtOrAfter (const SongLane& lane, double position) noexcept;

private:
    int sampleOffset (double time, int numSamples) const noexcept;
    void releaseNow (const HeldNote& note) noexcept;
    bool addEvent (int offset, int lane, int note, int noteId, float velocity, bool isOn) noexcept;
    void addHeld (int lane, int note, int noteId, double endTime) noexcept;
    void dropHeld (int index) noexcept;
    void jumpTo (double position) noexcept;

    void applyMaskChange() noexcept;
    void chaseSoundingNotes (const Song& song) noexcept;
    void scheduleNoteOffs (int numSamples, double blockEnd, bool heldStartedThisBlock) noexcept;
    void scheduleNoteOns (const Song& song, int numSamples, double blockEnd) noexcept;
    void endOfSong (int numSamples) noexcept;
    void sortEvents() noexcept;

    SynthEngine& engine;
    const BlockContext& context;
    const EngineParams& params;
    uint64_t muteMask = 0, soloMask = 0;
};

} // namespace ravik
