#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ravik
{

struct Song;
struct SongNote;

/** What playback needs to know about a song beyond its notes, worked out once on the message
    thread so that the audio thread's cost of a new song or a jump does not grow with the song:
    where the song ends, which lanes have their own instrument, and per lane a max-tree over the
    note ends that finds the notes still sounding at a position without visiting the ones that
    have ended.

    The tree groups a lane's notes in runs of notesPerLeaf (in their start order) and keeps, per
    node, the latest end of the notes below it, as a float rounded up so that it never claims a
    run has ended when it has not. A query descends only into nodes whose latest end lies after
    the position, so its cost is a few tree walks per sounding note, not per note before it.

    A copy is empty: a copied song may be edited before it is published, and is indexed again. */
class SongIndex
{
public:
    static constexpr uint32_t notesPerLeaf = 16;

    SongIndex() = default;
    SongIndex (const SongIndex&) noexcept {}
    SongIndex& operator= (const SongIndex&) noexcept;
    SongIndex (SongIndex&&) noexcept = default;
    SongIndex& operator= (SongIndex&&) noexcept = default;

    /** Message thread: indexes the song, whose notes must already be sorted by start. */
    void build (const Song& song);

    bool isBuilt() const noexcept { return built; }

    /** The latest of 4 seconds, the end of the mixMinus stem and the end of every note. */
    double songEnd() const noexcept { return end; }

    /** Bit n set: lane n (below 64) plays its own instrument. */
    uint64_t instrumentLanes() const noexcept { return instruments; }

    /** Audio thread: calls visit (noteIndex, note) in ascending index order for each note of lane
        laneIndex below index `before` that ends after position; visit returns false to stop.
        Allocates nothing. */
    template <typename Visitor>
    void forEachNoteSoundingAt (const std::vector<SongNote>& notes, int laneIndex, uint64_t before,
                                double position, Visitor&& visit) const noexcept;

    /** Where a song ends without an index: the same rule, worked out from the notes. */
    static double songEndOf (const Song& song) noexcept;

private:
    struct LaneTree
    {
        std::vector<float> latestEnd;   // heap order: node 1 is the root, leaves from `leaves`
        uint32_t leaves = 0;            // a power of two
    };

    std::vector<LaneTree> lanes;
    double end = 4.0;
    uint64_t instruments = 0;
    bool built = false;
};

} // namespace ravik
