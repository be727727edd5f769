#include "BlockBench.h"

#include "OversamplerPair.h"
#include "Saturator.h"

// The pair with a tanh saturation stage, as the products' non-linear stages run it. Second
// argument: 1 for the x4 high-quality oversampler, 0 for the x2 economical one.
static void OversamplerPair_TanhStage_Stereo48k (benchmark::State& state)
{
    ndsp::OversamplerPair pair;
    pair.prepare (48000.0, static_cast<int> (state.range (0)));
    pair.useHq = state.range (1) != 0;

    ndsp::Saturator saturator;
    saturator.setModel (ndsp::Saturator::tanhCurve);
    saturator.setDrive (0.8f, 8.0f);
    auto stage = [&] (juce::AudioBuffer<float>& up, double rate) {
        saturator.setSampleRate (rate);
        saturator.process (up);
    };

    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { pair.process (b, stage); });
}
BENCHMARK (OversamplerPair_TanhStage_Stereo48k)->ArgsProduct ({ { 64, 512 }, { 1, 0 } });

// The pair alone, with a stage that does nothing.
static void OversamplerPair_EmptyStage_Stereo48k (benchmark::State& state)
{
    ndsp::OversamplerPair pair;
    pair.prepare (48000.0, static_cast<int> (state.range (0)));
    pair.useHq = state.range (1) != 0;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { pair.process (b, [] (juce::AudioBuffer<float>&, double) {}); });
}
BENCHMARK (OversamplerPair_EmptyStage_Stereo48k)->ArgsProduct ({ { 64, 512 }, { 1, 0 } });
