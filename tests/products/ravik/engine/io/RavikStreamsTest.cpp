/*
 * Checks the binary stream format of songs, sample sets, wavetables and audio buffers by sending
 * them through their writers and readers. Helpers build repeatable objects, turn them into a
 * memory block and read them back. The tests then compare bytes or values, or they spoil the
 * object or its bytes first and expect the reader to refuse. The limit tests build a new object
 * for each case, so a change cannot leak into the next one.
 */
#include "LaneInstrument.h"
#include "RavikStreams.h"
#include "SampleSet.h"
#include "Song.h"
#include "Wavetable.h"
#include "WavetableTestSupport.h"
#include "UnknownLengthStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <algorithm>
#include <limits>

using namespace ravik;

using ravik_test::UnknownLengthStream;

namespace
{
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

template <typename Write>
juce::MemoryBlock bytesOf (Write&& write)
{
    juce::MemoryOutputStream out;
    write (out);
    return out.getMemoryBlock();
}

juce::MemoryBlock songBytes (const Song& s) { return bytesOf ([&] (auto& out) { Song::write (out, s); }); }
juce::MemoryBlock setBytes (const SampleSet& s) { return bytesOf ([&] (auto& out) { SampleSet::write (out, s); }); }

// The false argument makes the stream refer to b instead of copying it, which is enough because b
// outlives the call. A null result means the bytes were refused.
std::shared_ptr<Song> readSong (const juce::MemoryBlock& b)
{
    juce::MemoryInputStream in (b, false);
    return Song::read (in);
}

std::shared_ptr<SampleSet> readSet (const juce::MemoryBlock& b)
{
    juce::MemoryInputStream in (b, false);
    return SampleSet::read (in);
}

// Channels are one radian apart in phase, so swapped channels give different data. Counting from i
// + 1 keeps the first sample off zero: with seed 0.5, channel 0 starts at sin (0.5), about 0.479.
void fill (juce::AudioBuffer<float>& b, int channels, int samples, float seed)
{
    b.setSize (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, std::sin (seed * (float) (i + 1) + (float) c));
}

std::shared_ptr<Wavetable> table (int frames, const char* utf8Name = "TABLE")
{
    std::vector<Wavetable::Frame> raw;
    for (int f = 0; f < frames; ++f)
        raw.push_back (test::harmonicFrame (1 + f % 5, 1.0f / (float) (1 + f % 3), 0.1f * (float) f));
    auto t = std::make_shared<Wavetable>();
    t->build (raw);
    t->name = juce::String::fromUTF8 (utf8Name);
    return t;
}

// Zones differ in each value, so data read into the wrong zone is noticed: zone 1 is stereo with
// 113 samples at 44101 Hz, root note 37 and gain 0.5. The limit tests index zones[1], so the
// default needs two zones.
std::shared_ptr<SampleSet> sampleSet (int zones = 2)
{
    auto set = std::make_shared<SampleSet>();
    set->name = juce::String::fromUTF8 ("DRUMS \xe2\x80\x93 kit");
    for (int z = 0; z < zones; ++z)
    {
        SampleZone zone;
        fill (zone.audio, 1 + z % 2, 100 + 13 * z, 0.01f * (float) (z + 1));
        zone.sampleRate = 44100.0 + z;
        zone.rootNote = 36 + z;
        zone.gain = 0.25f * (float) (z + 1);
        set->zones.push_back (std::move (zone));
    }
    return set;
}

// The kind is the variant's remainder by 4, and odd variants set hmUna: variant 1 gives kind 1,
// posScan 2.5 and hmUna true. The table is left unset, so a test that needs one attaches it
// afterwards.
std::shared_ptr<LaneInstrument> instrument (int variant)
{
    auto li = std::make_shared<LaneInstrument>();
    li->kind = variant % 4;
    li->posScan = 1.5f + (float) variant;
    li->env1A = 1.0f; li->env1D = 800.0f; li->env1S = 100.0f; li->env1R = 150.0f;
    li->env2A = 7.0f; li->env2D = 90.0f; li->env2S = 33.0f; li->env2R = 410.0f;
    li->fltMode = 3; li->cutoff = 1234.5f; li->res = 12.0f; li->fltDrive = 5.0f; li->fltKey = 50.0f; li->fltEnv = -40.0f;
    li->pkPos = 11.0f; li->pkHard = 12.0f; li->pkDamp = 13.0f; li->pkMute = 14.0f;
    li->hmHard = 21.0f; li->hmDetune = 22.0f; li->hmInharm = 23.0f; li->hmUna = variant % 2 == 1;
    if (li->kind == LaneInstrument::sample)
        li->sampleSet = sampleSet();
    return li;
}

/** A song whose every field differs from its default; no lane instrument holds a table, so the
    song round-trips byte for byte (tables are rebuilt on reading). */
std::shared_ptr<Song> song (int lanes = 3)
{
    auto s = std::make_shared<Song>();
    s->tempo = 133.25;
    s->sampleRate = 44100.0;
    for (int l = 0; l < lanes; ++l)
    {
        SongLane lane;
        lane.name = "LANE " + juce::String (l);
        lane.colour = 0xff102030u + (uint32_t) l;
        // Starts rise within a lane (0.2, 0.7, 1.2, 1.7, 2.2 in lane 2). The byte-for-byte round
        // trip needs this, because the reader sorts notes by start and would otherwise hand them
        // back in another order.
        for (int n = 0; n < 5; ++n)
            lane.notes.push_back ({ 0.5 * n + 0.1 * l, 0.25 + 0.01 * n, 40 + n + l, 0.2f * (float) n });
        // Of the default three lanes, lane 0 has no instrument and lanes 1 and 2 have one, so both
        // states occur in the stream. Other tests depend on this when they use
        // lanes[1].instrument.
        if (l % 2 == 1 || l == 2)
            lane.instrument = instrument (l);
        s->lanes.push_back (std::move (lane));
    }
    fill (s->mixMinus, 2, 300, 0.02f);
    fill (s->fullMix, 1, 250, 0.03f);
    return s;
}

// Finds the start of the instrument section without parsing. With its instruments removed, a song
// ends in a 4-byte tag and one flag byte per lane, so the size less those bytes is the length of
// all that precedes the section. For three lanes that is the size minus 7.
size_t instrumentSectionOffset (const Song& s)
{
    Song bare = s;
    for (auto& lane : bare.lanes)
        lane.instrument = nullptr;
    return songBytes (bare).getSize() - 4 - bare.lanes.size();
}

//==============================================================================
TEST (RavikStreams, WritersAndReadersRoundTripByteForByte)
{
    struct Case { const char* what; juce::MemoryBlock bytes; std::function<juce::MemoryBlock (const juce::MemoryBlock&)> reWrite; };
    juce::AudioBuffer<float> stem;
    fill (stem, 2, 1000, 0.5f);

    // Comparing the first bytes with the rewritten ones covers each stored field without naming
    // it. A field that neither writer nor reader handled would not show, so the next test looks at
    // values.
    const Case cases[] = {
        { "sample set", setBytes (*sampleSet (3)), [] (const juce::MemoryBlock& b) { return setBytes (*readSet (b)); } },
        { "song", songBytes (*song()), [] (const juce::MemoryBlock& b) { return songBytes (*readSong (b)); } },
        { "song of empty lanes", songBytes (*song (0)), [] (const juce::MemoryBlock& b) { return songBytes (*readSong (b)); } },
        { "audio buffer", bytesOf ([&] (auto& out) { writeAudioBuffer (out, stem); }), [] (const juce::MemoryBlock& b)
          {
              juce::AudioBuffer<float> read;
              juce::MemoryInputStream in (b, false);
              EXPECT_TRUE (readAudioBuffer (in, read));
              return bytesOf ([&] (auto& out) { writeAudioBuffer (out, read); });
          } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.reWrite (c.bytes), c.bytes) << c.what;
}

TEST (RavikStreams, ReadSongHoldsEveryFieldAndInstrument)
{
    const auto original = song();
    const auto read = readSong (songBytes (*original));
    ASSERT_NE (read, nullptr);
    ASSERT_EQ (read->lanes.size(), original->lanes.size());
    EXPECT_EQ (read->tempo, 133.25);
    EXPECT_EQ (read->sampleRate, 44100.0);
    EXPECT_EQ (read->lanes[1].name, "LANE 1");
    EXPECT_EQ (read->lanes[2].colour, 0xff102032u);
    // Exact equality holds because multiplying 0.2f by 4 changes only the exponent, which gives
    // precisely 0.8f.
    EXPECT_EQ (read->lanes[2].notes[4].velocity, 0.8f);
    EXPECT_EQ (read->lanes[0].instrument, nullptr);
    ASSERT_NE (read->lanes[1].instrument, nullptr);
    EXPECT_TRUE (read->lanes[1].instrument->hmUna);
    EXPECT_EQ (read->lanes[1].instrument->env2R, 410.0f);
    EXPECT_EQ (read->lanes[1].instrument->fltEnv, -40.0f);
    EXPECT_EQ (read->mixMinus.getSample (1, 299), original->mixMinus.getSample (1, 299));
}

// Tables are stored as level 0 and rebuilt on reading: equal up to float rounding.
TEST (RavikStreams, WavetableRoundTripRebuildsTheSameTable)
{
    const auto original = table (5, "Vowel \xc3\xa9");
    const auto bytes = bytesOf ([&] (auto& out) { original->write (out); });
    // The count takes 4 bytes, the name 8 (its last letter needs two), the terminating zero 1 and
    // the five frames 8192 each, 40973 in all. Levels above 0 would make the stream longer.
    EXPECT_EQ (bytes.getSize(), 4 + std::strlen ("Vowel \xc3\xa9") + 1 + 5 * 8192u);

    Wavetable read;
    juce::MemoryInputStream in (bytes, false);
    ASSERT_TRUE (read.read (in));
    EXPECT_EQ (read.name, original->name);
    ASSERT_EQ (read.numFrames, 5);
    ASSERT_EQ (read.data.size(), original->data.size());
    for (size_t i = 0; i < read.data.size(); ++i)
        ASSERT_NEAR (read.data[i], original->data[i], 1e-5f) << "index " << i;

    auto withTable = song (1);
    withTable->lanes[0].instrument = instrument (0);
    withTable->lanes[0].instrument->table = original;
    const auto readSongWithTable = readSong (songBytes (*withTable));
    ASSERT_NE (readSongWithTable, nullptr);
    ASSERT_NE (readSongWithTable->lanes[0].instrument->table, nullptr);
    EXPECT_EQ (readSongWithTable->lanes[0].instrument->table->numFrames, 5);
}

// The asset bundle stores a table, a set and a song back to back: each reader takes its own bytes.
TEST (RavikStreams, ReadersConsumeExactlyTheirOwnBytes)
{
    const auto bytes = bytesOf ([&] (auto& out)
    {
        table (2)->write (out);
        SampleSet::write (out, *sampleSet());
        Song::write (out, *song());
    });

    juce::MemoryInputStream in (bytes, false);
    Wavetable t;
    EXPECT_TRUE (t.read (in));
    EXPECT_NE (SampleSet::read (in), nullptr);
    const auto s = Song::read (in);
    ASSERT_NE (s, nullptr);
    EXPECT_NE (s->lanes[1].instrument, nullptr);
    // True only if the three readers together took every byte. Taking one too many or too few
    // would also shift the start of the next record.
    EXPECT_TRUE (in.isExhausted());
}

//==============================================================================
TEST (RavikStreams, WavetableFrameCountLimits)
{
    // At least one frame of data is written even for a count of 0 or -1, and 257 frames for 257.
    // The refusal is therefore due to the count and not to a stream that ran out.
    const auto streamWithFrames = [] (int frames)
    {
        return bytesOf ([&] (auto& out)
        {
            out.writeInt (frames);
            out.writeString ("N");
            const auto f = test::harmonicFrame (3);
            for (int i = 0; i < std::max (frames, 1); ++i)
                out.write (f.data(), sizeof (f));
        });
    };

    for (int frames : { 0, 257, -1 })
    {
        auto t = table (1, "KEPT");
        const auto before = t->data;
        // The block is a temporary that is gone after this statement, so the stream must keep its
        // own copy, hence true where readSong and readSet pass false.
        juce::MemoryInputStream in (streamWithFrames (frames), true);
        EXPECT_FALSE (t->read (in)) << frames;
        EXPECT_EQ (t->name, "KEPT");
        EXPECT_TRUE (t->data == before);
    }

    Wavetable big;
    juce::MemoryInputStream in (streamWithFrames (256), true);
    ASSERT_TRUE (big.read (in));
    EXPECT_EQ (big.numFrames, 256);
    EXPECT_EQ (big.data.size(), (size_t) 256 * Wavetable::frameStride);
    // Uses frame 255, the last one, to show that the levels are built right up to the limit: entry
    // 3 is at full strength in level 6 and has vanished by level 9.
    const auto top = test::harmonicAmplitudes (big.levelData (255, 9));
    EXPECT_LT (top[3], 1e-5f);
    EXPECT_GT (test::harmonicAmplitudes (big.levelData (255, 6))[3], 0.99f);
}

// Each case spoils or stretches a valid two-zone set. The limits are inclusive: 64 zones and
// 2,880,000 samples are read, one more of either is refused.
TEST (RavikStreams, SampleSetLimits)
{
    struct Case { const char* what; std::function<void (SampleSet&)> change; bool reads; };
    const Case cases[] = {
        { "one stereo zone of 2,880,000 samples", [] (SampleSet& s)
          {
              s.zones.resize (1);
              s.zones[0].audio.setSize (2, SampleZone::maxSamples);
              // setSize does not zero new memory by default, and the reader refuses NaN samples.
              // Without clear, leftover memory could make a readable case fail by chance.
              s.zones[0].audio.clear();
          }, true },
        { "64 zones", [] (SampleSet& s) { s.zones.resize (64); for (auto& z : s.zones) { z.audio.setSize (1, 4); z.audio.clear(); } }, true },
        { "65 zones", [] (SampleSet& s) { s.zones.resize (65); for (auto& z : s.zones) { z.audio.setSize (1, 4); z.audio.clear(); } }, false },
        { "no zones", [] (SampleSet& s) { s.zones.clear(); }, false },
        { "a zone of 3 channels", [] (SampleSet& s) { s.zones[0].audio.setSize (3, 10); s.zones[0].audio.clear(); }, false },
        { "a zone of no channels", [] (SampleSet& s) { s.zones[0].audio.setSize (0, 0); }, false },
        { "a zone of 2,880,001 samples", [] (SampleSet& s) { s.zones[0].audio.setSize (1, SampleZone::maxSamples + 1); s.zones[0].audio.clear(); }, false },
        { "sample rate 0", [] (SampleSet& s) { s.zones[1].sampleRate = 0.0; }, false },
        { "negative sample rate", [] (SampleSet& s) { s.zones[0].sampleRate = -48000.0; }, false },
        { "NaN sample rate", [] (SampleSet& s) { s.zones[0].sampleRate = nan; }, false },
        { "negative gain", [] (SampleSet& s) { s.zones[0].gain = -1.0f; }, false },
        { "infinite gain", [] (SampleSet& s) { s.zones[0].gain = inf; }, false },
        { "root note 128", [] (SampleSet& s) { s.zones[0].rootNote = 128; }, false },
        { "a NaN sample", [] (SampleSet& s) { s.zones[1].audio.setSample (0, 7, nan); }, false },
        { "silent zone of no samples", [] (SampleSet& s) { s.zones[0].audio.setSize (1, 0); }, true },
    };

    for (const auto& c : cases)
    {
        auto set = sampleSet();
        c.change (*set);
        const auto read = readSet (setBytes (*set));
        EXPECT_EQ (read != nullptr, c.reads) << c.what;
        if (read != nullptr)
        {
            EXPECT_EQ (read->zones.size(), set->zones.size()) << c.what;
        }
    }
}

// Out-of-range or non-finite values anywhere make the whole song unreadable.
TEST (RavikStreams, SongLimitsAndIllegalValues)
{
    struct Case { const char* what; std::function<void (Song&)> change; bool reads; };
    // The note limit counts per lane: with 200,000 notes in lane 0 and five each in lanes 1 and 2,
    // the song holds 200,010 and is still read.
    const Case cases[] = {
        { "64 lanes", [] (Song& s) { s.lanes.resize (64); }, true },
        { "65 lanes", [] (Song& s) { s.lanes.resize (65); }, false },
        { "200,000 notes", [] (Song& s) { s.lanes[0].notes.assign (200000, SongNote { 1.0, 0.5, 60, 1.0f }); }, true },
        { "200,001 notes", [] (Song& s) { s.lanes[0].notes.assign (200001, SongNote { 1.0, 0.5, 60, 1.0f }); }, false },
        { "notes out of start order", [] (Song& s) { std::reverse (s.lanes[2].notes.begin(), s.lanes[2].notes.end()); }, true },
        { "NaN tempo", [] (Song& s) { s.tempo = nan; }, false },
        { "negative tempo", [] (Song& s) { s.tempo = -120.0; }, false },
        { "tempo 0", [] (Song& s) { s.tempo = 0.0; }, false },
        { "sample rate 0", [] (Song& s) { s.sampleRate = 0.0; }, false },
        { "infinite sample rate", [] (Song& s) { s.sampleRate = inf; }, false },
        { "negative note start", [] (Song& s) { s.lanes[0].notes[1].start = -0.5; }, false },
        { "NaN note start", [] (Song& s) { s.lanes[0].notes[1].start = nan; }, false },
        { "negative note length", [] (Song& s) { s.lanes[2].notes[0].length = -0.01; }, false },
        { "velocity above 1", [] (Song& s) { s.lanes[1].notes[0].velocity = 1.5f; }, false },
        { "negative velocity", [] (Song& s) { s.lanes[1].notes[0].velocity = -0.1f; }, false },
        { "note 128", [] (Song& s) { s.lanes[1].notes[0].note = 128; }, false },
        { "note -1", [] (Song& s) { s.lanes[1].notes[0].note = -1; }, false },
        { "an infinite stem sample", [] (Song& s) { s.fullMix.setSample (0, 3, -inf); }, false },
        { "a three-channel stem", [] (Song& s) { s.mixMinus.setSize (3, 10); s.mixMinus.clear(); }, false },
        { "instrument kind 4", [] (Song& s) { s.lanes[1].instrument->kind = 4; }, false },
        { "instrument kind -1", [] (Song& s) { s.lanes[1].instrument->kind = -1; }, false },
        { "filter mode 5", [] (Song& s) { s.lanes[1].instrument->fltMode = 5; }, false },
        { "NaN cutoff", [] (Song& s) { s.lanes[1].instrument->cutoff = nan; }, false },
        { "infinite scan time", [] (Song& s) { s.lanes[2].instrument->posScan = inf; }, false },
        { "a zone gain of NaN inside an instrument", [] (Song& s)
          {
              auto li = std::make_shared<LaneInstrument> (*s.lanes[1].instrument);
              li->sampleSet = sampleSet();
              li->sampleSet->zones[0].gain = nan;
              s.lanes[1].instrument = li;
          }, false },
        { "an instrument with an empty sample set", [] (Song& s)
          {
              auto li = std::make_shared<LaneInstrument> (*s.lanes[1].instrument);
              // A set without zones is not the same as no set: an instrument whose pointer is null
              // is read, but a set that is present must meet the set's own limits.
              li->sampleSet = std::make_shared<SampleSet>();
              s.lanes[1].instrument = li;
          }, false },
        { "an instrument table with a NaN frame", [] (Song& s)
          {
              auto t = table (2);
              t->data[5] = nan;
              s.lanes[1].instrument->table = t;
          }, false },
        { "an instrument table too loud to transform", [] (Song& s)
          {
              auto t = table (1);
              // The value is finite, so a check of single samples lets it pass, but two of them
              // add up to 6.0e38, beyond the float maximum of about 3.4e38. The refusal has to
              // come from rebuilding the table.
              std::fill (t->data.begin(), t->data.end(), 3.0e38f);
              s.lanes[1].instrument->table = t;
          }, false },
    };

    for (const auto& c : cases)
    {
        auto s = song();
        c.change (*s);
        EXPECT_EQ (readSong (songBytes (*s)) != nullptr, c.reads) << c.what;
    }
}

// Any order is stored as given and read back in ascending start order, notes that start together
// in the order they were written, since playback looks notes up by their start.
TEST (RavikStreams, SongNotesReadBackSortedByStartKeepingTies)
{
    Song s;
    s.lanes.resize (1);
    s.lanes[0].notes = { { 1.0, 0.5, 60, 0.5f }, { 0.5, 0.5, 61, 0.5f }, { 1.0, 0.25, 62, 0.5f },
                         { 0.0, 2.0, 63, 0.5f }, { 0.5, 0.1, 64, 0.5f } };

    const auto read = readSong (songBytes (s));
    ASSERT_NE (read, nullptr);

    // Note numbers serve as labels: 63 starts at 0.0, 61 and 64 at 0.5, 60 and 62 at 1.0. In both
    // ties the later note is the shorter one, so a sort that fell back on length would give
    // another order.
    std::vector<int> order;
    for (const auto& n : read->lanes[0].notes)
        order.push_back (n.note);

    EXPECT_EQ (order, (std::vector<int> { 63, 61, 64, 60, 62 }));
}

TEST (RavikStreams, SongInstrumentSectionStartsWithTheVersionTwoTag)
{
    const auto s = song();
    const auto bytes = songBytes (*s);
    const auto* p = static_cast<const uint8_t*> (bytes.getData()) + instrumentSectionOffset (*s);
    // writeInt stores the low byte first, so these bytes are the integer 0x4C414E32. Literal bytes
    // are used so that a changed tag constant is noticed.
    EXPECT_EQ (p[0], 0x32);
    EXPECT_EQ (p[1], 0x4E);
    EXPECT_EQ (p[2], 0x41);
    EXPECT_EQ (p[3], 0x4C);
}

// Version 1 instruments: no second envelope and no filter, which keep their defaults.
TEST (RavikStreams, VersionOneInstrumentsKeepTheNewerFieldsAtTheirDefaults)
{
    auto s = song (1);
    s->lanes[0].instrument = nullptr;
    auto bytes = songBytes (*s);
    bytes.setSize (bytes.getSize() - 5); // drop the version 2 tag and the lane's flag

    juce::MemoryOutputStream out (bytes, true);
    out.writeInt (Song::instrumentTagV1);
    out.writeBool (true);
    out.writeInt (LaneInstrument::hammer);
    // The order is that of version 1. The checks below sample the 1st, 5th, 9th and 12th values
    // (posScan 4, env1R 300, pkMute 60, hmInharm 90), so a float dropped or added on reading
    // shifts at least one of them.
    for (float v : { 4.0f, 9.0f, 90.0f, 50.0f, 300.0f, 30.0f, 40.0f, 50.0f, 60.0f, 70.0f, 80.0f, 90.0f })
        out.writeFloat (v);
    out.writeByte (7); // any non-zero byte is true
    out.writeBool (false);
    out.writeBool (false);
    // The stream may grow its block beyond what was written and trims it on flush. This has to
    // happen before bytes is read, as out is still alive then.
    out.flush();

    const auto read = readSong (bytes);
    ASSERT_NE (read, nullptr);
    const auto& li = read->lanes[0].instrument;
    ASSERT_NE (li, nullptr);
    EXPECT_EQ (li->kind, LaneInstrument::hammer);
    EXPECT_EQ (li->posScan, 4.0f);
    EXPECT_EQ (li->env1R, 300.0f);
    EXPECT_EQ (li->pkMute, 60.0f);
    EXPECT_EQ (li->hmInharm, 90.0f);
    EXPECT_TRUE (li->hmUna);

    const LaneInstrument defaults;
    EXPECT_EQ (li->env2A, defaults.env2A);
    EXPECT_EQ (li->env2R, defaults.env2R);
    EXPECT_EQ (li->fltMode, defaults.fltMode);
    EXPECT_EQ (li->cutoff, defaults.cutoff);
    EXPECT_EQ (li->fltEnv, defaults.fltEnv);
}

// Each case keeps the front part of a valid song and may append other bytes. A stream that ends
// right after the stems, or goes on with an unknown tag, gives a song without instruments; a tag
// or instrument that breaks off refuses the whole song.
TEST (RavikStreams, WhatFollowsTheStemsDecidesTheInstruments)
{
    const auto s = song();
    const auto full = songBytes (*s);
    const auto offset = instrumentSectionOffset (*s);

    struct Case { const char* what; size_t keep; juce::MemoryBlock extra; bool reads; bool instruments; };
    // The stream below has its own scope because its destructor trims the block to the five bytes
    // written, before the cases copy it.
    juce::MemoryBlock unknownTag;
    { juce::MemoryOutputStream o (unknownTag, false); o.writeInt (0x12345678); o.writeByte (1); }

    // The cut instrument keeps the 4-byte tag, the flags of lanes 0 and 1 and 20 bytes of lane 1's
    // instrument. Lane 0 adds its flag alone, as it has no instrument.
    const Case cases[] = {
        { "the whole stream", full.getSize(), {}, true, true },
        { "nothing after the stems", offset, {}, true, false },
        { "an unknown section tag", offset, unknownTag, true, false },
        { "a tag cut short", offset + 2, {}, false, false },
        { "a lane flag missing", full.getSize() - 1, {}, false, false },
        { "an instrument cut short", offset + 4 + 1 + 1 + 20, {}, false, false },
        { "a note cut short", offset / 3, {}, false, false },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock bytes (full.getData(), c.keep);
        bytes.append (c.extra.getData(), c.extra.getSize());
        const auto read = readSong (bytes);
        ASSERT_EQ (read != nullptr, c.reads) << c.what;
        if (read == nullptr)
            continue;
        EXPECT_EQ (read->lanes.size(), s->lanes.size()) << c.what;
        EXPECT_EQ (read->lanes[1].instrument != nullptr, c.instruments) << c.what;
        EXPECT_EQ (read->lanes[2].notes.size(), 5u) << c.what;
    }
}

// A record without channels has no sample data after it, so nothing in the stream could contradict
// a claimed length, and the reader must refuse any length but 0. Negative numbers and lengths
// above Song::maxStemSamples are refused as well.
TEST (RavikStreams, StemWithoutChannelsMustHaveNoSamples)
{
    struct Case { int channels, samples; bool reads; };
    for (const auto& c : { Case { 0, 0, true }, Case { 0, 1000, false }, Case { 0, Song::maxStemSamples, false },
                           Case { -1, 0, false }, Case { 1, -5, false }, Case { 2, Song::maxStemSamples + 1, false } })
    {
        const auto bytes = bytesOf ([&] (auto& out) { out.writeInt (c.channels); out.writeInt (c.samples); });
        juce::AudioBuffer<float> buffer (1, 3);
        juce::MemoryInputStream in (bytes, false);
        EXPECT_EQ (readAudioBuffer (in, buffer), c.reads) << c.channels << " x " << c.samples;
        if (! c.reads)
        {
            EXPECT_EQ (buffer.getNumSamples(), 3) << "a refused record leaves the buffer alone";
        }
    }

    // A channel-less buffer that still claims a length is written so that it reads back.
    juce::AudioBuffer<float> odd (0, 500);
    // The reader refuses 0 channels with a length, as the cases above show, so the writer has to
    // store 0 in place of the 500.
    const auto written = bytesOf ([&] (auto& out) { writeAudioBuffer (out, odd); });
    juce::AudioBuffer<float> read (2, 2);
    juce::MemoryInputStream in (written, false);
    ASSERT_TRUE (readAudioBuffer (in, read));
    EXPECT_EQ (read.getNumChannels(), 0);
    EXPECT_EQ (read.getNumSamples(), 0);
}

// Streams that cannot say their length (compressed, piped) read alike, except that a song then
// stops after its stems, as it always has.
TEST (RavikStreams, StreamsOfUnknownLengthReadAlike)
{
    const auto t = table (3);
    const auto tableBytes = bytesOf ([&] (auto& out) { t->write (out); });
    UnknownLengthStream tableIn (tableBytes);
    Wavetable readTable;
    ASSERT_TRUE (readTable.read (tableIn));
    EXPECT_EQ (readTable.numFrames, 3);

    const auto setIn = setBytes (*sampleSet (3));
    UnknownLengthStream in (setIn);
    const auto set = SampleSet::read (in);
    ASSERT_NE (set, nullptr);
    EXPECT_EQ (setBytes (*set), setIn);

    const auto songData = songBytes (*song());
    UnknownLengthStream songIn (songData);
    const auto readS = Song::read (songIn);
    ASSERT_NE (readS, nullptr);
    EXPECT_EQ (readS->lanes[2].notes.size(), 5u);
    EXPECT_EQ (readS->fullMix.getNumSamples(), 250);
    // The bytes do hold an instrument for lane 1, but it stays unread because the stream gives -1
    // as its length.
    EXPECT_EQ (readS->lanes[1].instrument, nullptr);

    // With no length to consult, the reader cannot foresee the 3 missing bytes. It has to notice
    // that a read came up short.
    juce::MemoryBlock cut (setIn.getData(), setIn.getSize() - 3);
    UnknownLengthStream cutIn (cut);
    EXPECT_EQ (SampleSet::read (cutIn), nullptr);
}
} // namespace
