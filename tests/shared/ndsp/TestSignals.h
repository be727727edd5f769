/*
 * Fills test buffers from a function of channel and sample index, walks a buffer in blocks through
 * views of its own memory, and tells whether a result holds NaN or infinity. The sine generator is
 * one such function handed to the buffer filler.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <functional>

// The signal and block helpers every unit test of this folder builds on.
namespace test_signals
{

constexpr double pi = juce::MathConstants<double>::pi;
constexpr double twoPi = 2.0 * pi;

inline juce::AudioBuffer<float> makeBuffer (int channels, int samples, const std::function<float (int ch, int i)>& f)
{
    juce::AudioBuffer<float> b (channels, samples);
    // Channel 0 is filled completely before channel 1, so a generator drawing from a random stream
    // gives its first values to channel 0.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, f (ch, i));
    return b;
}

inline juce::AudioBuffer<float> sine (int channels, int samples, double hz, double rate, float amplitude, double phase = 0.0)
{
    return makeBuffer (channels, samples, [=] (int, int i) {
        return amplitude * static_cast<float> (std::sin (twoPi * hz * i / rate + phase));
    });
}

/** Calls f on consecutive blocks of the buffer, each a view of at most blockSize samples. */
inline void forEachBlock (juce::AudioBuffer<float>& buffer, int blockSize,
                          const std::function<void (juce::AudioBuffer<float>& block, int start)>& f)
{
    // blockSize must be positive, or start never advances. 1000 samples at 512 give views of 512
    // and 488.
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int count = std::min (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, count);
        f (view, start);
    }
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

} // namespace test_signals
