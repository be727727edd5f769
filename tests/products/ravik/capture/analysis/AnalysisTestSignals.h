#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <random>
#include <vector>

namespace analysistest
{

constexpr double twoPi = 6.283185307179586;

/** Sum of harmonics h = 1..count of f0, harmonic h at amplitude gain / h^tilt. */
inline void addHarmonicTone (std::vector<float>& x, double rate, double f0, int start, int length, float gain,
                             int harmonics = 1, double tilt = 1.0)
{
    const int end = std::min ((int) x.size(), start + length);
    for (int i = std::max (0, start); i < end; ++i)
    {
        const double t = (i - start) / rate;
        double v = 0.0;
        for (int h = 1; h <= harmonics && h * f0 < 0.45 * rate; ++h)
            v += std::sin (twoPi * h * f0 * t) / std::pow ((double) h, tilt);
        x[(size_t) i] += (float) (gain * v);
    }
}

inline void addNoise (std::vector<float>& x, int start, int length, float gain, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    const int end = std::min ((int) x.size(), start + length);
    for (int i = std::max (0, start); i < end; ++i)
        x[(size_t) i] += gain * uniform (rng);
}

/** A stereo buffer with the same signal on both channels, so the half-sum mono mix is the signal. */
inline juce::AudioBuffer<float> stereo (const std::vector<float>& x)
{
    juce::AudioBuffer<float> b (2, (int) x.size());
    for (int c = 0; c < 2; ++c)
        b.copyFrom (c, 0, x.data(), (int) x.size());
    return b;
}

inline juce::AudioBuffer<float> mono (const std::vector<float>& x)
{
    juce::AudioBuffer<float> b (1, (int) x.size());
    b.copyFrom (0, 0, x.data(), (int) x.size());
    return b;
}

} // namespace analysistest
