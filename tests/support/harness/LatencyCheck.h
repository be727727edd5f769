#pragma once

#include "HarnessCommon.h"

namespace qrltest
{

struct LatencyOptions
{
    std::vector<double> sampleRates { 44100.0, 48000.0, 96000.0 };
    int blockSize = 512;
    std::optional<juce::AudioProcessor::BusesLayout> layout;
    /** Each mode that changes the latency (an empty list of settings is the default mode). */
    std::vector<Settings> modes { Settings {} };
    /** Applied with the bypass for the bypassed run, e.g. a loudness match turned off. */
    Settings bypassSettings;
    double peakTolerance = 0.5;     // samples
    float bypassTolerance = 1.0e-6f;
    double longestLatencySeconds = 0.5;
};

struct LatencyMeasurement
{
    double sampleRate = 0.0;
    int mode = 0;
    int reported = 0;
    double measured = 0.0;          // the refined cross-correlation peak, samples
};

struct LatencyResult : HarnessResult
{
    std::vector<LatencyMeasurement> measurements;
};

/** Checks that the latency a processor reports is the delay it has. For each rate and mode: half
    a second of silence, then 4096 samples of noise low-passed at 4 kHz (so an IIR oversampler's
    group delay sits at its nominal value), then silence. The peak of the input/output
    cross-correlation, refined by a parabola through its neighbours, must lie within
    peakTolerance of getLatencySamples(). Then, bypassed through getBypassParameter(), the
    output must be the input delayed by exactly that latency. */
LatencyResult checkLatency (const ProcessorFactory& factory, const LatencyOptions& options = {});

} // namespace qrltest
