/*
 * Measures single wavetable cycles for the tests and makes sine frames to build tables from. The
 * spectrum helpers take a pointer to one cycle of Wavetable::frameLength samples and do not read
 * the guard sample after it.
 */
#pragma once

#include "Wavetable.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <vector>

namespace ravik::test
{

/** Amplitudes of harmonics 0..1024 of one 2048-sample cycle (a unit sine has amplitude 1). */
inline std::vector<float> harmonicAmplitudes (const float* cycle)
{
    constexpr int n = Wavetable::frameLength;
    juce::dsp::FFT fft (11);
    std::vector<std::complex<float>> in ((size_t) n), out ((size_t) n);
    for (int k = 0; k < n; ++k)
        in[(size_t) k] = { cycle[k], 0.0f };
    fft.perform (in.data(), out.data(), false);

    std::vector<float> amplitudes ((size_t) n / 2 + 1);
    // A real signal splits each harmonic between bin h and its mirror n - h, hence the factor 2.
    // Bins 0 and n / 2 have no mirror and count once. A unit sine gives n / 2 in its bin, and n /
    // 2 * 2 / n = 1.
    for (int h = 0; h <= n / 2; ++h)
        amplitudes[(size_t) h] = std::abs (out[(size_t) h]) * (h == 0 || h == n / 2 ? 1.0f : 2.0f) / (float) n;
    return amplitudes;
}

/** Phase of a harmonic in radians, 0 for a cosine and -pi/2 for a sine. */
inline float harmonicPhase (const float* cycle, int harmonic)
{
    double re = 0.0, im = 0.0;
    for (int k = 0; k < Wavetable::frameLength; ++k)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * harmonic * k / Wavetable::frameLength;
        re += cycle[k] * std::cos (w);
        // The minus sign follows the forward transform: a sine sums to -n / 2 here with re near 0,
        // which atan2 turns into -pi/2.
        im -= cycle[k] * std::sin (w);
    }
    return (float) std::atan2 (im, re);
}

inline float largestAbove (const std::vector<float>& amplitudes, int harmonic)
{
    float m = 0.0f;
    for (size_t h = (size_t) harmonic + 1; h < amplitudes.size(); ++h)
        m = std::max (m, amplitudes[h]);
    return m;
}

inline float peakOf (const float* values, int count)
{
    float m = 0.0f;
    for (int i = 0; i < count; ++i)
        m = std::max (m, std::abs (values[i]));
    return m;
}

inline Wavetable::Frame harmonicFrame (int harmonic, float amplitude = 1.0f, float phase = 0.0f)
{
    Wavetable::Frame f {};
    for (int k = 0; k < Wavetable::frameLength; ++k)
        f[(size_t) k] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * harmonic * k / Wavetable::frameLength + phase);
    return f;
}

} // namespace ravik::test
