#include "BlockBench.h"

#include "CorrelationMeter.h"
#include "LoudnessMeter.h"
#include "TruePeakMeter.h"

static void TruePeakMeter_Stereo48k (benchmark::State& state)
{
    ndsp::TruePeakMeter meter;
    meter.prepare (48000.0, 2);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { meter.process (b); });
}
BLOCK_BENCHMARK (TruePeakMeter_Stereo48k);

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
