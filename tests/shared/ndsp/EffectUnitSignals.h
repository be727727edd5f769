/*
 * Builds seeded noise and buffer slices, runs a callback block by block over a copy, and measures
 * level, peak and frequency, so that tests can state audio expectations as plain numbers.
 */
#pragma once

#include "TestSignals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

// Deterministic test signals and level helpers for the effect-unit tests.
namespace effect_signals
{

using test_signals::allFinite;
using test_signals::makeBuffer;
using test_signals::sine;
using test_signals::twoPi;

// One generator fills channel after channel, so the channels differ from each other while the same
// arguments repeat the same buffer.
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
    // The callback gets views onto the copy and has to work in place; anything it returns is
    // ignored.
    test_signals::forEachBlock (out, blockSize, [&process] (juce::AudioBuffer<float>& view, int) { process (view); });
    return out;
}

inline double rms (const juce::AudioBuffer<float>& b, int ch, int start = 0, int length = -1)
{
    // A negative length means up to the buffer's end. An empty range yields 0 instead of 0 / 0.
    if (length < 0)
        length = b.getNumSamples() - start;
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += static_cast<double> (b.getSample (ch, i)) * b.getSample (ch, i);
    return length > 0 ? std::sqrt (sum / length) : 0.0;
}

inline double decibels (double ratio)
{
    // The floor turns a ratio of 0 into -240 dB instead of minus infinity.
    return 20.0 * std::log10 (std::max (ratio, 1.0e-12));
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
    // n crossings span n - 1 periods: rises at samples 100, 148 and 196 at 48 kHz give 2 x 48000 /
    // 96, or 1000 Hz. With fewer than two there is no span to divide by.
    return count > 1 ? (count - 1) * sampleRate / (last - first) : 0.0;
}

} // namespace effect_signals
