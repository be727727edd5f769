#pragma once

#include "RealTime.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <random>

// Stereo 48 kHz block benchmarks: state.range(0) is the block size.
namespace blockbench
{

/** Roughly pink noise at about -12 dBFS, fixed seed, independent per channel. */
inline juce::AudioBuffer<float> programme (int numSamples)
{
    juce::AudioBuffer<float> b (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
    {
        std::mt19937 rng (42u + static_cast<uint32_t> (ch));
        std::uniform_real_distribution<float> white (-1.0f, 1.0f);
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            const float w = white (rng);
            b0 = 0.99765f * b0 + w * 0.0990460f;
            b1 = 0.96300f * b1 + w * 0.2965164f;
            b2 = 0.57000f * b2 + w * 1.0526913f;
            b.setSample (ch, i, 0.06f * (b0 + b1 + b2 + w * 0.1848f));
        }
    }
    return b;
}

/** Times process (block) on a fresh copy of the same programme block each iteration, so that an
    in-place unit never feeds on its own output; the copy is part of the figure. */
template <typename Process>
void run (benchmark::State& state, Process&& process)
{
    const int numSamples = static_cast<int> (state.range (0));
    const auto source = programme (numSamples);
    juce::AudioBuffer<float> block (2, numSamples);

    for (auto _ : state)
    {
        block.makeCopyOf (source, true);
        process (block);
        benchmark::DoNotOptimize (block.getWritePointer (0));
        benchmark::ClobberMemory();
    }

    qrlbench::reportRealTime (state, numSamples);
}

} // namespace blockbench

#define BLOCK_BENCHMARK(fn) BENCHMARK (fn)->Arg (64)->Arg (512)
