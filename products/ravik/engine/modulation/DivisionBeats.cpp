/*
 * Maps a tempo-division index to quarter notes, clamping it so the table is never read out of
 * bounds.
 */
#include "DivisionBeats.h"

namespace ravik
{

double divisionBeats (int divisionIndex) noexcept
{
    // Rows run straight, dotted (x 1.5), triplet (x 2/3).
    static constexpr double beats[] = { 1.0,       1.5,  2.0 / 3.0,
                                        0.5,       0.75, 1.0 / 3.0,
                                        0.25,      0.375, 1.0 / 6.0 };
    constexpr int last = static_cast<int> (sizeof (beats) / sizeof (beats[0])) - 1;

    if (divisionIndex < 0)
        return 1.0;

    return beats[divisionIndex > last ? last : divisionIndex];
}

} // namespace ravik
