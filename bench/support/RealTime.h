#pragma once

#include <benchmark/benchmark.h>

namespace qrlbench
{

/** Name of the counter that carries the seconds of audio one iteration processes. The suite's
    console reporter (BenchMain.cpp) turns it into the line's label, "x.xx % of one core (CPU
    time)": the benchmark thread's CPU time per second of audio, times 100. */
inline constexpr const char* audioSecondsCounter = "audio_seconds";

/** Name of the counter that carries the CPU seconds per iteration of a peer timed beside the
    product in the same run (BundleBench.h); the reporter prints the peer's percentage and the
    product's ratio to it before the product's own figure. */
inline constexpr const char* peerCpuSecondsCounter = "peer_cpu_seconds";

/** Records how much audio each iteration processed, measured at 48 kHz unless another rate is
    given, so that the cost prints as a percentage of one core. Call after the timing loop. */
inline void reportRealTime (benchmark::State& state, double samplesPerIteration, double sampleRate = 48000.0)
{
    const double audioSeconds = static_cast<double> (state.iterations()) * samplesPerIteration / sampleRate;
    state.counters[audioSecondsCounter] = benchmark::Counter (audioSeconds, benchmark::Counter::kAvgIterations);
}

} // namespace qrlbench
