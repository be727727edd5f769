#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ravik
{

class SynthVoice;
class VoiceAllocator;
struct BlockContext;
struct EngineParams;
struct Song;

/** A note event of the song for the current block. */
struct SongEvent
{
    int32_t offset = 0;     // sample in the block
    int32_t lane = -1;
    int32_t note = 0;
    int32_t noteId = 0;
    float velocity = 0.0f;  // 0 to 1
    bool isOn = false;
};

/** The song transport and lane mix that the message thread drives and the sequencer follows, all
    atomics: written by the editor (play, loop, seek, follow, mute, solo) and by the processor
    (the host's transport), read by the sequencer at the start of every block. */
struct SongTransport
{
    std::atomic<bool> play { false };
    std::atomic<bool> loop { true };
    std::atomic<double> seekRequest { -1.0 };      // seconds; negative: none
    std::atomic<double> playPosition { 0.0 };      // seconds at the end of the last block
    std::atomic<bool> followHost { false };
    std::atomic<bool> hostPlaying { false };
    std::atomic<double> hostTimeSeconds { 0.0 };
    std::atomic<double> hostPpq { -1.0 };          // negative: the host gives none
    std::atomic<uint64_t> muteMask { 0 };
    std::atomic<uint64_t> soloMask { 0 };
};

/** A song note that has started and not yet ended. */
struct HeldNote
{
    int32_t lane = -1;
    int32_t note = 0;
    int32_t noteId = 0;
    double endTime = 0.0;   // seconds
};

/** The song sequencer of the engine: turns the published song's lanes into note events at exact
    sample offsets of the block, follows the transport (play, seek, loop, host position), applies
    mute and solo, and chases notes that are already sounding after a jump.

    It owns the sequencer's state (position, lane cursors, held notes, the block's events); the
    transport it follows is the engine's. Audio thread only, apart from construction;
    nothing here allocates or locks. What a new song or a jump costs depends on the number of
    lanes and of notes sounding, not on the song's length: the song's end and the notes under
    way come from the index built when the song was published.

    A song note always sounds for at least one sample: a note that starts and ends inside one
    block is released inside that block, after its own start, and one that cannot be (it starts
    on the block's last sample, or the event list is full) is released at the start of the next
    block. */
class SongPlayer
{
public:
    static constexpr int maxEvents = 2048;
    static constexpr int maxHeldNotes = 1024;
    static constexpr int maxLanes = 64;

    /** voices[0 .. numVoices) and the allocator must outlive the player. */
    SongPlayer (VoiceAllocator& allocator, SynthVoice* voices, int numVoices) noexcept;

    /** Forgets every note and goes back to the start; the next block sees the song as new. */
    void reset() noexcept;

    /** Fills the event list for a block of numSamples of the published song (version counts the
        publications) and sorts it by offset, note-offs before note-ons at equal offsets. Follows
        and updates the transport: a seek request is taken, the play position written, and play
        switched off where a song that does not loop ends. */
    void scheduleBlock (SongTransport& transport, const Song* song, int64_t version, double renderRate,
                        int numSamples, const BlockContext& context, const EngineParams& params) noexcept;

    /** Moves the stem clock on by one block once its stems are mixed. */
    void advanceStemClock (double seconds) noexcept { stemClock += seconds; }

    // What the last block left -------------------------------------------------------------------
    int eventCount() const noexcept { return numEvents; }
    const SongEvent& event (int index) const noexcept { return events[(std::size_t) index]; }
    int heldCount() const noexcept { return numHeld; }
    const HeldNote& held (int index) const noexcept { return heldNotes[(std::size_t) index]; }
    double position() const noexcept { return songPos; }
    double stemPosition() const noexcept { return stemClock; }
    bool isRunning() const noexcept { return running; }
    uint32_t lastNoteSerial() const noexcept { return noteSerial; }

    /** Adds the stem, read from clockSeconds at its own rate with linear interpolation, times gain,
        to every sample of the two-channel mix (a mono stem to both). Stops where the stem ends;
        a gain at or below 0.001 adds nothing. */
    static void mixStem (juce::AudioBuffer<float>& mix, const juce::AudioBuffer<float>& stem, double stemRate,
                         double renderRate, double clockSeconds, float gain) noexcept;

    /** Lanes 64 and up never sound; a mute bit silences its lane; any solo bit silences every lane
        whose own bit is clear. */
    static bool isSilenced (int lane, uint64_t muteMask, uint64_t soloMask) noexcept;

private:
    int sampleOffset (double time, int numSamples) const noexcept;
    void releaseHeldNotes (const BlockContext& context, const EngineParams& params) noexcept;
    void releaseNow (const HeldNote& note, const BlockContext& context, const EngineParams& params) noexcept;
    bool addEvent (int offset, int lane, int note, int noteId, float velocity, bool isOn) noexcept;
    void addHeld (int lane, int note, int noteId, double endTime) noexcept;
    void dropHeld (int index) noexcept;
    void seatLaneCursors (const Song* song, double position) noexcept;
    void jumpTo (const Song* song, double position, const BlockContext& context, const EngineParams& params) noexcept;

    void applyMaskChange (const BlockContext& context, const EngineParams& params) noexcept;
    void chaseSoundingNotes (const Song& song) noexcept;
    void scheduleNoteOffs (int numSamples, double blockEnd, bool heldStartedThisBlock,
                           const BlockContext& context, const EngineParams& params) noexcept;
    void scheduleNoteOns (const Song& song, int numSamples, double blockEnd) noexcept;
    void endOfSong (int numSamples, const BlockContext& context, const EngineParams& params) noexcept;
    void sortEvents() noexcept;

    VoiceAllocator& allocator;
    SynthVoice* const voices;
    const int numVoices;

    double sampleRate = 48000.0;
    double songPos = 0.0;
    double stemClock = 0.0;
    bool running = false;
    std::array<SongEvent, maxEvents> events {};
    int32_t numEvents = 0;
    std::array<HeldNote, maxHeldNotes> heldNotes {};
    int32_t numHeld = 0;
    std::array<uint64_t, maxLanes> laneCursor {};
    int64_t lastSongVersion = -1;
    uint32_t noteSerial = 0;
    uint64_t muteMask = 0, soloMask = 0;
    uint64_t lastMuteMask = 0, lastSoloMask = 0;
    double songEndTime = 4.0;                      // end of the song of lastSongVersion, in seconds
    uint64_t instrumentLanes = 0;                  // its lanes (bit n) that play their own instrument
};

} // namespace ravik
