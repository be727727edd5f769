#pragma once

#include "Song.h"

#include <vector>

namespace ravik::capture
{

/** Tempo (BPM, 70 to 180 in half steps) that best explains the spacing of the note starts: each
    start is paired with up to nine following starts 0.06 to 4 s later, each pair scored by how
    close it falls to a whole number of sixteenths, favouring beats, then tempos near 120.
    Fewer than four notes give 120; notes without a usable pair give 70. */
double estimateTempo (const std::vector<SongNote>& notes);

} // namespace ravik::capture
