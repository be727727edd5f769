#pragma once

#include "TestSignals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>

// Deterministic signals and block helpers for the metering, saturation, width, DC and
// oversampling tests.
namespace measure
{

using test_signals::allFinite;
using test_signals::forEachBlock;
using test_signals::makeBuffer;
using test_signals::pi;
using test_signals::sine;

inline float dbToGain (double db) { return static_cast<float> (std::pow (10.0, db / 20.0)); }

/** Uniform white noise, one independent stream per channel. */
inline juce::AudioBuffer<float> whiteNoise (int channels, int samples, float amplitude, uint32_t seed)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
    {
        std::mt19937 rng (seed + static_cast<uint32_t> (ch) * 7919u);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, amplitude * dist (rng));
    }
    return b;
}

/** Roughly -3 dB per octave noise (a three-pole approximation of pink), independent per channel. */
inline juce::AudioBuffer<float> pinkNoise (int channels, int samples, float amplitude, uint32_t seed)
{
    auto b = whiteNoise (channels, samples, 1.0f, seed);
    for (int ch = 0; ch < channels; ++ch)
    {
        double b0 = 0, b1 = 0, b2 = 0;
        for (int i = 0; i < samples; ++i)
        {
            const double w = b.getSample (ch, i);
            b0 = 0.99765 * b0 + w * 0.0990460;
            b1 = 0.96300 * b1 + w * 0.2965164;
            b2 = 0.57000 * b2 + w * 1.0526913;
            b.setSample (ch, i, amplitude * static_cast<float> ((b0 + b1 + b2 + w * 0.1848) * 0.25));
        }
    }
    return b;
}

/** Exponential sine sweep from f0 to f1 over the whole buffer; the right channel lags by a quarter
    turn so that the two channels are not identical. */
inline juce::AudioBuffer<float> logSweep (int channels, int samples, double f0, double f1, double rate, float amplitude)
{
    const double duration = samples / rate;
    const double k = std::log (f1 / f0);
    return makeBuffer (channels, samples, [=] (int ch, int i) {
        const double t = i / rate;
        const double phase = 2.0 * pi * f0 * duration / k * (std::exp (t * k / duration) - 1.0);
        return amplitude * static_cast<float> (std::sin (phase - ch * 0.5 * pi));
    });
}

} // namespace measure
