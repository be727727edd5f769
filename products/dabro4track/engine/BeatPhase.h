#pragma once

#include <algorithm>

namespace dabro
{

/** Steps a tempo phase (cycles, 0..1) by one sample and returns the value before the step. The
    phase is double precision, so a beat lasts 60 x rate / bpm samples over any session length.
    The wrap allows a sliver of rounding: the sum of 24000 steps of 1/24000 may land a hair
    below 1, and without the allowance the beat would start one sample late. */
inline double advanceBeatPhase (double& phase, double increment) noexcept
{
    constexpr double wrapAllowance = 1.0e-9;
    const double before = phase;
    phase += increment;
    if (phase >= 1.0 - wrapAllowance)
        phase = std::max (0.0, phase - 1.0);
    return before;
}

} // namespace dabro
