/*
 * Changes the rate of a signal by stepping a fractional read position through it and blending the
 * two neighbouring samples.
 */
#include "ResampleLinear.h"

#include <algorithm>
#include <cstdint>

namespace ravik::capture
{

std::vector<float> resampleLinear (const float* samples, int count, double sourceRate, double targetRate)
{
    // Written so NaN rates fail the test as well.
    if (! (sourceRate > 0.0) || ! (targetRate > 0.0) || count <= 0 || samples == nullptr)
        return std::vector<float> (1, 0.0f);

    const double exactLength = (double) count * targetRate / sourceRate;
    const auto length = exactLength < 1.0 ? int64_t { 0 } : (int64_t) exactLength;

    std::vector<float> out ((size_t) std::max<int64_t> (length, 1), 0.0f);

    const double step = sourceRate / targetRate;
    const int64_t last = count - 1;
    double position = 0.0;

    for (int64_t i = 0; i < length; ++i)
    {
        const auto d = (int64_t) position;
        // Three samples at double the rate give six outputs at positions 0 to 2.5; at 2.5 the
        // second index clamps from 3 to 2, so the final value repeats.
        const float a = samples[std::min (d, last)];
        const float b = samples[std::min (d + 1, last)];
        out[(size_t) i] = a + (b - a) * (float) (position - (double) d);
        position += step;
    }

    return out;
}

} // namespace ravik::capture
