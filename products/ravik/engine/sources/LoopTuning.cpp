#include "LoopTuning.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace ravik
{

namespace
{
    using Complex = std::complex<double>;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    /** (a + z^-1) / (1 + a z^-1) */
    Complex allpass (double a, Complex zInverse) noexcept
    {
        return (a + zInverse) / (1.0 + a * zInverse);
    }

    /** Phase lag (the negative argument), unwrapped into 0 .. 2 pi. */
    double lagOf (Complex h) noexcept
    {
        double lag = -std::arg (h);
        if (lag < 0.0)
            lag += twoPi;
        return lag;
    }
}

LoopTuning LoopTuning::solve (double w, double loopGain, double lossCoef, bool hasDispersion, double dispersionCoef,
                              int minDelay, int maxDelay) noexcept
{
    LoopTuning result;
    result.delay = minDelay;

    if (! (w > 0.0 && w < 3.1) || maxDelay < minDelay)
        return result;

    // Start on the unit circle, then move to the pole's radius, where the loop gain is exactly 1.
    double radius = 1.0;
    double a = 0.5;

    for (int iteration = 0; iteration < 6; ++iteration)
    {
        const Complex zInverse = std::polar (1.0 / radius, -w);
        const Complex loss = lossCoef / (1.0 - (1.0 - lossCoef) * zInverse);
        const Complex dispersion = hasDispersion ? allpass (dispersionCoef, zInverse) : Complex (1.0);

        // The delay line and the fractional allpass make up what the filters leave of one period.
        const double rest = twoPi - lagOf (loss) - (hasDispersion ? lagOf (dispersion) : 0.0);
        const int whole = (int) std::floor (rest / w);
        result.delay = std::clamp (whole, minDelay, maxDelay);
        const double target = std::clamp (rest - w * result.delay, 0.0, w * 0.999);

        // Closed form on the unit circle, then a few Newton steps at the pole's radius.
        const double d = target / w;
        result.fraction = d;
        a = std::sin ((1.0 - d) * w * 0.5) / std::sin ((1.0 + d) * w * 0.5);

        for (int step = 0; step < 4; ++step)
        {
            const double h = 1.0e-6;
            const double f = lagOf (allpass (a, zInverse)) - target;
            const double slope = (lagOf (allpass (a + h, zInverse)) - lagOf (allpass (a - h, zInverse))) / (2.0 * h);
            if (! (std::abs (slope) > 1.0e-12))
                break;
            a = std::clamp (a - f / slope, -0.999, 1.0);
        }

        const double gain = loopGain * std::abs (loss) * std::abs (dispersion) * std::abs (allpass (a, zInverse));
        if (! (gain > 0.0))
            break;
        radius = std::pow (gain, 1.0 / (double) result.delay);
    }

    result.allpassCoef = a;
    return result;
}

} // namespace ravik
