#include "RealTime.h"

#include "FactoryWavetables.h"
#include "RavikProcessor.h"

#include <cstdlib>
#include <memory>

namespace
{

/** The processor keeps its model folder under the user's home; a benchmark run keeps it in a
    temporary one instead. */
void useTemporaryHome()
{
    static const juce::TemporaryFile home;
    static const bool done = [] {
        home.getFile().createDirectory();
        return ::setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1) == 0;
    }();
    juce::ignoreUnused (done);
}

/** A whole construction as a host or a song render does it: parameter tree, default preset,
    factory tables, capture services and pools; and the destruction that follows it. */
void BM_RavikProcessorConstruction (benchmark::State& state)
{
    useTemporaryHome();

    for (auto _ : state)
    {
        auto processor = std::make_unique<RavikProcessor>();
        benchmark::DoNotOptimize (processor.get());
        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_RavikProcessorConstruction)->Unit (benchmark::kMillisecond)->UseRealTime();

/** The first processor of a process also builds the factory tables, which later ones share:
    the same construction plus a fresh build of all six tables. */
void BM_RavikProcessorFirstConstruction (benchmark::State& state)
{
    useTemporaryHome();

    for (auto _ : state)
    {
        auto tables = ravik::factory::buildAllTables();
        auto processor = std::make_unique<RavikProcessor>();
        benchmark::DoNotOptimize (tables.data());
        benchmark::DoNotOptimize (processor.get());
        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_RavikProcessorFirstConstruction)->Unit (benchmark::kMillisecond)->UseRealTime();

/** Block processing with host blocks of twice the prepared size, so every block is split. */
void BM_RavikProcessorSplitBlocks (benchmark::State& state)
{
    useTemporaryHome();
    constexpr int prepared = 256;
    constexpr int hostBlock = 512;

    RavikProcessor processor;
    processor.prepareToPlay (48000.0, prepared);

    juce::AudioBuffer<float> buffer (2, hostBlock);
    juce::MidiBuffer midi;
    for (int note : { 48, 55, 60, 64 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), note);
    processor.processBlock (buffer, midi);

    for (auto _ : state)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 300);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    qrlbench::reportRealTime (state, hostBlock);
}
BENCHMARK (BM_RavikProcessorSplitBlocks);

} // namespace
