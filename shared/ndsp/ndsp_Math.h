#pragma once

#include <cmath>
#include <limits>
#include <algorithm>

namespace ndsp
{

/** Float equality that scales with size: two values match when they differ by no more than the
    smallest normal float, or by one float epsilon relative to the bigger of the two. Infinities
    and NaNs only match exactly, so no finite number passes for infinity. */
inline bool approximatelyEqual (float a, float b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const float diff = std::abs (a - b);
    if (diff <= std::numeric_limits<float>::min())
        return true;

    return diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

/** Replaces NaN and infinity by zero: the last guard before a sample leaves a unit. */
inline float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

/** The largest gain cut of a block (0..1, taken off the band) as the dB figure the band units
    publish: 0 or negative, at most 60 dB deep. */
inline float cutToDecibels (float largestCut) noexcept
{
    return std::max (-100.0f, 20.0f * std::log10 (std::max (1.0f - largestCut, 0.001f)));
}

} // namespace ndsp
