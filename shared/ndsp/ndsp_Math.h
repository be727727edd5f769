#pragma once

#include <cmath>
#include <limits>
#include <algorithm>

namespace ndsp
{

/** Magnitude-based float comparison: equal within an absolute tolerance of the smallest normal
    float, or a relative tolerance of the float epsilon of the larger magnitude. Non-finite values
    compare exactly, so an infinity never matches a large finite value. */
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

} // namespace ndsp
