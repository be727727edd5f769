/*
 * Times a modulated delay, a wobble and a ring modulator on the shared noise, next to a run that
 * does nothing but the copy. The units live outside the loop, so their modulation moves on from
 * block to block although the input repeats. Subtracting the copy-only figure at the same block
 * size gives a unit's own cost.
 */
#include "BlockBench.h"

#include "FeelWobble.h"
#include "ModulatedDelay.h"
#include "RingModulator.h"

// Each unit at settings where every step of its loop runs.
static void ModulatedDelay_Doubler_Stereo48k (benchmark::State& state)
{
    ndsp::ModulatedDelay delay;
    delay.prepare (48000.0, 2);
    delay.baseDelay = 1100.0f;
    delay.depth = 150.0f;
    // Feedback and mix are both above zero, so the feedback path and the blend of dry and delayed
    // signal both count.
    delay.feedback = 0.3f;
    delay.mix = 0.5f;
    delay.lfos[0].setFrequency (0.8);
    delay.lfos[1].setFrequency (0.8);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { delay.process (b); });
}
BLOCK_BENCHMARK (ModulatedDelay_Doubler_Stereo48k);

static void FeelWobble_FullAmount_Stereo48k (benchmark::State& state)
{
    ndsp::FeelWobble wobble;
    wobble.prepare (48000.0, 2);
    wobble.amount = 1.0f;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { wobble.process (b); });
}
BLOCK_BENCHMARK (FeelWobble_FullAmount_Stereo48k);

static void RingModulator_FullDepth_Stereo48k (benchmark::State& state)
{
    ndsp::RingModulator ring;
    ring.prepare (48000.0, 2);
    ring.carrier.setFrequency (90.0);
    ring.depth = 1.0f;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { ring.process (b); });
}
BLOCK_BENCHMARK (RingModulator_FullDepth_Stereo48k);

// The copy alone, to read the figures above against.
static void BlockCopyOnly_Stereo48k (benchmark::State& state)
{
    // The empty callback still goes through run, so this figure holds the block copy and the
    // optimiser barriers that the other figures contain too.
    blockbench::run (state, [] (juce::AudioBuffer<float>&) {});
}
BLOCK_BENCHMARK (BlockCopyOnly_Stereo48k);
