#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace analysistest
{

/** Three drum sounds made to sit clearly in the detector's classes at 48 kHz. */
namespace drums
{
    constexpr double pi2 = 6.283185307179586;

    /** A 150 to 50 Hz sweep dying away over about 80 ms. */
    inline std::vector<float> kick (double rate)
    {
        std::vector<float> x ((size_t) (0.4 * rate));
        double phase = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double t = (double) i / rate;
            phase += pi2 * (50.0 + 100.0 * std::exp (-t / 0.03)) / rate;
            x[i] = (float) (0.9 * std::exp (-t / 0.08) * std::sin (phase));
        }
        return x;
    }

    /** Noise falling 5.5 dB per octave above 200 Hz with a 300 Hz tone, decaying fast. Steeper
        noise (7.5 dB per octave) passes the flatness test only straight from the generator:
        played through the sampler, whose output holds less in the top octave, it drops to 0.10. */
    inline std::vector<float> snare (double rate, unsigned seed = 7, double dbPerOctave = 5.5)
    {
        constexpr int order = 15;
        constexpr int size = 1 << order;
        std::mt19937 rng (seed);
        std::normal_distribution<float> gauss;
        std::vector<std::complex<float>> spectrum ((size_t) size), time ((size_t) size);
        for (auto& v : time)
            v = { gauss (rng), 0.0f };

        juce::dsp::FFT fft (order);
        fft.perform (time.data(), spectrum.data(), false);
        for (int k = 0; k < size; ++k)
        {
            const int bin = k <= size / 2 ? k : size - k;
            const double f = bin * rate / size;
            spectrum[(size_t) k] *= (float) (f > 200.0 ? std::pow (f / 200.0, -dbPerOctave / 6.0206) : 1.0);
        }
        fft.perform (spectrum.data(), time.data(), true);

        std::vector<float> x ((size_t) (0.3 * rate));
        float peak = 1e-9f;
        for (size_t i = 0; i < x.size(); ++i)
            peak = std::max (peak, std::abs (time[i].real()));
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double t = (double) i / rate;
            x[i] = (float) (0.6 * std::exp (-t / 0.06) * time[i].real() / peak
                            + 0.35 * std::exp (-t / 0.05) * std::sin (pi2 * 300.0 * t));
        }
        return x;
    }

    /** A white-noise burst. */
    inline std::vector<float> hat (double rate, unsigned seed = 11)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        std::vector<float> x ((size_t) (0.12 * rate));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) (0.5 * std::exp (-(double) i / rate / 0.025)) * uniform (rng);
        return x;
    }
} // namespace drums

} // namespace analysistest
