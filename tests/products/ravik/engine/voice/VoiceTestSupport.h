#pragma once

#include "Wavetable.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace voicetest
{

constexpr double pi = juce::MathConstants<double>::pi;

inline double centsBetween (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}

inline double noteHz (double note)
{
    return 440.0 * std::exp2 ((note - 69.0) / 12.0);
}

/** Fundamental frequency by normalised autocorrelation. The period is first found near the
    expected one, then refined at lags of many periods, where a parabolic peak fit resolves far
    below a cent. */
inline double estimateFrequency (const std::vector<float>& x, double sampleRate, double expectedHz)
{
    const int n = (int) x.size();

    auto correlation = [&] (int lag)
    {
        double s = 0.0, e1 = 0.0, e2 = 0.0;
        for (int i = 0; i + lag < n; ++i)
        {
            s += (double) x[(size_t) i] * x[(size_t) (i + lag)];
            e1 += (double) x[(size_t) i] * x[(size_t) i];
            e2 += (double) x[(size_t) (i + lag)] * x[(size_t) (i + lag)];
        }
        return e1 > 0.0 && e2 > 0.0 ? s / std::sqrt (e1 * e2) : 0.0;
    };

    auto peakLag = [&] (double lo, double hi)
    {
        const int first = std::max (2, (int) std::floor (lo));
        const int last = std::min (n / 2, (int) std::ceil (hi));
        int best = first;
        double bestValue = -2.0;
        for (int lag = first; lag <= last; ++lag)
        {
            const double c = correlation (lag);
            if (c > bestValue)
            {
                bestValue = c;
                best = lag;
            }
        }
        const double a = correlation (best - 1), b = bestValue, c = correlation (best + 1);
        const double denominator = a - 2.0 * b + c;
        return (double) best + (denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0);
    };

    const double expectedPeriod = sampleRate / expectedHz;
    double period = peakLag (expectedPeriod * 0.8, expectedPeriod * 1.25);

    for (int periods = 4; periods * period + period < n / 2; periods *= 4)
        period = peakLag (periods * period - period / 3.0, periods * period + period / 3.0) / periods;

    return sampleRate / period;
}

/** A table whose every value of level l of frame f is valueOf (f, l), guard samples included:
    an oscillator's output then shows which level and frames it read. */
template <typename ValueOf>
std::shared_ptr<ravik::Wavetable> makeConstantTable (int numFrames, ValueOf valueOf)
{
    auto t = std::make_shared<ravik::Wavetable>();
    t->numFrames = numFrames;
    t->data.assign ((size_t) numFrames * ravik::Wavetable::frameStride, 0.0f);
    for (int f = 0; f < numFrames; ++f)
        for (int l = 0; l < ravik::Wavetable::numLevels; ++l)
            std::fill_n (t->data.begin() + (f * ravik::Wavetable::numLevels + l) * ravik::Wavetable::levelLength,
                         ravik::Wavetable::levelLength, valueOf (f, l));
    return t;
}

/** A built table of one frame holding harmonics 1 to count with amplitude 1 / h (a saw). */
inline std::shared_ptr<ravik::Wavetable> makeSawTable (int count = 512)
{
    ravik::Wavetable::Frame frame {};
    for (int h = 1; h <= count; ++h)
        for (int k = 0; k < ravik::Wavetable::frameLength; ++k)
            frame[(size_t) k] += (float) (std::sin (2.0 * pi * h * k / ravik::Wavetable::frameLength) / h);
    auto t = std::make_shared<ravik::Wavetable>();
    t->build ({ frame });
    return t;
}

inline std::shared_ptr<ravik::Wavetable> makeSineTable()
{
    return makeSawTable (1);
}

inline float peakOf (const std::vector<float>& x, size_t from = 0)
{
    float m = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        m = std::max (m, std::abs (x[i]));
    return m;
}

inline bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

/** x under a Hann window, and the window's sum. */
struct Windowed
{
    std::vector<double> values;
    double windowSum = 0.0;

    explicit Windowed (const std::vector<float>& x) : values (x.size())
    {
        const size_t n = x.size();
        for (size_t i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) (n - 1));
            values[i] = w * x[i];
            windowSum += w;
        }
    }

    /** DFT magnitude at hz, normalised so a unit sine reads 1. */
    double magnitudeAt (double sampleRate, double hz) const
    {
        const double step = 2.0 * pi * hz / sampleRate;
        const double stepRe = std::cos (step), stepIm = -std::sin (step);
        double rotRe = 1.0, rotIm = 0.0, re = 0.0, im = 0.0;

        for (double v : values)
        {
            re += v * rotRe;
            im += v * rotIm;
            const double r = rotRe * stepRe - rotIm * stepIm;
            rotIm = rotRe * stepIm + rotIm * stepRe;
            rotRe = r;
        }

        return 2.0 * std::sqrt (re * re + im * im) / windowSum;
    }
};

inline double magnitudeAt (const std::vector<float>& x, double sampleRate, double hz)
{
    return Windowed (x).magnitudeAt (sampleRate, hz);
}

/** The frequency near guessHz (within +-spanCents) where magnitudeAt peaks, to 0.02 cent. */
inline double peakFrequencyNear (const std::vector<float>& x, double sampleRate, double guessHz, double spanCents)
{
    const Windowed windowed (x);

    auto search = [&] (double centreCents, double span, double step)
    {
        double bestCents = centreCents, best = -1.0;
        for (double c = centreCents - span; c <= centreCents + span + 1e-9; c += step)
        {
            const double m = windowed.magnitudeAt (sampleRate, guessHz * std::exp2 (c / 1200.0));
            if (m > best)
            {
                best = m;
                bestCents = c;
            }
        }
        return bestCents;
    };

    const double coarse = search (0.0, spanCents, 1.0);
    return guessHz * std::exp2 (search (coarse, 1.0, 0.02) / 1200.0);
}

} // namespace voicetest
