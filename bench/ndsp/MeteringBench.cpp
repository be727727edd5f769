#include "BlockBench.h"

#include "CorrelationMeter.h"
#include "LoudnessMatch.h"
#include "LoudnessMeter.h"
#include "TruePeakMeter.h"

static void TruePeakMeter_Stereo48k (benchmark::State& state)
{
    ndsp::TruePeakMeter meter;
    meter.prepare (48000.0, 2);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { meter.process (b); });
}
BLOCK_BENCHMARK (TruePeakMeter_Stereo48k);

// The four-wide form alone, as a processor without AVX runs it.
static void TruePeakMeter_Stereo48k_WithoutAvx (benchmark::State& state)
{
    ndsp::TruePeakMeter meter;
    meter.prepare (48000.0, 2);
    meter.useAvx = false;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { meter.process (b); });
}
BLOCK_BENCHMARK (TruePeakMeter_Stereo48k_WithoutAvx);

static void LoudnessMeter_Stereo48k (benchmark::State& state)
{
    ndsp::LoudnessMeter meter;
    meter.prepare (48000.0, 2);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { meter.process (b); });
}
BLOCK_BENCHMARK (LoudnessMeter_Stereo48k);

static void CorrelationMeter_Stereo48k (benchmark::State& state)
{
    ndsp::CorrelationMeter meter;
    meter.prepare (48000.0, 2);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { meter.process (b); });
}
BLOCK_BENCHMARK (CorrelationMeter_Stereo48k);

// The loudness match as an engine runs it on every block: the input held before the chain, then
// measured with the output after it (here the same block, a chain that leaves it as it is) in one
// pass that also moves the ratio. LoudnessMatch_FullBlock measures the two apart.
static void LoudnessMatch_OnePass_Stereo48k (benchmark::State& state)
{
    ndsp::LoudnessMatch match;
    match.prepare (48000.0, static_cast<int> (state.range (0)));
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) {
        match.holdInput (b);
        match.measureAndUpdate (b, b.getNumSamples());
    });
}
BLOCK_BENCHMARK (LoudnessMatch_OnePass_Stereo48k);
