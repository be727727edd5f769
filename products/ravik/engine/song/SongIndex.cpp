/*
 * Condenses a song into its end time, a bit mask of lanes with their own instrument and one
 * heap-ordered tree of note ends per lane. Leaves refer to notes by index, so the sorting here has
 * to come before build(), and reordering notes afterwards leaves the trees describing the wrong
 * ones.
 */
#include "SongIndex.h"

#include "Song.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ravik
{

namespace
{
    // The smallest float not below value, so a rounded node never ends earlier than its notes.
    float roundedUp (double value) noexcept
    {
        auto f = static_cast<float> (value);

        // The cast rounds to nearest and may land below value; one step up restores the bound.
        if (static_cast<double> (f) < value)
            f = std::nextafter (f, std::numeric_limits<float>::infinity());

        return f;
    }
}

SongIndex& SongIndex::operator= (const SongIndex&) noexcept
{
    lanes = {};
    end = 4.0;
    instruments = 0;
    built = false;
    return *this;
}

double SongIndex::songEndOf (const Song& song) noexcept
{
    double latest = 4.0;
    // Keeps a zero or negative rate out of the division below.
    const double stemRate = song.sampleRate <= 1.0 ? 1.0 : song.sampleRate;
    latest = std::max (latest, song.mixMinus.getNumSamples() / stemRate);

    for (const auto& lane : song.lanes)
        for (const auto& n : lane.notes)
            latest = std::max (latest, n.start + n.length);

    return latest;
}

void SongIndex::build (const Song& song)
{
    end = songEndOf (song);
    instruments = 0;

    // The cap at 64 lanes also keeps the shift into the 64-bit mask in range.
    const auto laneCount = std::min<size_t> (song.lanes.size(), (size_t) Song::maxLanes);
    lanes.assign (laneCount, {});

    for (size_t n = 0; n < laneCount; ++n)
    {
        const auto& notes = song.lanes[n].notes;

        if (song.lanes[n].instrument != nullptr)
            instruments |= uint64_t { 1 } << n;

        auto& tree = lanes[n];
        const auto leafCount = (notes.size() + notesPerLeaf - 1) / notesPerLeaf;

        if (leafCount == 0)
            continue;

        // For example, 40 notes need 3 leaves, rounded up to 4; note 33 falls in node 4 + 2 = 6,
        // and unused node 7 stays at minus infinity.
        uint64_t leaves = 1;
        while (leaves < leafCount)
            leaves *= 2;

        tree.leaves = static_cast<uint32_t> (leaves);
        tree.latestEnd.assign ((size_t) (2 * leaves), -std::numeric_limits<float>::infinity());

        for (size_t i = 0; i < notes.size(); ++i)
        {
            auto& leaf = tree.latestEnd[(size_t) leaves + i / notesPerLeaf];
            leaf = std::max (leaf, roundedUp (notes[i].start + notes[i].length));
        }

        // Children come before parents; a single leaf is already the root, so the loop is skipped.
        for (auto node = leaves - 1; node >= 1; --node)
            tree.latestEnd[(size_t) node] = std::max (tree.latestEnd[(size_t) (2 * node)],
                                                      tree.latestEnd[(size_t) (2 * node + 1)]);
    }

    built = true;
}

void SongLane::sortNotesByStart()
{
    std::stable_sort (notes.begin(), notes.end(),
                      [] (const SongNote& a, const SongNote& b) { return a.start < b.start; });
}

void Song::sortNotesByStart()
{
    for (auto& lane : lanes)
        lane.sortNotesByStart();
}

} // namespace ravik
