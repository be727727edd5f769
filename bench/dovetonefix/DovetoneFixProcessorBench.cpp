#include "BlockBench.h"

#include "ApplyPreset.h"
#include "DovetoneFixProcessor.h"
#include "MicVoicing.h"

#include <benchmark/benchmark.h>

#include <chrono>

// The whole Dovetone Fix processor at 48 kHz, stereo, 512-sample blocks, on the presets that
// load it most; then the voicing convolution alone and the cost of building and preparing.
namespace
{
constexpr double rate = 48000.0;

void setValue (DovetoneFixProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void usePreset (DovetoneFixProcessor& p, const char* name)
{
    for (const auto& preset : DovetoneFixProcessor::makeFactoryPresets())
        if (preset.name == name)
            applyPreset (p.apvts, preset);
}

// Arguments: block size, preset (0 "Voice Memo Gold", 1 "Full Restoration"), HQ, cell.
void processor (benchmark::State& state)
{
    DovetoneFixProcessor p;
    usePreset (p, state.range (1) == 0 ? "Voice Memo Gold" : "Full Restoration");
    setValue (p, "hq", (float) state.range (2));
    setValue (p, "cell", (float) state.range (3));
    p.setRateAndBufferSizeDetails (rate, 512);
    p.prepareToPlay (rate, 512);
    juce::MidiBuffer midi;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) { p.processBlock (block, midi); });
}
BENCHMARK (processor)
    ->Args ({ 512, 0, 1, 0 })
    ->Args ({ 512, 0, 0, 0 })
    ->Args ({ 512, 1, 1, 0 })
    ->Args ({ 512, 1, 0, 0 })
    ->Args ({ 512, 0, 1, 1 })
    ->ArgNames ({ "block", "fullRestoration", "hq", "cell" });

// The factory start called with small blocks after a prepare for 8192 or for the call size:
// the cost per second must not depend on the prepared maximum.
void processorPreparedLarge (benchmark::State& state)
{
    DovetoneFixProcessor p;
    const int prepared = (int) state.range (1);
    p.setRateAndBufferSizeDetails (rate, prepared);
    p.prepareToPlay (rate, prepared);
    juce::MidiBuffer midi;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) { p.processBlock (block, midi); });
}
BENCHMARK (processorPreparedLarge)
    ->Args ({ 64, 8192 })
    ->Args ({ 64, 64 })
    ->Args ({ 32, 8192 })
    ->Args ({ 32, 32 })
    ->ArgNames ({ "block", "prepared" });

// The voicing alone; argument: the call size (the convolver's partition is fixed).
void voicingConvolution (benchmark::State& state)
{
    dovetone::MicVoicing voicing;
    voicing.prepare (rate, 2);
    voicing.selectTargetAtOnce (1);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) { voicing.process (block); });
}
BENCHMARK (voicingConvolution)->Arg (512)->Arg (64);

// Construction (default preset) and the first prepare, which designs both voicings.
void constructAndPrepare (benchmark::State& state)
{
    for (auto _ : state)
    {
        DovetoneFixProcessor p;
        p.prepareToPlay (rate, 512);
        benchmark::DoNotOptimize (p.engine.getLatencySamples());
    }
}
BENCHMARK (constructAndPrepare)->Unit (benchmark::kMillisecond)->Iterations (10);
} // namespace
