#pragma once

#include <cmath>

namespace nui
{

/** One step of a display value easing toward its reading by `share` of the gap (0..1), in dB.
    A float eased this way can stop a hair short of its target for good (the step rounds away),
    so a value within a thousandth of a decibel lands on the reading: a settled display then
    holds exactly what its source says and can stop repainting. */
inline float easeTowards (float value, float target, float share) noexcept
{
    constexpr float landingDb = 1.0e-3f;
    const float next = value + (target - value) * share;
    return (next == value || std::abs (target - next) < landingDb) ? target : next;
}

} // namespace nui
