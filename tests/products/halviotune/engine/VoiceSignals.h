#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// Test voices and a pitch estimator that shares nothing with the product's detector.
namespace voice_signals
{

constexpr double twoPi = 6.283185307179586;

inline double midiToHz (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

inline double centsBetween (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}

/** A tone of `harmonics` partials (amplitude 1/k, peak about `level`) whose pitch follows
    centsAt(t) around baseHz. */
template <typename CentsAt>
std::vector<float> harmonicGlide (double rate, double seconds, double baseHz, int harmonics, float level, CentsAt&& centsAt)
{
    const int n = (int) std::lround (seconds * rate);
    std::vector<float> out ((size_t) n);
    double norm = 0.0;
    for (int k = 1; k <= harmonics; ++k)
        norm += 1.0 / k;

    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double hz = baseHz * std::pow (2.0, centsAt ((double) i / rate) / 1200.0);
        double s = 0.0;
        for (int k = 1; k <= harmonics; ++k)
            if (hz * k < 0.45 * rate)
                s += std::sin (twoPi * phase * k) / k;
        out[(size_t) i] = (float) (level * s / norm);
        phase += hz / rate;
        phase -= std::floor (phase);
    }
    return out;
}

inline std::vector<float> steadyTone (double rate, double seconds, double hz, int harmonics, float level)
{
    return harmonicGlide (rate, seconds, hz, harmonics, level, [] (double) { return 0.0; });
}

/** A sung-like tone: ten partials, a 5.5 Hz vibrato of +-15 cents and about 4 cents of slow
    random jitter (fixed seed), offset by `sharpCents`. */
inline std::vector<float> sungTone (double rate, double seconds, double hz, double sharpCents, unsigned seed = 7)
{
    std::mt19937 generator (seed);
    std::normal_distribution<double> noise (0.0, 1.0);
    // Jitter: white noise through a one-pole low-pass at about 8 Hz, scaled to a 4 cent spread.
    const double pole = std::exp (-twoPi * 8.0 / rate);
    const double scale = 4.0 * std::sqrt ((1.0 - pole * pole)) / (1.0 - pole);
    double state = 0.0;
    double lastT = -1.0;
    return harmonicGlide (rate, seconds, hz, 10, 0.5f, [&] (double t) {
        if (t != lastT)
        {
            state = pole * state + (1.0 - pole) * noise (generator);
            lastT = t;
        }
        return sharpCents + 15.0 * std::sin (twoPi * 5.5 * t) + scale * state;
    });
}

/** Frequency of the strongest spectral peak between lowHz and highHz in the Hann-windowed
    segment [start, start + length), from a zero-padded FFT refined by a parabola through the
    log magnitudes around the peak. */
inline double estimatePeakHz (const float* signal, int length, double rate, double lowHz, double highHz)
{
    constexpr int order = 16;
    constexpr int size = 1 << order;
    static juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 * size), 0.0f);
    for (int i = 0; i < std::min (length, size); ++i)
        data[(size_t) i] = signal[i] * (float) (0.5 - 0.5 * std::cos (twoPi * i / (length - 1)));

    fft.performFrequencyOnlyForwardTransform (data.data(), true);

    const int lowBin = std::max (1, (int) std::floor (lowHz * size / rate));
    const int highBin = std::min (size / 2 - 2, (int) std::ceil (highHz * size / rate));
    int best = lowBin;
    for (int b = lowBin; b <= highBin; ++b)
        if (data[(size_t) b] > data[(size_t) best])
            best = b;

    const double a = std::log (std::max (1.0e-20f, data[(size_t) best - 1]));
    const double m = std::log (std::max (1.0e-20f, data[(size_t) best]));
    const double c = std::log (std::max (1.0e-20f, data[(size_t) best + 1]));
    const double den = a - 2.0 * m + c;
    const double offset = std::abs (den) > 1.0e-12 ? 0.5 * (a - c) / den : 0.0;
    return (best + offset) * rate / size;
}

inline double percentile (std::vector<double> values, double fraction)
{
    std::sort (values.begin(), values.end());
    const size_t index = std::min (values.size() - 1, (size_t) std::floor (fraction * (double) values.size()));
    return values[index];
}

} // namespace voice_signals
