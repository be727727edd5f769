#include "BlockBench.h"
#include "RealTime.h"

#include "CorrelationMeter.h"
#include "Dabro4TrackProcessor.h"
#include "LoudnessMeter.h"
#include "OversamplerPair.h"
#include "PeakLimiter.h"
#include "SoftClipper.h"
#include "SpaceChorus.h"
#include "StereoBiquad.h"
#include "TruePeakMeter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>

// Dabro4Track at 48 kHz, stereo, 512-sample blocks, HQ on: the whole processor on "Dabro Drums"
// with SPACE and BOUNCE raised, then the engine with one stage on at a time. The engine always
// runs its fixed part (oversampler, DC blocker, limiter, meters, readouts); "fixedChain" is that
// part alone, so a stage's own cost is its figure minus that one.
namespace
{
constexpr double rate = 48000.0;

void fullChain (benchmark::State& state)
{
    Dabro4TrackProcessor processor;   // starts on "Dabro Drums", HQ on
    auto set = [&] (const char* id, float value) {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.apvts.getParameter (id));
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    set ("space", 30.0f);
    set ("bounce", 40.0f);
    processor.setRateAndBufferSizeDetails (rate, 512);
    processor.prepareToPlay (rate, 512);
    juce::MidiBuffer midi;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
}
BENCHMARK (fullChain)->Arg (512);

// The factory start called with 64-sample blocks after a prepare for 8192 or for 64: the cost per
// second must not depend on the prepared maximum.
void preparedLarge (benchmark::State& state)
{
    Dabro4TrackProcessor processor;
    const int prepared = static_cast<int> (state.range (1));
    processor.setRateAndBufferSizeDetails (rate, prepared);
    processor.prepareToPlay (rate, prepared);
    juce::MidiBuffer midi;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
}
BENCHMARK (preparedLarge)->Args ({ 64, 8192 })->Args ({ 64, 64 })->ArgNames ({ "block", "prepared" });

// The engine with every amount at 0, then with one parameter set.
struct EngineRig
{
    std::array<std::atomic<float>, dabro::numEngineParams> values {};
    dabro::RawParamTable table {};
    dabro::DrumBusEngine engine;

    EngineRig()
    {
        for (size_t i = 0; i < values.size(); ++i)
            table[i] = &values[i];
        values[dabro::hqIndex] = 1.0f;
        values[dabro::syncIndex] = 3.0f;
        engine.prepare (rate, 512, 2);
    }
};

void engineWith (benchmark::State& state, dabro::ParamIndex index, float value, bool sidechain = false)
{
    EngineRig rig;
    rig.values[static_cast<size_t> (index)] = value;
    const auto kicks = blockbench::programme (512);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) {
        rig.engine.captureSidechain (kicks, sidechain);
        rig.engine.process (block, rig.table);
    });
}

void fixedChain (benchmark::State& state) { engineWith (state, dabro::inGainIndex, 0.0f); }
BENCHMARK (fixedChain)->Arg (512);
void knock (benchmark::State& state) { engineWith (state, dabro::knockIndex, 70.0f); }
BENCHMARK (knock)->Arg (512);
void weight808 (benchmark::State& state) { engineWith (state, dabro::weightIndex, 70.0f); }
BENCHMARK (weight808)->Arg (512);
void dirt (benchmark::State& state) { engineWith (state, dabro::dirtIndex, 60.0f); }
BENCHMARK (dirt)->Arg (512);
void space (benchmark::State& state) { engineWith (state, dabro::spaceIndex, 60.0f); }
BENCHMARK (space)->Arg (512);
void bounceTempo (benchmark::State& state) { engineWith (state, dabro::bounceIndex, 60.0f); }
BENCHMARK (bounceTempo)->Arg (512);
void bounceSidechain (benchmark::State& state) { engineWith (state, dabro::bounceIndex, 60.0f, true); }
BENCHMARK (bounceSidechain)->Arg (512);
void feel (benchmark::State& state) { engineWith (state, dabro::feelIndex, 60.0f); }
BENCHMARK (feel)->Arg (512);
void width (benchmark::State& state) { engineWith (state, dabro::widthIndex, 60.0f); }
BENCHMARK (width)->Arg (512);

