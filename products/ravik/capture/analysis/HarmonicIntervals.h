#pragma once

#include <array>

namespace ravik::capture
{

/** Semitones from a note up to its harmonics 2 to 8 (rounded to the nearest semitone). Every
    capture stage that asks "is this note an overtone of that one" uses this one table. */
inline constexpr std::array<int, 7> harmonicIntervals { 12, 19, 24, 28, 31, 34, 36 };

} // namespace ravik::capture
