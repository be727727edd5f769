#include "BlockBench.h"

#include "HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

// The shared half-band oversampler, up and down with nothing in between, stereo. Second argument:
// the factor's exponent (1: x2, 2: x4).
static void HalfBandOversampler_RoundTrip_Stereo48k (benchmark::State& state)
{
    ndsp::HalfBandOversampler oversampler;
    oversampler.prepare (2, static_cast<int> (state.range (1)), static_cast<int> (state.range (0)));
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) {
        auto up = oversampler.processUp (b.getArrayOfWritePointers(), 2, b.getNumSamples());
        benchmark::DoNotOptimize (up.getWritePointer (0));
        oversampler.processDown (b.getArrayOfWritePointers(), 2, b.getNumSamples());
    });
}
BENCHMARK (HalfBandOversampler_RoundTrip_Stereo48k)->ArgsProduct ({ { 64, 512 }, { 1, 2 } });

// The framework's polyphase IIR oversampler at maximum quality with whole-sample latency, which
// the products used before: the reference for the figure above.
static void FrameworkOversampling_RoundTrip_Stereo48k (benchmark::State& state)
{
    using Os = juce::dsp::Oversampling<float>;
    Os oversampler (2, static_cast<size_t> (state.range (1)), Os::filterHalfBandPolyphaseIIR, true, true);
    oversampler.initProcessing (static_cast<size_t> (state.range (0)));
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) {
        juce::dsp::AudioBlock<float> block (b);
        auto up = oversampler.processSamplesUp (block);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampler.processSamplesDown (block);
    });
}
BENCHMARK (FrameworkOversampling_RoundTrip_Stereo48k)->ArgsProduct ({ { 64, 512 }, { 1, 2 } });
