#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

// Test material for the repair stages: a speech-like vocal with known syllables and gaps, Gaussian
// noises, and the measurements the tests compare with.
namespace repair_signals
{

constexpr double pi = 3.141592653589793;
constexpr double twoPi = 2.0 * pi;
constexpr double rate = 48000.0;

using Signal = std::vector<float>;

struct Span
{
    int start;
    int end;   // one past the last sample
};

/** A voiced-syllable vocal: syllables of 150-350 ms separated by 80-230 ms gaps, after a lead-in
    of silence. Each syllable is a glide of f0 within 110-200 Hz with about 40 harmonics at 1/h,
    shaped by two formant bumps, with random harmonic phases (aligned phases would make a pulse
    train of clicks) and 15 ms fades. */
struct SpeechLike
{
    Signal clean;
    std::vector<Span> syllables;
    std::vector<Span> gaps;
};

inline SpeechLike makeSpeechLike (double seconds = 10.0, double leadInSeconds = 1.0, uint32_t seed = 7u)
{
    SpeechLike s;
    const int total = static_cast<int> (seconds * rate);
    s.clean.assign (static_cast<size_t> (total), 0.0f);

    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    int pos = static_cast<int> (leadInSeconds * rate);
    while (true)
    {
        const int length = static_cast<int> ((0.15 + 0.2 * unit (rng)) * rate);
        if (pos + length > total)
            break;

        const double f0Start = 110.0 + 90.0 * unit (rng);
        const double f0End = 110.0 + 90.0 * unit (rng);
        const double formant1 = 500.0 + 300.0 * unit (rng);
        const double formant2 = 1200.0 + 1000.0 * unit (rng);
        constexpr int harmonics = 40;
        double phases[harmonics];
        for (double& p : phases)
            p = twoPi * unit (rng);

        const int fade = static_cast<int> (0.015 * rate);
        for (int i = 0; i < length; ++i)
        {
            const double t = static_cast<double> (i) / length;
            const double f0 = f0Start + (f0End - f0Start) * t;
            double v = 0.0;
            for (int h = 1; h <= harmonics; ++h)
            {
                const double f = f0 * h;
                phases[h - 1] += twoPi * f / rate;
                if (f >= 0.45 * rate)
                    continue;
                const double bump = 1.0 + 3.0 * std::exp (-0.5 * std::pow ((f - formant1) / 150.0, 2.0))
                                  + 2.0 * std::exp (-0.5 * std::pow ((f - formant2) / 250.0, 2.0));
                v += bump / h * std::sin (phases[h - 1]);
            }

            double env = 1.0;
            if (i < fade)
                env = 0.5 - 0.5 * std::cos (pi * i / fade);
            else if (i >= length - fade)
                env = 0.5 - 0.5 * std::cos (pi * (length - 1 - i) / fade);
            s.clean[static_cast<size_t> (pos + i)] = static_cast<float> (0.05 * env * v);
        }

        s.syllables.push_back ({ pos, pos + length });
        pos += length;

        const int gap = static_cast<int> ((0.08 + 0.15 * unit (rng)) * rate);
        if (pos + gap > total)
            break;
        s.gaps.push_back ({ pos, pos + gap });
        pos += gap;
    }

    return s;
}

/** The one speech-like file the noise tests share (10 s, 1 s lead-in). */
inline const SpeechLike& sharedSpeech()
{
    static const SpeechLike speech = makeSpeechLike();
    return speech;
}

inline Signal whiteNoise (int n, double rms, uint32_t seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> gauss (0.0, rms);
    Signal x (static_cast<size_t> (n));
    for (auto& v : x)
        v = static_cast<float> (gauss (rng));
    return x;
}

/** Gaussian noise with a -3 dB per octave slope (a bank of one-pole filters), scaled to rms. */
inline Signal pinkNoise (int n, double rms, uint32_t seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> gauss (0.0, 1.0);
    Signal x (static_cast<size_t> (n));
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (auto& v : x)
    {
        const double w = gauss (rng);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        v = static_cast<float> (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
        b6 = w * 0.115926;
    }

    double sum = 0.0;
    for (float v : x)
        sum += static_cast<double> (v) * v;
    const double scale = rms / std::sqrt (sum / std::max (n, 1));
    for (auto& v : x)
        v = static_cast<float> (v * scale);
    return x;
}

inline double energy (const Signal& x, int start, int end)
{
    double sum = 0.0;
    for (int i = std::max (start, 0); i < std::min (end, static_cast<int> (x.size())); ++i)
        sum += static_cast<double> (x[static_cast<size_t> (i)]) * x[static_cast<size_t> (i)];
    return sum;
}

inline double rms (const Signal& x, int start, int end)
{
    return std::sqrt (energy (x, start, end) / std::max (end - start, 1));
}

inline double decibels (double ratio)
{
    return 10.0 * std::log10 (std::max (ratio, 1.0e-30));
}

/** Amplitude of the hz component of x[start, start + count) (a single-bin DFT). */
inline double toneAmplitude (const Signal& x, int start, int count, double hz, double sampleRate = rate)
{
    std::complex<double> sum {};
    for (int i = 0; i < count; ++i)
        sum += static_cast<double> (x[static_cast<size_t> (start + i)]) * std::polar (1.0, -twoPi * hz * i / sampleRate);
    return 2.0 * std::abs (sum) / count;
}

/** Runs process on consecutive blocks of a mono or stereo copy of the signal (every channel the
    same) and returns the first channel. */
inline Signal runBlocks (const Signal& input, int channels, int blockSize,
                         const std::function<void (juce::AudioBuffer<float>& block)>& process)
{
    const int n = static_cast<int> (input.size());
    juce::AudioBuffer<float> buffer (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        buffer.copyFrom (ch, 0, input.data(), n);

    for (int start = 0; start < n; start += blockSize)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, start, std::min (blockSize, n - start));
        process (view);
    }

    return Signal (buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
}

inline Signal sum (const Signal& a, const Signal& b)
{
    Signal out (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        out[i] = a[i] + b[i];
    return out;
}

/** The signal delayed by d samples (zeros first), same length. */
inline Signal delayed (const Signal& x, int d)
{
    Signal out (x.size(), 0.0f);
    for (size_t i = static_cast<size_t> (d); i < x.size(); ++i)
        out[i] = x[i - static_cast<size_t> (d)];
    return out;
}

inline Signal sine (int n, double hz, double amplitude, double phase = 0.0, double sampleRate = rate)
{
    Signal x (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t> (i)] = static_cast<float> (amplitude * std::sin (twoPi * hz * i / sampleRate + phase));
    return x;
}

} // namespace repair_signals