// The clip alone inside the oversampler, x4 (HQ) and x2.
void clip (benchmark::State& state)
{
    ndsp::OversamplerPair oversampler;
    oversampler.prepare (rate, 512);
    oversampler.useHq = state.range (1) != 0;
    dabro::SoftClipper clipper;
    clipper.setAmount (0.5f);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) {
        oversampler.process (block, [&] (juce::AudioBuffer<float>& up, double) { clipper.process (up); });
    });
}
BENCHMARK (clip)->Args ({ 512, 1 })->Args ({ 512, 0 })->ArgNames ({ "block", "x4" });

void limiterAndMeters (benchmark::State& state)
{
    ndsp::PeakLimiter limiter;
    limiter.prepare (rate, 0.05f, 60.0f);   // the programme is about -12 dBFS: the limiter works all the time
    ndsp::TruePeakMeter truePeak;
    ndsp::LoudnessMeter loudness;
    ndsp::CorrelationMeter correlation;
    truePeak.prepare (rate, 2);
    loudness.prepare (rate, 2);
    correlation.prepare (rate, 2);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) {
        limiter.process (block);
        truePeak.process (block);
        loudness.process (block);
        correlation.process (block);
    });
}
BENCHMARK (limiterAndMeters)->Arg (512);

// The SPACE chorus and the knock bell beside the framework units they reproduce sample for
// sample, on the same block in the same run: the pairs read as the saving of each rewrite.
void chorusFramework (benchmark::State& state)
{
    juce::dsp::Chorus<float> chorus;
    chorus.prepare ({ rate, 512, 2 });
    chorus.setCentreDelay (12.0f);
    chorus.setDepth (0.6f);
    chorus.setFeedback (0.09f);
    chorus.setMix (0.3f);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio (block);
        chorus.process (juce::dsp::ProcessContextReplacing<float> (audio));
    });
}
BENCHMARK (chorusFramework)->Arg (512);

void spaceChorus (benchmark::State& state)
{
    dabro::SpaceChorus chorus;
    chorus.prepare ({ rate, 512, 2 });
    chorus.setCentreDelay (12.0f);
    chorus.setDepth (0.6f);
    chorus.setFeedback (0.09f);
    chorus.setMix (0.3f);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) {
        chorus.process (block.getArrayOfWritePointers(), block.getNumChannels(), block.getNumSamples());
    });
}
BENCHMARK (spaceChorus)->Arg (512);

void bellFramework (benchmark::State& state)
{
    juce::dsp::IIR::Coefficients<float>::Ptr section (new juce::dsp::IIR::Coefficients<float> (
        juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (rate, 110.0f, 0.9f, 1.8f)));
    juce::dsp::IIR::Filter<float> filters[2];
    for (auto& filter : filters)
        filter.coefficients = section;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) {
        for (int ch = 0; ch < 2; ++ch)
        {
            float* data = block.getWritePointer (ch);
            for (int i = 0; i < block.getNumSamples(); ++i)
                data[i] = filters[ch].processSample (data[i]);
            filters[ch].snapToZero();
        }
    });
}
BENCHMARK (bellFramework)->Arg (512);

void bellStereoSection (benchmark::State& state)
{
    ndsp::StereoBiquad bell;
    bell.setCoefficients (juce::dsp::IIR::Coefficients<float> (juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (rate, 110.0f, 0.9f, 1.8f)));
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) {
        bell.process (block.getWritePointer (0), block.getWritePointer (1), block.getNumSamples());
    });
}
BENCHMARK (bellStereoSection)->Arg (512);
}
