#pragma once

#include <benchmark/benchmark.h>

namespace qrlbench
{

/** Reports the cost of a benchmark as a fraction of real time: "rt_fraction" is the wall time
    spent per second of audio processed (0.01 = 1 % of one core), with the audio measured at
    48 kHz unless another rate is given. Call after the timing loop. */
inline void reportRealTime (benchmark::State& state, double samplesPerIteration, double sampleRate = 48000.0)
{
    const double audioSeconds = static_cast<double> (state.iterations()) * samplesPerIteration / sampleRate;
    state.counters["rt_fraction"] = benchmark::Counter (audioSeconds,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["rt_percent"] = benchmark::Counter (audioSeconds / 100.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace qrlbench
