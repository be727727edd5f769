#include "BlockBench.h"

#include "PitchShifter.h"
#include "SpaceUnit.h"

static void PitchShifter_OctaveUp_Stereo48k (benchmark::State& state)
{
    ndsp::PitchShifter shifter;
    shifter.prepare (48000.0, 2);
    shifter.ratio = 2.0f;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { shifter.process (b, 1.0f); });
}
BLOCK_BENCHMARK (PitchShifter_OctaveUp_Stereo48k);

// The dearest setting: shimmer on, so the octave shifter runs inside the unit as well.
static void SpaceUnit_Shimmer_Stereo48k (benchmark::State& state)
{
    ndsp::SpaceUnit space;
    space.prepare (48000.0, static_cast<int> (state.range (0)));
    space.setParameters (0.8f, 0.7f, 0.35f, 12.0f, 0.5f, 1.0f);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { space.process (b); });
}
BLOCK_BENCHMARK (SpaceUnit_Shimmer_Stereo48k);

static void SpaceUnit_NoShimmer_Stereo48k (benchmark::State& state)
{
    ndsp::SpaceUnit space;
    space.prepare (48000.0, static_cast<int> (state.range (0)));
    space.setParameters (0.8f, 0.7f, 0.35f, 12.0f, 0.0f, 1.0f);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { space.process (b); });
}
BLOCK_BENCHMARK (SpaceUnit_NoShimmer_Stereo48k);
