#pragma once

#include <algorithm>
#include <cmath>

namespace dovetone
{

/** Limits to 0..1; NaN counts as 0 so a broken host value cannot reach a stage. */
inline float clamp01 (float x) noexcept
{
    return std::isfinite (x) ? std::clamp (x, 0.0f, 1.0f) : (x > 0.0f ? 1.0f : 0.0f);
}

/** A percent parameter (0..100) as the 0..1 fraction the stages work with. */
inline float percentToFraction (float percent) noexcept
{
    return clamp01 (percent / 100.0f);
}

/** A choice parameter's value as an index: its integer part, limited to 0..count-1. */
inline int choiceIndex (float value, int count) noexcept
{
    if (! (value > 0.0f))
        return 0;
    return value >= static_cast<float> (count - 1) ? count - 1 : static_cast<int> (value);
}

} // namespace dovetone
