/*
 * Splits off the highs with a two-pole filter, shapes them through tanh curves and adds the result
 * to the dry input. Preparing or changing the rate recomputes g and h, which process reads for
 * each sample. The filter state in s1 and s2 carries over from block to block and through a rate
 * change; only reset, which prepare also calls, zeroes it.
 */
#include "AirExciter.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

void AirExciter::prepare (double newRate, int newNumChannels, float newCornerHz)
{
    rate = newRate > 0.0 ? newRate : 44100.0;
    numChannels = std::clamp (newNumChannels, 1, 2);
    cornerHz = newCornerHz;
    updateCoefficients();
    reset();
}

void AirExciter::setRate (double newRate) noexcept
{
    if (newRate <= 0.0 || newRate == rate)
        return;

    rate = newRate;
    updateCoefficients();
}

void AirExciter::updateCoefficients() noexcept
{
    // A corner at or above Nyquist has no meaning; hold it just below when a low base rate meets
    // a high corner.
    const double corner = std::min (static_cast<double> (cornerHz), 0.45 * rate);
    // The tangent grows without bound towards half the rate; the 0.45 limit keeps g at or below
    // about 6.3.
    g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * corner / rate));
    h = 1.0f / (1.0f + r2 * g + g * g);
}

void AirExciter::setDriveAndAmount (float newDrive, float newAmount) noexcept
{
    drive = std::max (1.0f, finiteOrZero (newDrive));
    amount = std::clamp (finiteOrZero (newAmount), 0.0f, 1.0f);
}

void AirExciter::reset() noexcept
{
    std::fill (std::begin (s1), std::end (s1), 0.0f);
    std::fill (std::begin (s2), std::end (s2), 0.0f);
}

void AirExciter::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (amount <= 1.0e-4f || numChannels == 0)
        return;

    const int channels = std::min (buffer.getNumChannels(), static_cast<int> (numChannels));
    const int numSamples = buffer.getNumSamples();

    for (int ch = 0; ch < channels; ++ch)
    {
        float* x = buffer.getWritePointer (ch);
        float a = s1[ch], b = s2[ch];

        for (int i = 0; i < numSamples; ++i)
        {
            const float in = finiteOrZero (x[i]);
            // Solves the feedback loop in closed form: high depends on band and low of the same
            // sample, and h divides that dependence out.
            const float high = h * (in - a * (g + r2) - b);
            const float band = high * g + a;
            // Trapezoidal integrator update; band must be computed first, as it needs the old
            // state.
            a = high * g + band;
            const float low = band * g + b;
            b = band * g + low;

            const float v = high * drive;
            // Both curves saturate, so the addition peaks and then fades: v = 1 gives 0.762 -
            // 0.462 = 0.300, v = 5 only about 0.013.
            x[i] = in + (std::tanh (v) - std::tanh (0.5f * v)) * amount;
        }

        // Flush tails that decay into denormals and anything non-finite before it sticks.
        s1[ch] = std::isfinite (a) && std::abs (a) > 1.0e-20f ? a : 0.0f;
        s2[ch] = std::isfinite (b) && std::abs (b) > 1.0e-20f ? b : 0.0f;
    }
}

} // namespace ndsp
