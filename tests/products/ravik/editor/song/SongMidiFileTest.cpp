/*
 * Checks how a song becomes a standard MIDI file, mostly by writing the result to bytes, parsing
 * it back and looking at the events in ticks. Small builders make songs from lanes of notes given
 * as start, length, key and velocity, with times in seconds, and small readers pull notes, name
 * and tempo out of a parsed track. The tests cover track layout, channels, out-of-range note
 * values, repeated keys and tempo limits. The last test writes files and a JSON list of the notes
 * they must hold, for a reader outside this program.
 */
#include "SongMidiFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

using ravik::Song;
using ravik::SongLane;
using ravik::SongNote;

namespace
{

SongLane lane (const juce::String& name, std::vector<SongNote> notes = {})
{
    SongLane l;
    l.name = name;
    l.notes = std::move (notes);
    return l;
}

Song songOf (double tempo, std::vector<SongLane> lanes)
{
    Song s;
    s.tempo = tempo;
    s.lanes = std::move (lanes);
    return s;
}

/** The file as a reader sees it: written to bytes and parsed again. */
juce::MidiFile roundTrip (const juce::MidiFile& file)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (file.writeTo (out, 1));
    // The false argument makes the stream read the buffer of out in place instead of copying it,
    // so out must stay alive and unchanged until parsing ends.
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    juce::MidiFile read;
    int format = 0;
    // With true, JUCE pairs each note-on with its note-off and adds an off where one is missing,
    // so an off seen by a test may come from the reader.
    EXPECT_TRUE (read.readFrom (in, true, &format));
    EXPECT_EQ (format, 1);
    return read;
}

// One parsed note-on or note-off. The tick is the file's own time unit, because the timestamps are
// not converted to seconds after reading.
struct NoteEvent
{
    bool on;
    int channel, key, velocity;
    double tick;
};

std::vector<NoteEvent> notesOf (const juce::MidiMessageSequence& track)
{
    std::vector<NoteEvent> events;
    for (const auto* holder : track)
    {
        const auto& m = holder->message;
        // By MIDI convention a note-on with velocity 0 is a note-off, and JUCE reports it that
        // way, so a silent note written with velocity 0 would show up here with on set to false.
        if (m.isNoteOnOrOff())
            events.push_back ({ m.isNoteOn(), m.getChannel(), m.getNoteNumber(), m.getVelocity(), m.getTimeStamp() });
    }
    return events;
}

juce::String trackName (const juce::MidiMessageSequence& track)
{
    for (const auto* holder : track)
        if (holder->message.isTrackNameEvent())
            return holder->message.getTextFromTextMetaEvent();
    return {};
}

// Returns the first tempo event as whole microseconds per quarter note, or -1 if the track has
// none. The file stores an integer, JUCE hands it back as seconds, and rounding removes the
// floating-point error of that trip.
int tempoMicros (const juce::MidiMessageSequence& track)
{
    for (const auto* holder : track)
        if (holder->message.isTempoMetaEvent())
            return juce::roundToInt (holder->message.getTempoSecondsPerQuarterNote() * 1.0e6);
    return -1;
}

} // namespace

TEST (SongMidiFile, OneLaneAt120Bpm)
{
    // Exporting lane 1 alone gives a single track that carries the tempo, the name and the notes
    // together. At 120 BPM a quarter lasts 0.5 s, so the note from 0.5 s to 0.75 s runs from tick
    // 960 to tick 1440.
    const auto song = songOf (120.0, { lane ("A"), lane ("DRUM KIT", { { 0.5, 0.25, 38, 1.0f } }) });
    const auto file = roundTrip (ravik::makeSongMidiFile (song, 1));

    EXPECT_EQ (file.getTimeFormat(), 960);
    ASSERT_EQ (file.getNumTracks(), 1);
    const auto& track = *file.getTrack (0);
    EXPECT_TRUE (track.getEventPointer (0)->message.isTempoMetaEvent());
    EXPECT_EQ (tempoMicros (track), 500000);
    EXPECT_EQ (trackName (track), "DRUM KIT");

    const auto notes = notesOf (track);
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_TRUE (notes[0].on);
    EXPECT_EQ (notes[0].channel, 1); // one lane plays on channel 1, drums too
    EXPECT_EQ (notes[0].velocity, 127);
    EXPECT_DOUBLE_EQ (notes[0].tick, 960.0);
    EXPECT_FALSE (notes[1].on);
    EXPECT_DOUBLE_EQ (notes[1].tick, 1440.0);
}

