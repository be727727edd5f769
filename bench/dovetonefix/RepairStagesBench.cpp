/*
 * Times the repair stages one at a time, so that their costs can be compared. Each benchmark
 * builds and prepares a new stage, sets its controls, and hands blockbench::run a lambda that
 * processes the buffer in place, which keeps the setup out of that lambda. The exciter is the
 * exception to running alone, since it works inside an oversampler.
 */
#include "BlockBench.h"

#include "AirExciter.h"
#include "ClickClipRepair.h"
#include "HumRemover.h"
#include "InputAnalyser.h"
#include "OversamplerPair.h"
#include "RoomReducer.h"
#include "SourceMicEq.h"
#include "SpectralDenoiser.h"

// Each repair stage alone on stereo 48 kHz programme in 512-sample blocks, at full amount.
namespace
{
constexpr double rate = 48000.0;
}

static void SpectralDenoiser_Full (benchmark::State& state)
{
    dovetone::SpectralDenoiser denoiser;
    // This prepare takes only the channel count, so the rate constant above does not reach the
    // denoiser.
    denoiser.prepare (2);
    denoiser.setReduction (1.0f);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { denoiser.process (b); });
}
BENCHMARK (SpectralDenoiser_Full)->Arg (512);

static void ClickClipRepair_Full (benchmark::State& state)
{
    dovetone::ClickClipRepair repair;
    repair.prepare (rate, 2);
    // Both repairs are on together, so the figure is their sum and cannot be split between them.
    repair.setDeclick (1.0f);
    repair.setDeclip (1.0f);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { repair.process (b); });
}
BENCHMARK (ClickClipRepair_Full)->Arg (512);

static void HumRemover_Full (benchmark::State& state)
{
    dovetone::HumRemover hum;
    hum.prepare (rate, 2);
    hum.setAmount (1.0f);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { hum.process (b); });
}
BENCHMARK (HumRemover_Full)->Arg (512);

static void RoomReducer_Full (benchmark::State& state)
{
    dovetone::RoomReducer room;
    room.prepare (rate, 2);
    room.setReduction (1.0f);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { room.process (b); });
}
BENCHMARK (RoomReducer_Full)->Arg (512);

// The per-block change check included, as the engine calls it.
static void SourceMicEq_Full (benchmark::State& state)
{
    dovetone::SourceMicEq eq;
    eq.prepare (rate, 512, 2);
    // Built once and passed unchanged, so from the second block on update meets the same values,
    // as with controls at rest.
    const dovetone::SourceMicEq::Controls full { 4.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f };
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) {
        eq.update (full);
        eq.process (b);
    });
}
BENCHMARK (SourceMicEq_Full)->Arg (512);

static void InputAnalyser_Block (benchmark::State& state)
{
    dovetone::InputAnalyser analyser;
    analyser.prepare (rate, 512);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { analyser.process (b); });
}
BENCHMARK (InputAnalyser_Block)->Arg (512);

// The exciter at full air inside the x4 oversampler, as the chain runs it with HQ on.
static void AirExciter_X4Oversampled (benchmark::State& state)
{
    ndsp::OversamplerPair pair;
    pair.prepare (rate, 512);
    // Set after prepare, so these choices hold whatever prepare left there.
    pair.eco.reset();
    pair.ecoRatio = 1;
    pair.useHq = true;

    ndsp::AirExciter exciter;
    // The exciter sees upsampled audio, hence 4 x 48000 = 192000 Hz. This factor must agree with
    // the path that useHq selects.
    exciter.prepare (4.0 * rate, 2, 9000.0f);
    exciter.setDrive (6.0f);
    exciter.setAmount (0.5f);

    // The figure includes the conversion up and back down, not just the exciter.
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) {
        pair.process (b, [&] (juce::AudioBuffer<float>& up, double upRate) { exciter.process (up, upRate); });
    });
}
BENCHMARK (AirExciter_X4Oversampled)->Arg (512);
