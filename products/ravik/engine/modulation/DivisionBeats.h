#pragma once

namespace ravik
{

/** Length in quarter notes of a tempo-division index ("1/4", "1/4.", "1/4T", "1/8", ... "1/16T",
    indices 0 to 8). Indices below the list read as a quarter note, indices above it as the
    shortest division, so a bad parameter value never gives a zero or negative length. */
double divisionBeats (int divisionIndex) noexcept;

} // namespace ravik
