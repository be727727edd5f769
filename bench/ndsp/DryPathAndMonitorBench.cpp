/*
 * Times three units that sit beside the main chain: a dry-signal delay, a loudness match and a
 * translation monitor. Each is prepared once outside the loop and keeps its state from block to
 * block, while blockbench::run hands it a fresh copy of the same noise.
 */
#include "BlockBench.h"

#include "DryDelay.h"
#include "LoudnessMatch.h"
#include "TranslationMonitor.h"

static void DryDelay_Replace_Stereo48k (benchmark::State& state)
{
    ndsp::DryDelay delay;
    delay.prepare (2, 12000);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { delay.process (b, 777, true); });
}
BLOCK_BENCHMARK (DryDelay_Replace_Stereo48k);

// A whole block of the A/B protocol: input and output measured, ratio updated, dry gain applied.
static void LoudnessMatch_FullBlock_Stereo48k (benchmark::State& state)
{
    ndsp::LoudnessMatch match;
    match.prepare (48000.0);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) {
        const float in = match.measureInput (b);
        const float out = match.measureOutput (b);
        // Both measurements read the same block, so the factor 1.5 makes the two levels handed to
        // the ratio differ.
        match.updateRatio (in, out * 1.5f, b.getNumSamples());
        match.applyGain (b, true);
    });
}
BLOCK_BENCHMARK (LoudnessMatch_FullBlock_Stereo48k);

static void TranslationMonitor_Stereo48k (benchmark::State& state)
{
    ndsp::TranslationMonitor monitor;
    monitor.prepare (48000.0, 2);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) {
        // The mode is set again for each block, so the cost of that call is part of the figure.
        monitor.setMode (ndsp::TranslationMonitor::club);
        monitor.process (b);
    });
}
BLOCK_BENCHMARK (TranslationMonitor_Stereo48k);
