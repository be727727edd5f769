#pragma once

#include "LaneInstrument.h"
#include "ReadOnlyAudioView.h"
#include "SongIndex.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace ravik
{

struct SongNote
{
    double start = 0.0;    // seconds from the song start
    double length = 0.0;   // seconds
    int32_t note = 0;      // MIDI note number
    float velocity = 0.0f; // 0..1
};

struct SongLane
{
    static constexpr int maxNotes = 200000;

    juce::String name { "LANE" };
    std::vector<SongNote> notes;                  // ascending start in every published song
    uint32_t colour = 0xff20e6ff;                 // ARGB
    std::shared_ptr<LaneInstrument> instrument;   // null: the lane plays the synth patch

    /** Puts the notes in ascending start order, keeping the order of notes that start together.
        Playback finds notes by binary search over their starts and needs this order. */
    void sortNotesByStart();
};

/** Lanes of notes over two stem recordings. Immutable once published; an edit makes a new song. */
struct Song
{
    static constexpr int maxLanes = 64;
    static constexpr int maxStemChannels = 2;
    static constexpr int maxStemSamples = 345600000; // two hours at 48 kHz

    /** Tag of the lane-instrument section: "LAN2" for version 2 instruments (written), "LANI" for
        version 1 (read only). */
    static constexpr int32_t instrumentTagV2 = 0x4C414E32;
    static constexpr int32_t instrumentTagV1 = 0x4C414E49;

    std::vector<SongLane> lanes;
    double tempo = 120.0;               // beats per minute
    juce::AudioBuffer<float> mixMinus;  // song audio with the captured stems taken out
    juce::AudioBuffer<float> fullMix;   // song audio as loaded
    double sampleRate = 48000.0;        // of both stems

    /** Set by shareFullMix: the audio fullMix reads in place, kept alive with the song and its
        copies (a copied song's fullMix reads it in place too). */
    std::shared_ptr<const juce::AudioBuffer<float>> sharedFullMix;

    /** fullMix becomes a read-only view of `audio` (see readOnlyView) instead of a copy of it: a
        capture hands its loaded song over without a second copy of six minutes of audio. */
    void shareFullMix (std::shared_ptr<const juce::AudioBuffer<float>> audio)
    {
        sharedFullMix = std::move (audio);
        fullMix = sharedFullMix != nullptr ? readOnlyView (*sharedFullMix) : juce::AudioBuffer<float>();
    }

    /** Built by the engine when the song is first published (message thread); a copy of a song
        starts without one. */
    SongIndex index;

    /** Sorts every lane's notes by start (see SongLane::sortNotesByStart). */
    void sortNotesByStart();

    /** Song stream with version 2 lane instruments. */
    static void write (juce::OutputStream& out, const Song& song);

    /** A new song read from a song stream, or null when the stream is bad. A stream that ends
        right after the stems is a song without lane instruments. */
    static std::shared_ptr<Song> read (juce::InputStream& in);
};

} // namespace ravik

#include "SongIndex.inl"
