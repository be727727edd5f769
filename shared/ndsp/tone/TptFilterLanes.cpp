#include "TptFilterLanes.h"

#include <cmath>

namespace ndsp
{

TptFilterCoefficients TptFilterCoefficients::make (double sampleRate, float cutoffHz, float resonance) noexcept
{
    // The framework's mixture of double and float steps, kept as it is: the tangent in double,
    // the products R2 g and g g in float, their sum and the reciprocal in double.
    constexpr double pi = 3.14159265358979323846;
    TptFilterCoefficients c;
    c.g = static_cast<float> (std::tan (pi * cutoffHz / sampleRate));
    c.r2 = static_cast<float> (1.0 / resonance);
    c.h = static_cast<float> (1.0 / (1.0 + c.r2 * c.g + c.g * c.g));
    return c;
}

void TptFilterLanes::setLane (int lane, const TptFilterCoefficients& coefficients) noexcept
{
    alignas (16) float values[3][4];
    _mm_store_ps (values[0], g);
    _mm_store_ps (values[1], h);
    _mm_store_ps (values[2], gPlusR2);
    values[0][lane & 3] = coefficients.g;
    values[1][lane & 3] = coefficients.h;
    values[2][lane & 3] = coefficients.g + coefficients.r2;
    g = _mm_load_ps (values[0]);
    h = _mm_load_ps (values[1]);
    gPlusR2 = _mm_load_ps (values[2]);
}

} // namespace ndsp
