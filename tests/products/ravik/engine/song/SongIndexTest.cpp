#include "Song.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using ravik::Song;
using ravik::SongIndex;
using ravik::SongNote;

namespace
{
/** Every note below `before` that ends after position, by a plain scan. */
std::vector<uint64_t> soundingByScan (const std::vector<SongNote>& notes, uint64_t before, double position)
{
    std::vector<uint64_t> found;
    for (uint64_t i = 0; i < std::min<uint64_t> (before, notes.size()); ++i)
        if (notes[(size_t) i].start + notes[(size_t) i].length > position)
            found.push_back (i);
    return found;
}

std::vector<uint64_t> soundingByIndex (const Song& song, int lane, uint64_t before, double position)
{
    std::vector<uint64_t> found;
    song.index.forEachNoteSoundingAt (song.lanes[(size_t) lane].notes, lane, before, position,
                                      [&] (uint64_t i, const SongNote&) { found.push_back (i); return true; });
    return found;
}
} // namespace

// The tree must find exactly what a scan finds, in the same order, for songs of short notes with
// a few long ones among them, lane sizes around the leaf size, ends that a float cannot hold
// exactly, and positions on and between note boundaries.
TEST (SongIndex, FindsExactlyTheNotesAScanFinds)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    for (const int count : { 0, 1, 15, 16, 17, 33, 200, 1000 })
    {
        Song song;
        song.lanes.resize (2);
        auto& notes = song.lanes[1].notes;

        double t = 0.0;
        for (int i = 0; i < count; ++i)
        {
            t += unit (random) * 0.3;
            const double length = unit (random) < 0.05 ? 5.0 + unit (random) * 50.0 : unit (random) * 0.5;
            notes.push_back ({ t + 1.0e-9, length, 60, 0.5f });
        }

        song.index.build (song);
        ASSERT_TRUE (song.index.isBuilt());

        for (int trial = 0; trial < 300; ++trial)
        {
            const double position = trial % 5 == 0 && count > 0
                                        ? notes[(size_t) (random() % (unsigned) count)].start + notes[0].length
                                        : unit (random) * (t + 60.0);
            const auto before = (uint64_t) (random() % (unsigned) (count + 2));

            ASSERT_EQ (soundingByIndex (song, 1, before, position), soundingByScan (notes, before, position))
                << "count " << count << " position " << position << " before " << before;
        }

        EXPECT_TRUE (soundingByIndex (song, 0, 10, 0.0).empty());
        EXPECT_TRUE (soundingByIndex (song, 5, 10, 0.0).empty());   // no such lane
    }
}

TEST (SongIndex, StopsWhenTheVisitorSaysSo)
{
    Song song;
    song.lanes.resize (1);
    song.lanes[0].notes.assign (100, SongNote { 0.0, 10.0, 60, 0.5f });
    song.index.build (song);

    int visited = 0;
    song.index.forEachNoteSoundingAt (song.lanes[0].notes, 0, 100, 1.0,
                                      [&] (uint64_t, const SongNote&) { return ++visited < 40; });
    EXPECT_EQ (visited, 40);
}

TEST (SongIndex, EndAndInstrumentLanes)
{
    Song song;
    song.lanes.resize (3);
    song.lanes[0].notes = { { 1.0, 2.0, 60, 0.5f }, { 2.0, 7.5, 61, 0.5f }, { 3.0, 0.5, 62, 0.5f } };
    song.lanes[2].instrument = std::make_shared<ravik::LaneInstrument>();
    song.index.build (song);

    EXPECT_DOUBLE_EQ (song.index.songEnd(), 9.5);
    EXPECT_EQ (song.index.instrumentLanes(), 0b100u);

    // A copy may be edited before it is published, so it is not indexed.
    const Song copy = song;
    EXPECT_FALSE (copy.index.isBuilt());
    EXPECT_TRUE (song.index.isBuilt());
}
