/*
 * Times the Quorlane Loud processor as a whole and then its stages one by one, so that a change in
 * the total can be traced to a stage. Each benchmark builds and configures its unit before
 * blockbench::run, which takes the block size from the first argument and times the callback on a
 * fresh copy of the same noise. Stage settings are written out here as numbers and do not follow
 * the engine, so they have to be updated by hand when the engine's values change.
 */
#include "BlockBench.h"
#include "RealTime.h"

#include "AirExciter.h"
#include "CeilingLimiter.h"
#include "CorrelationMeter.h"
#include "DeEsser.h"
#include "DeHarsh.h"
#include "LoudnessMeter.h"
#include "OversamplerPair.h"
#include "QuorlaneLoudProcessor.h"
#include "Saturator.h"
#include "ScopeRing.h"
#include "SoftKneeCompressor.h"
#include "StereoBiquad.h"
#include "TruePeakMeter.h"

#include <benchmark/benchmark.h>

// Quorlane Loud at 48 kHz, stereo, 512-sample blocks, HQ on: the whole processor on "Zaza Air",
// then each stage alone with the settings the engine gives it.
namespace
{
constexpr double rate = 48000.0;

void fullChainZazaAir (benchmark::State& state)
{
    QuorlaneLoudProcessor processor;   // starts on "Zaza Air", HQ on
    processor.setRateAndBufferSizeDetails (rate, 512);
    processor.prepareToPlay (rate, 512);
    juce::MidiBuffer midi;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
}
BENCHMARK (fullChainZazaAir)->Arg (512);

// The factory start called with 64-sample blocks after a prepare for 8192 or for 64: the cost per
// second must not depend on the prepared maximum.
void preparedLarge (benchmark::State& state)
{
    QuorlaneLoudProcessor processor;
    // Only the prepare sees this value; run still sends blocks of 64 samples. In the first case
    // the prepared maximum is 128 times the block, so work that scales with the maximum shows up
    // against the 64/64 case.
    const int prepared = static_cast<int> (state.range (1));
    processor.setRateAndBufferSizeDetails (rate, prepared);
    processor.prepareToPlay (rate, prepared);
    juce::MidiBuffer midi;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
}
BENCHMARK (preparedLarge)->Args ({ 64, 8192 })->Args ({ 64, 64 })->ArgNames ({ "block", "prepared" });

void macroEqualiser (benchmark::State& state)
{
    ndsp::StereoBiquad filters[4];
    using Array = juce::dsp::IIR::ArrayCoefficients<float>;
    // The last argument is a linear gain, not decibels: 1.2 lifts by about 1.6 dB, 1.6 by about
    // 4.1 dB, and 0.85 in the fourth filter cuts by about 1.4 dB.
    filters[0].setCoefficients (Array::makePeakFilter (rate, 3500.0f, 0.9f, 1.2f));
    filters[1].setCoefficients (Array::makePeakFilter (rate, 7000.0f, 0.8f, 1.1f));
    filters[2].setCoefficients (Array::makeHighShelf (rate, 12000.0f, 0.5f, 1.6f));
    filters[3].setCoefficients (Array::makePeakFilter (rate, 2200.0f, 1.0f, 0.85f));
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) {
        // The filters run in series and in place, each reading what the one before it wrote.
        for (auto& f : filters)
            f.process (block.getWritePointer (0), block.getWritePointer (1), block.getNumSamples());
    });
}
BENCHMARK (macroEqualiser)->Arg (512);

// The exciter inside the oversampler, at both quality settings; the figure therefore includes the
// way up and down as well as the exciter.
void airLayer (benchmark::State& state)
{
    const bool highQuality = state.range (1) != 0;
    ndsp::OversamplerPair oversampler;
    oversampler.prepare (rate, 512);
    oversampler.useHq = highQuality;
    ndsp::AirExciter exciter;
    // The exciter sees the oversampled signal, so it is prepared for 192 kHz at x4 or 96 kHz at
    // x2. This factor must agree with the one useHq selects, or the exciter is prepared for a rate
    // other than the one it is run at.
    exciter.prepare (rate * (highQuality ? 4 : 2), 2, 8000.0f);
    exciter.setDrive (4.0f);
    exciter.setAmount (0.3f);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) {
        oversampler.process (block, [&] (juce::AudioBuffer<float>& up, double upRate) { exciter.process (up, upRate); });
    });
}
BENCHMARK (airLayer)->Args ({ 512, 1 })->Args ({ 512, 0 })->ArgNames ({ "block", "x4" });

