#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

// Deterministic test signals and level helpers for the effect-unit tests.
namespace effect_signals
{

constexpr double twoPi = 6.283185307179586;

inline juce::AudioBuffer<float> makeBuffer (int channels, int samples, const std::function<float (int ch, int i)>& f)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, f (ch, i));
    return b;
}

inline juce::AudioBuffer<float> sine (int channels, int samples, double hz, double sampleRate, float amplitude,
                                      double phase = 0.0)
{
    return makeBuffer (channels, samples, [=] (int, int i) {
        return amplitude * static_cast<float> (std::sin (twoPi * hz * i / sampleRate + phase));
    });
}

inline juce::AudioBuffer<float> noise (int channels, int samples, float amplitude, unsigned seed = 7)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, amplitude * dist (rng));
    return b;
}

inline juce::AudioBuffer<float> copyRange (const juce::AudioBuffer<float>& source, int start, int length)
{
    juce::AudioBuffer<float> b (source.getNumChannels(), length);
    for (int ch = 0; ch < source.getNumChannels(); ++ch)
        b.copyFrom (ch, 0, source, ch, start, length);
    return b;
}

/** Runs `process` over `signal` in blocks of `blockSize`, returning the processed copy. */
template <typename Process>
juce::AudioBuffer<float> processInBlocks (const juce::AudioBuffer<float>& signal, int blockSize, Process&& process)
{
    juce::AudioBuffer<float> out (signal);
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, signal.getNumSamples() - start);
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), start, length);
        process (view);
    }
    return out;
}

inline double rms (const juce::AudioBuffer<float>& b, int ch, int start = 0, int length = -1)
{
    if (length < 0)
        length = b.getNumSamples() - start;
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += static_cast<double> (b.getSample (ch, i)) * b.getSample (ch, i);
    return length > 0 ? std::sqrt (sum / length) : 0.0;
}

inline double decibels (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1.0e-12));
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

inline float peakAbs (const juce::AudioBuffer<float>& b, int ch)
{
    float peak = 0.0f;
    for (int i = 0; i < b.getNumSamples(); ++i)
        peak = std::max (peak, std::abs (b.getSample (ch, i)));
    return peak;
}

/** Frequency from the number of rising zero crossings over a range. */
inline double zeroCrossingHz (const juce::AudioBuffer<float>& b, int ch, int start, int length, double sampleRate)
{
    int first = -1, last = -1, count = 0;
    for (int i = start + 1; i < start + length; ++i)
        if (b.getSample (ch, i - 1) < 0.0f && b.getSample (ch, i) >= 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++count;
        }
    return count > 1 ? (count - 1) * sampleRate / (last - first) : 0.0;
}

} // namespace effect_signals
