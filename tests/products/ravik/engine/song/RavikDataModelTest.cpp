#include "LaneInstrument.h"
#include "SampleSet.h"
#include "Song.h"

#include <gtest/gtest.h>

using namespace ravik;

namespace
{
TEST (RavikDataModel, NewObjectsHoldTheirDefaults)
{
    const auto song = std::make_shared<Song>();
    EXPECT_EQ (song->tempo, 120.0);
    EXPECT_EQ (song->sampleRate, 48000.0);
    EXPECT_TRUE (song->lanes.empty());
    EXPECT_EQ (song->mixMinus.getNumChannels(), 0);
    EXPECT_EQ (song->fullMix.getNumSamples(), 0);

    const SongLane lane;
    EXPECT_EQ (lane.name, "LANE");
    EXPECT_EQ (lane.colour, 0xff20e6ffu);
    EXPECT_EQ (lane.instrument, nullptr);

    std::vector<SongNote> notes (2);
    EXPECT_EQ (notes[1].start, 0.0);
    EXPECT_EQ (notes[1].note, 0);
    EXPECT_EQ (notes[1].velocity, 0.0f);

    const SampleZone zone;
    EXPECT_EQ (zone.sampleRate, 48000.0);
    EXPECT_EQ (zone.rootNote, 60);
    EXPECT_EQ (zone.gain, 1.0f);
    EXPECT_TRUE (SampleSet().zones.empty());
}

// A lane instrument's own defaults, which differ from the parameters of the same ids.
TEST (RavikDataModel, LaneInstrumentDefaults)
{
    const LaneInstrument li;
    EXPECT_EQ (li.kind, LaneInstrument::wavetable);
    EXPECT_EQ (li.table, nullptr);
    EXPECT_EQ (li.sampleSet, nullptr);

    const std::pair<const char*, float> expected[] = {
        { "posScan", 2.0f }, { "env1A", 3.0f }, { "env1D", 600.0f }, { "env1S", 75.0f }, { "env1R", 250.0f },
        { "env2A", 5.0f }, { "env2D", 250.0f }, { "env2S", 0.0f }, { "env2R", 150.0f },
        { "cutoff", 20000.0f }, { "res", 0.0f }, { "fltDrive", 0.0f }, { "fltKey", 0.0f }, { "fltEnv", 0.0f },
        { "pkPos", 20.0f }, { "pkHard", 60.0f }, { "pkDamp", 35.0f }, { "pkMute", 0.0f },
        { "hmHard", 60.0f }, { "hmDetune", 30.0f }, { "hmInharm", 20.0f },
    };
    const float actual[] = { li.posScan, li.env1A, li.env1D, li.env1S, li.env1R, li.env2A, li.env2D, li.env2S, li.env2R,
                             li.cutoff, li.res, li.fltDrive, li.fltKey, li.fltEnv, li.pkPos, li.pkHard, li.pkDamp,
                             li.pkMute, li.hmHard, li.hmDetune, li.hmInharm };
    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_EQ (actual[i], expected[i].second) << expected[i].first;
    EXPECT_EQ (li.fltMode, 0);
    EXPECT_FALSE (li.hmUna);
}

// What the product relies on when a song is copied for an edit or a render: the copy's lanes and
// notes are its own, its lane instruments are the same immutable objects (so the publisher's
// keep-alive covers them), and the copy is not taken for an already indexed, published song.
TEST (RavikDataModel, ACopiedSongIsANewSongSharingOnlyItsInstruments)
{
    Song original;
    original.lanes.resize (1);
    original.lanes[0].notes.push_back ({ 0.0, 1.0, 60, 0.5f });
    original.lanes[0].instrument = std::make_shared<LaneInstrument>();
    original.index.build (original);

    Song copy = original;
    copy.lanes[0].notes.push_back ({ 1.0, 5.0, 62, 0.7f });
    copy.lanes[0].notes[0].note = 48;

    ASSERT_EQ (original.lanes[0].notes.size(), 1u);
    EXPECT_EQ (original.lanes[0].notes[0].note, 60);
    EXPECT_EQ (copy.lanes[0].instrument, original.lanes[0].instrument);

    EXPECT_TRUE (original.index.isBuilt());
    EXPECT_FALSE (copy.index.isBuilt());
    copy.index.build (copy);
    EXPECT_DOUBLE_EQ (copy.index.songEnd(), 6.0);
    EXPECT_DOUBLE_EQ (original.index.songEnd(), 4.0);
}
} // namespace
