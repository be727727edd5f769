#include "BlockBench.h"

#include "EchoRing.h"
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

// The shimmer's form inside the space tank: one channel, an octave up.
static void PitchShifter_OctaveUp_Mono48k (benchmark::State& state)
{
    ndsp::PitchShifter shifter;
    shifter.prepare (48000.0, 1);
    shifter.ratio = 2.0f;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { shifter.process (b.getArrayOfWritePointers(), 1, b.getNumSamples(), 1.0f); });
}
BLOCK_BENCHMARK (PitchShifter_OctaveUp_Mono48k);

// A ping-pong echo of a dotted eighth at 120 BPM with feedback 0.45, four samples at a time as
// the throw echo runs it.
static void EchoRing_PingPong_Stereo48k (benchmark::State& state)
{
    ndsp::EchoRing ring;
    ring.prepare (72000);
    ring.setDelay (18000.0f);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) {
        float* left = b.getWritePointer (0);
        float* right = b.getWritePointer (1);
        for (int i = 0; i + 4 <= b.getNumSamples(); i += 4)
        {
            float tapL[4], tapR[4], intoL[4], intoR[4];
            ring.popFour (0, tapL);
            ring.popFour (1, tapR);
            for (int j = 0; j < 4; ++j)
            {
                intoL[j] = right[i + j] + 0.45f * tapR[j];
                intoR[j] = left[i + j] + 0.45f * tapL[j];
                left[i + j] += 0.5f * tapL[j];
                right[i + j] += 0.5f * tapR[j];
            }
            ring.pushFour (0, intoL);
            ring.pushFour (1, intoR);
        }
    });
}
BLOCK_BENCHMARK (EchoRing_PingPong_Stereo48k);
