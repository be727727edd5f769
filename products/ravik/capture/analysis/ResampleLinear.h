#pragma once

#include <vector>

namespace ravik::capture
{

/** Linear interpolation from sourceRate to targetRate. No anti-alias filter is applied, and
    positions past the final input repeat that final value. The result has truncate (count x target / source) samples, but never fewer
    than one: a result that would be empty, a non-positive count or a rate that is not above 0
    gives the single value 0. */
std::vector<float> resampleLinear (const float* samples, int count, double sourceRate, double targetRate);

} // namespace ravik::capture
