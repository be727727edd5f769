#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

// Material and an outside true-peak reading for the Quorlane Loud engine tests.
namespace loudtest
{

inline float dbToGain (double db) { return static_cast<float> (std::pow (10.0, db / 20.0)); }
inline double gainToDb (double g) { return 20.0 * std::log10 (std::max (g, 1.0e-12)); }

inline juce::AudioBuffer<float> noise (int channels, int samples, float amplitude, unsigned seed)
{
    juce::AudioBuffer<float> b (channels, samples);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, amplitude * dist (rng));
    return b;
}

/** Vocal-like material: four partials with a slow syllable envelope and a little breath noise. */
inline juce::AudioBuffer<float> vocalLike (int channels, int samples, double rate, float amplitude, unsigned seed)
{
    juce::AudioBuffer<float> b (channels, samples);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    const double partials[] { 280.0, 820.0, 1400.0, 2600.0 };
    const double weights[] { 0.5, 0.45, 0.38, 0.28 };
    for (int i = 0; i < samples; ++i)
    {
        const double t = i / rate;
        double v = 0.0;
        for (int p = 0; p < 4; ++p)
            v += weights[p] * std::sin (2.0 * juce::MathConstants<double>::pi * partials[p] * t);
        v += 0.12 * dist (rng);
        const double syllable = 0.55 + 0.45 * std::sin (2.0 * juce::MathConstants<double>::pi * 1.6 * t);
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i, static_cast<float> (amplitude * v * syllable * (ch == 0 ? 1.0 : 0.97)));
    }
    return b;
}

/** A full-scale sine at a quarter of the rate, starting at 45 degrees: every sample reads 0.707
    while the waveform peaks at 1 between them, the classic inter-sample over. */
inline juce::AudioBuffer<float> quarterRateSine (int channels, int samples, float amplitude)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, amplitude * static_cast<float> (std::sin (0.5 * juce::MathConstants<double>::pi * i + 0.25 * juce::MathConstants<double>::pi)));
    return b;
}

/** Bursts of a square wave driven into a hard clip: a band-limited square (odd harmonics below
    0.4 of the rate, 150 Hz) times `drive`, clipped at +-1, with gaps between bursts. The clip
    flattens the tops and leaves corners, the kind of material a loud vocal chain meets. */
inline juce::AudioBuffer<float> clippedSquareBursts (int channels, int samples, double rate, float drive)
{
    juce::AudioBuffer<float> b (channels, samples);
    const int burst = static_cast<int> (0.2 * rate);
    const double f0 = 150.0;
    for (int i = 0; i < samples; ++i)
    {
        double v = 0.0;
        for (int h = 1; h * f0 < 0.4 * rate; h += 2)
            v += std::sin (2.0 * juce::MathConstants<double>::pi * h * f0 * i / rate) / h;
        v *= 4.0 / juce::MathConstants<double>::pi;
        const bool on = (i / burst) % 2 == 0;
        const float out = on ? std::clamp (static_cast<float> (drive * v), -1.0f, 1.0f) : 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i, out);
    }
    return b;
}

struct Ebur128Deleter
{
    void operator() (ebur128_state* s) const { ebur128_destroy (&s); }
};

/** The reference library's true peak of a whole buffer, linear, largest over channels. */
inline double referenceTruePeak (const juce::AudioBuffer<float>& signal, double rate)
{
    const int channels = signal.getNumChannels();
    std::unique_ptr<ebur128_state, Ebur128Deleter> state (
        ebur128_init (static_cast<unsigned> (channels), static_cast<unsigned long> (rate), EBUR128_MODE_TRUE_PEAK));
    std::vector<float> interleaved (static_cast<size_t> (signal.getNumSamples() * channels));
    for (int i = 0; i < signal.getNumSamples(); ++i)
        for (int ch = 0; ch < channels; ++ch)
            interleaved[static_cast<size_t> (i * channels + ch)] = signal.getSample (ch, i);
    ebur128_add_frames_float (state.get(), interleaved.data(), static_cast<size_t> (signal.getNumSamples()));
    double worst = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        double peak = 0.0;
        ebur128_true_peak (state.get(), static_cast<unsigned> (ch), &peak);
        worst = std::max (worst, peak);
    }
    return worst;
}

/** Runs a processing function over a buffer in blocks of `block` samples. */
template <typename Fn>
void inBlocks (juce::AudioBuffer<float>& buffer, int block, Fn&& fn)
{
    float* pointers[2] {};
    for (int start = 0; start < buffer.getNumSamples(); start += block)
    {
        const int n = std::min (block, buffer.getNumSamples() - start);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            pointers[ch] = buffer.getWritePointer (ch) + start;
        juce::AudioBuffer<float> view (pointers, buffer.getNumChannels(), n);
        fn (view);
    }
}

/** Lag (refined by a parabola through the peak and its neighbours) at which `output` best matches
    `input`, searched over 0..maxLag. */
inline double bestLag (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int maxLag, int channel = 0)
{
    const float* x = input.getReadPointer (channel);
    const float* y = output.getReadPointer (channel);
    const int n = input.getNumSamples();
    std::vector<double> r (static_cast<size_t> (maxLag + 1));
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double s = 0.0;
        for (int i = 0; i + lag < n; ++i)
            s += static_cast<double> (x[i]) * y[i + lag];
        r[static_cast<size_t> (lag)] = s;
    }
    int best = 0;
    for (int lag = 1; lag <= maxLag; ++lag)
        if (r[static_cast<size_t> (lag)] > r[static_cast<size_t> (best)])
            best = lag;
    if (best == 0 || best == maxLag)
        return best;
    const double a = r[static_cast<size_t> (best - 1)], b = r[static_cast<size_t> (best)], c = r[static_cast<size_t> (best + 1)];
    const double denom = a - 2.0 * b + c;
    return denom != 0.0 ? best + 0.5 * (a - c) / denom : best;
}

} // namespace loudtest
