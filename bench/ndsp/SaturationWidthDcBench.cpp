/*
 * Times a saturator with each of its four curves, a stereo widener and a DC blocker on the shared
 * noise. The saturator takes its curve from the second benchmark argument, while blockbench::run
 * reads the block size from the first, which gives eight saturator cases.
 */
#include "BlockBench.h"

#include "DcBlocker.h"
#include "Saturator.h"
#include "StereoWidener.h"

static void Saturator_Stereo48k (benchmark::State& state)
{
    ndsp::Saturator saturator;
    saturator.setSampleRate (48000.0);
    saturator.setModel (static_cast<int> (state.range (1)));
    saturator.setDrive (0.8f, 8.0f);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { saturator.process (b); });
}
// Second argument: the curve (0 tanh, 1 tube with its DC blocker, 2 tape, 3 transformer).
BENCHMARK (Saturator_Stereo48k)->ArgsProduct ({ { 64, 512 }, { 0, 1, 2, 3 } });

static void StereoWidener_Stereo48k (benchmark::State& state)
{
    ndsp::StereoWidener widener;
    widener.prepare (48000.0, 2);
    widener.amount = 0.7f;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { widener.process (b); });
}
BLOCK_BENCHMARK (StereoWidener_Stereo48k);

static void DcBlocker_Stereo48k (benchmark::State& state)
{
    ndsp::DcBlocker blocker;
    // The coefficient depends on the sample rate, so it is derived for the 48 kHz the benchmark
    // claims; another rate needs a new value.
    blocker.coefficient = ndsp::DcBlocker::coefficientFor (5.0, 48000.0);
    blocker.reset();
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { blocker.process (b); });
}
BLOCK_BENCHMARK (DcBlocker_Stereo48k);