void smoothSaturator (benchmark::State& state)
{
    ndsp::Saturator saturator;
    saturator.setSampleRate (rate);
    saturator.setModel (ndsp::Saturator::tubeCurve);
    // The drive works out at 0.132, a light setting compared with the 0.8 used in the saturator's
    // own benchmark.
    saturator.setDrive (0.3f * 0.44f, 4.0f);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) { saturator.process (block); });
}
BENCHMARK (smoothSaturator)->Arg (512);

void busGlue (benchmark::State& state)
{
    ndsp::SoftKneeCompressor compressor;
    compressor.setTimes (8.0f, 140.0f);
    compressor.prepare (rate);
    compressor.kneeDb = 8.0f;
    compressor.thresholdDb = -13.4f;
    // A ratio of 2.25:1 gives a slope of about -0.556: well above the knee, 9 dB over the
    // threshold is cut by 5 dB and leaves 4 dB.
    compressor.slope = 1.0f / 2.25f - 1.0f;
    compressor.makeupDb = 1.644f;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) { compressor.process (block); });
}
BENCHMARK (busGlue)->Arg (512);

void deHarsh (benchmark::State& state)
{
    ndsp::DeHarsh unit;
    unit.band.setType (juce::dsp::StateVariableTPTFilterType::bandpass);
    unit.band.setCutoffFrequency (3200.0f);
    unit.band.setResonance (1.4f);
    unit.follower.setTimes (1.0f, 45.0f);
    unit.prepare (rate, 2);
    // This linear level is -18 dBFS, since 10^(-18/20) is 0.125893.
    unit.threshold = 0.125893f;
    unit.slope = 4.85f;
    unit.maxDepth = 0.545f;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) { unit.process (block); });
}
BENCHMARK (deHarsh)->Arg (512);

void deEss (benchmark::State& state)
{
    ndsp::DeEsser unit;
    unit.prepare (rate, 2);
    unit.amount = 0.75f;
    unit.slope = 12.5f;
    unit.maxDepth = 0.7875f;
    // About -28 dBFS as a linear level, far higher than the 0.001 in the unit's own benchmark, so
    // the two figures are not for the same workload.
    unit.threshold = 0.04f;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) { unit.process (block); });
}
BENCHMARK (deEss)->Arg (512);

void ceilingLimiter (benchmark::State& state)
{
    loud::CeilingLimiter limiter;
    limiter.prepare (rate, 2);
    // 0.05 is about -26 dBFS, some 14 dB below the programme.
    limiter.setCeiling (0.05f);   // the programme is about -12 dBFS: the limiter works all the time
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) { limiter.process (block); });
}
BENCHMARK (ceilingLimiter)->Arg (512);

// The usual case: the programme's peaks stay under a -1 dB ceiling, so the peak screen lets
// almost every sample rest at unity.
void ceilingLimiterResting (benchmark::State& state)
{
    loud::CeilingLimiter limiter;
    limiter.prepare (rate, 2);
    // 0.891 is 10^(-1/20). Apart from this ceiling the set-up matches ceilingLimiter, so the gap
    // between the two figures is the price of active limiting.
    limiter.setCeiling (0.891f);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) { limiter.process (block); });
}
BENCHMARK (ceilingLimiterResting)->Arg (512);

void metersAndScope (benchmark::State& state)
{
    ndsp::TruePeakMeter truePeak;
    ndsp::LoudnessMeter loudness;
    ndsp::CorrelationMeter correlation;
    ndsp::ScopeRing scope;
    truePeak.prepare (rate, 2);
    loudness.prepare (rate, 2);
    correlation.prepare (rate, 2);
    // All four readers take the same block one after another, so the figure is their sum and does
    // not tell which of them costs most.
    blockbench::run (state, [&] (juce::AudioBuffer<float>& block) {
        truePeak.process (block);
        loudness.process (block);
        correlation.process (block);
        scope.write (block);
    });
}
BENCHMARK (metersAndScope)->Arg (512);
}
