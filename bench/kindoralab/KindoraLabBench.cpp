#include "BlockBench.h"
#include "RealTime.h"

#include "KindoraLabProcessor.h"
#include "SpaceUnit.h"

#include <benchmark/benchmark.h>

// Kindora Lab at 48 kHz, stereo, 512-sample blocks: the whole processor on "Behind You", then
// the engine with one stage at a time (the others at 0), then the space unit by itself.
namespace
{
constexpr double rate = 48000.0;

struct PlayingHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setPpqPosition (0.0);
        info.setIsPlaying (true);
        return info;
    }
};

void fullChainBehindYou (benchmark::State& state)
{
    KindoraLabProcessor processor;
    PlayingHead head;
    processor.setPlayHead (&head);
    processor.prepareToPlay (rate, 512);
    juce::MidiBuffer midi;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
    processor.setPlayHead (nullptr);
}
BENCHMARK (fullChainBehindYou)->Arg (512);

// The factory start called with 64-sample blocks after a prepare for 8192 or for 64: the cost per
// second must not depend on the prepared maximum.
void preparedLarge (benchmark::State& state)
{
    KindoraLabProcessor processor;
    PlayingHead head;
    processor.setPlayHead (&head);
    const int prepared = static_cast<int> (state.range (1));
    processor.setRateAndBufferSizeDetails (rate, prepared);
    processor.prepareToPlay (rate, prepared);
    juce::MidiBuffer midi;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
    processor.setPlayHead (nullptr);
}
BENCHMARK (preparedLarge)->Args ({ 64, 8192 })->Args ({ 64, 64 })->ArgNames ({ "block", "prepared" });

// One stage alone at 70 %, or the limiter and meters with every stage at 0.
void stage (benchmark::State& state, const char* id, float value)
{
    KindoraLabProcessor processor;
    PlayingHead head;
    processor.setPlayHead (&head);
    for (const char* other : { "throw", "demon", "width", "phone", "reverse", "stutter", "space" })
        processor.apvts.getParameter (other)->setValueNotifyingHost (0.0f);
    if (id != nullptr)
        processor.apvts.getParameter (id)->setValueNotifyingHost (value);
    processor.prepareToPlay (rate, 512);
    juce::MidiBuffer midi;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
    processor.setPlayHead (nullptr);
}
BENCHMARK_CAPTURE (stage, demon, "demon", 0.7f)->Arg (512);
BENCHMARK_CAPTURE (stage, phone, "phone", 0.7f)->Arg (512);
BENCHMARK_CAPTURE (stage, stutter, "stutter", 0.7f)->Arg (512);
BENCHMARK_CAPTURE (stage, throw, "throw", 0.7f)->Arg (512);
BENCHMARK_CAPTURE (stage, spaceWithShimmer, "space", 0.7f)->Arg (512);
BENCHMARK_CAPTURE (stage, reverse, "reverse", 0.7f)->Arg (512);
BENCHMARK_CAPTURE (stage, width, "width", 0.7f)->Arg (512);
BENCHMARK_CAPTURE (stage, limiterAndMeters, nullptr, 0.0f)->Arg (512);

void spaceUnitAlone (benchmark::State& state)
{
    ndsp::SpaceUnit unit;
    unit.prepare (rate, 2, 512);
    unit.setParameters (0.7f, 0.6f, 0.25f, 25.0f, 0.2f, 1.0f);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) { unit.process (block); });
}
BENCHMARK (spaceUnitAlone)->Arg (512);
}