TEST (SongMidiFile, EveryLaneGetsItsTrackAndChannel)
{
    auto song = songOf (90.0, { lane ("VOCALS", { { 0.0, 0.1, 60, 0.5f } }), lane ("DRUM KIT"), lane ("Bass"),
                                lane ("perc loop"), lane ("Keys") });
    // Index -1 exports the whole song: a tempo track without notes comes first, so lane i sits in
    // track i + 1 and five lanes give six tracks.
    const auto file = roundTrip (ravik::makeSongMidiFile (song, -1));

    ASSERT_EQ (file.getNumTracks(), 6);
    EXPECT_EQ (trackName (*file.getTrack (0)), "RAVIK TEMPO");
    // 60,000,000 / 90 is 666666.67, so the expected 666666 shows that the stored tempo is cut down
    // to a whole number, not rounded.
    EXPECT_EQ (tempoMicros (*file.getTrack (0)), 666666);
    EXPECT_TRUE (notesOf (*file.getTrack (0)).empty());
    const char* names[] = { "VOCALS", "DRUM KIT", "Bass", "perc loop", "Keys" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (trackName (*file.getTrack (i + 1)), names[i]);
    EXPECT_EQ (notesOf (*file.getTrack (1))[0].velocity, 64); // 63.5 goes to the even neighbour

    // DRUM KIT and perc loop both share channel 10, the General MIDI drum channel. The other lanes
    // count up from 1 without being held back by the drum lanes between them.
    EXPECT_EQ (ravik::songMidiLaneChannels (song), juce::Array<int> ({ 1, 10, 2, 10, 3 }));

    // A lane index outside the song exports every lane.
    EXPECT_EQ (ravik::makeSongMidiFile (song, 5).getNumTracks(), 6);

    // With 17 lanes that are not drums, indexes 0 to 8 take channels 1 to 9, index 9 skips to 11
    // and index 14 reaches 16. Lanes beyond that stay on 16, and none may land on the drum
    // channel.
    Song many;
    for (int i = 0; i < 17; ++i)
        many.lanes.push_back (lane ("LEAD " + juce::String (i)));
    const auto channels = ravik::songMidiLaneChannels (many);
    EXPECT_EQ (channels.getFirst(), 1);
    EXPECT_EQ (channels[9], 11);
    EXPECT_EQ (channels[10], 12);
    EXPECT_EQ (channels[14], 16);
    EXPECT_EQ (channels[16], 16);
    EXPECT_FALSE (channels.contains (10));
}

TEST (SongMidiFile, VelocitiesAndTimesEveryReaderTakesAsNotes)
{
    struct Case
    {
        float velocity;
        double start, length;
        int onVelocity;
        double onTick, offTick; // at 120 BPM: 1920 ticks per second
    };
    // Velocity is scaled by 127 and held within 1 to 127, so 0.8 gives 101.6 and then 102. The end
    // is worked out from the unclamped start: -0.5 s plus 1.0 s ends at 0.5 s, tick 960. A note
    // that would end at or before its start tick gets one tick, and a NaN start counts as 0.
    const Case cases[] = {
        { 0.0f, 1.0, 0.5, 1, 1920.0, 2880.0 },  // silent notes stay notes
        { -0.4f, 1.0, 0.5, 1, 1920.0, 2880.0 },
        { 2.0f, 1.0, 0.5, 127, 1920.0, 2880.0 },
        { 0.8f, -0.5, 1.0, 102, 0.0, 960.0 },   // before the song: starts at 0, keeps its end
        { 0.8f, -2.0, 1.0, 102, 0.0, 1.0 },
        { 0.8f, 1.0, -1.0, 102, 1920.0, 1921.0 }, // negative length: one tick, so the on comes first
        { 0.8f, 1.0, 0.0, 102, 1920.0, 1921.0 },
        { 0.8f, std::numeric_limits<double>::quiet_NaN(), 0.5, 102, 0.0, 960.0 },
    };

    for (const auto& c : cases)
    {
        const auto song = songOf (120.0, { lane ("L", { { c.start, c.length, 61, c.velocity } }) });
        const auto notes = notesOf (*roundTrip (ravik::makeSongMidiFile (song, 0)).getTrack (0));
        ASSERT_EQ (notes.size(), 2u);
        EXPECT_TRUE (notes[0].on) << c.velocity;
        EXPECT_EQ (notes[0].velocity, c.onVelocity) << c.velocity << " " << c.start;
        EXPECT_DOUBLE_EQ (notes[0].tick, c.onTick) << c.start;
        EXPECT_FALSE (notes[1].on);
        EXPECT_DOUBLE_EQ (notes[1].tick, c.offTick) << c.start << " " << c.length;
    }
}

TEST (SongMidiFile, OverlappingRepeatEndsTheSoundingNoteFirst)
{
    // The first note covers 0 to 1 s and the second 0.5 to 1.5 s on the same key. The repeat at
    // tick 960 must cut the first note there, and the second must last until 1.5 s, tick 2880.
    const auto song = songOf (120.0, { lane ("L", { { 0.0, 1.0, 60, 0.8f }, { 0.5, 1.0, 60, 0.8f } }) });
    const auto notes = notesOf (*roundTrip (ravik::makeSongMidiFile (song, 0)).getTrack (0));

    ASSERT_EQ (notes.size(), 4u);
    EXPECT_TRUE (notes[0].on);
    EXPECT_FALSE (notes[1].on);
    EXPECT_DOUBLE_EQ (notes[1].tick, 960.0);
    EXPECT_TRUE (notes[2].on);
    EXPECT_DOUBLE_EQ (notes[2].tick, 960.0);
    // The second note keeps its own end: no stray note-off of the first cuts it at 1 s.
    EXPECT_FALSE (notes[3].on);
    EXPECT_DOUBLE_EQ (notes[3].tick, 2880.0);

    // Two strikes of one key at one time are one note, as long as the longer.
    const auto twice = songOf (120.0, { lane ("L", { { 1.0, 0.25, 60, 0.8f }, { 1.0, 0.5, 60, 0.8f } }) });
    const auto merged = notesOf (*roundTrip (ravik::makeSongMidiFile (twice, 0)).getTrack (0));
    ASSERT_EQ (merged.size(), 2u);
    EXPECT_DOUBLE_EQ (merged[1].tick, 2880.0);
}

TEST (SongMidiFile, NoteTimesSurviveTheTempoEventAtAnyTempo)
{
    // A reader places a tick at tick x (microseconds per quarter) / 960; that must land on the
    // song's own time within one tick, whatever tempo the song stores.
    for (const double tempo : { 10.0, 20.0, 97.26, 120.0, 300.0, 5000.0, 0.0, -30.0,
                                std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
    {
        // The late note at 600 s gives any mismatch between the stored whole-number tempo and the
        // tempo used to place ticks the most room to grow.
        const auto song = songOf (tempo, { lane ("L", { { 0.0, 0.1, 50, 0.7f }, { 1.234, 0.5, 52, 0.7f },
                                                        { 61.7, 2.0, 55, 0.7f }, { 600.0, 1.0, 57, 0.7f } }) });
        const auto file = roundTrip (ravik::makeSongMidiFile (song, -1));
        const double secondsPerTick = tempoMicros (*file.getTrack (0)) / 1.0e6 / 960.0;
        const auto notes = notesOf (*file.getTrack (1));
        ASSERT_EQ (notes.size(), 8u) << tempo;

        // The four notes don't overlap, so their events alternate and note i has its on at 2 * i
        // and its off at 2 * i + 1.
        for (size_t i = 0; i < song.lanes[0].notes.size(); ++i)
        {
            const auto& n = song.lanes[0].notes[i];
            EXPECT_NEAR (notes[2 * i].tick * secondsPerTick, n.start, secondsPerTick) << tempo;
            EXPECT_NEAR (notes[2 * i + 1].tick * secondsPerTick, n.start + n.length, secondsPerTick) << tempo;
        }
    }

    // Tempos are held between 20 and 1000 BPM, and NaN falls back to 120. Values inside the range
    // pass through unchanged.
    EXPECT_EQ (ravik::songMidiTempo (10.0), 20.0);
    EXPECT_EQ (ravik::songMidiTempo (97.26), 97.26);
    EXPECT_EQ (ravik::songMidiTempo (5000.0), 1000.0);
    EXPECT_EQ (ravik::songMidiTempo (std::nan ("")), 120.0);
}

/** Writes files and the events they must hold for the python3-mido check (run by CTest with
    QRL_MIDO_DIR set; skipped otherwise). */
TEST (SongMidiFile, ReferenceFilesForAnIndependentReader)
{
    const char* dir = std::getenv ("QRL_MIDO_DIR");
    if (dir == nullptr || *dir == 0)
        GTEST_SKIP() << "QRL_MIDO_DIR not set";

    const juce::File folder (juce::String::fromUTF8 (dir));
    folder.createDirectory();
    juce::Array<juce::var> list;

    int index = 0;
    for (const double tempo : { 10.0, 20.0, 97.26, 120.0, 300.0 })
    {
        auto song = songOf (tempo, { lane ("VOCALS", { { 0.0, 0.5, 60, 0.0f }, { 0.25, 0.5, 60, 1.0f }, { 3.3, 0.2, 67, 0.4f } }),
                                     lane ("DRUMS", { { -0.1, 0.1, 36, 0.9f }, { 1.5, 0.05, 38, 0.6f } }),
                                     lane ("Bass", { { 2.0, 1.5, 40, 0.5f } }) });
        // Each tempo is written twice, with all lanes and with lane 2 alone, so even case numbers
        // hold the whole song and odd ones just the Bass lane.
        for (const int k : { -1, 2 })
        {
            const auto file = folder.getChildFile ("case-" + juce::String (index++) + ".mid");
            // A FileOutputStream on an existing file appends to it, so a file left by an earlier
            // run has to go first.
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (ravik::makeSongMidiFile (song, k).writeTo (out, 1));

            juce::DynamicObject::Ptr entry = new juce::DynamicObject();
            entry->setProperty ("file", file.getFileName());
            // The list holds the tempo after limiting, so the 10 BPM song is listed as 20.
            entry->setProperty ("tempo", ravik::songMidiTempo (tempo));
            juce::Array<juce::var> tracks;
            if (k < 0)
            {
                juce::DynamicObject::Ptr tempoTrack = new juce::DynamicObject();
                tempoTrack->setProperty ("name", "RAVIK TEMPO");
                tempoTrack->setProperty ("notes", juce::Array<juce::var>());
                tracks.add (tempoTrack.get());
            }
            const auto channels = ravik::songMidiLaneChannels (song);
            for (int i = 0; i < (int) song.lanes.size(); ++i)
            {
                if (k >= 0 && i != k)
                    continue;
                juce::DynamicObject::Ptr track = new juce::DynamicObject();
                track->setProperty ("name", song.lanes[(size_t) i].name);
                juce::Array<juce::var> notes;
                const auto& laneNotes = song.lanes[(size_t) i].notes;
                for (const auto& n : laneNotes)
                {
                    // A later strike of the key ends the note early.
                    const double start = juce::jmax (0.0, n.start);
                    double end = juce::jmax (start, n.start + n.length);
                    // Comparing with the shrinking end leaves the earliest later strike, whatever
                    // the order of the notes. The first VOCALS note would end at 0.5 s, but the
                    // same key returns at 0.25 s, so it ends there.
                    for (const auto& later : laneNotes)
                        if (later.note == n.note && later.start > n.start && later.start < end)
                            end = later.start;
                    // A lane exported alone plays on channel 1, so its channel from the whole-song
                    // table applies just when k is negative.
                    notes.add (juce::Array<juce::var> { k < 0 ? channels[i] : 1, n.note, start, end });
                }
                track->setProperty ("notes", notes);
                tracks.add (track.get());
            }
            entry->setProperty ("tracks", tracks);
            list.add (entry.get());
        }
    }
    ASSERT_TRUE (folder.getChildFile ("expected.json").replaceWithText (juce::JSON::toString (juce::var (list))));
}
