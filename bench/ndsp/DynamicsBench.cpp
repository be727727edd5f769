/*
 * Times five level-dependent units, from a bare envelope follower to a full compressor, on the
 * shared noise at 64 and 512 samples. Each unit is configured before the loop and carries its
 * envelope across iterations, so after the first blocks the figures show settled behaviour rather
 * than the attack from silence. Thresholds sit far below the programme level so that the gain
 * reduction has work to do.
 */
#include "BlockBench.h"

#include "DeEsser.h"
#include "DeHarsh.h"
#include "EnvelopeFollower.h"
#include "PeakLimiter.h"
#include "SoftKneeCompressor.h"

#include <cmath>

// Settings that keep every unit cutting on the benchmark programme.

static void EnvelopeFollower_TwoChannels_Stereo48k (benchmark::State& state)
{
    // One follower per channel, since each holds running state that the other channel must not
    // disturb.
    ndsp::EnvelopeFollower followers[2];
    for (auto& f : followers)
    {
        f.prepare (48000.0);
        f.setTimes (5.0f, 120.0f);
    }
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) {
        for (int ch = 0; ch < 2; ++ch)
        {
            float* x = b.getWritePointer (ch);
            // The follower gets the rectified sample, and its envelope replaces the audio; that is
            // harmless because run restores the block before the next iteration.
            for (int i = 0; i < b.getNumSamples(); ++i)
                x[i] = followers[ch].process (std::abs (x[i]));
        }
    });
}
BLOCK_BENCHMARK (EnvelopeFollower_TwoChannels_Stereo48k);

static void DeHarsh_Stereo48k (benchmark::State& state)
{
    ndsp::DeHarsh unit;
    unit.band.setCutoffFrequency (3500.0f);
    unit.prepare (48000.0, 2);
    unit.follower.setTimes (1.0f, 60.0f);
    // As a linear level this is about -46 dBFS, against a programme at about -12 dBFS.
    unit.threshold = 0.005f;
    unit.slope = 4.0f;
    unit.maxDepth = 0.7f;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { unit.process (b); });
}
BLOCK_BENCHMARK (DeHarsh_Stereo48k);

static void DeEsser_Stereo48k (benchmark::State& state)
{
    ndsp::DeEsser unit;
    unit.prepare (48000.0, 2);
    unit.amount = 1.0f;
    unit.threshold = 0.001f;
    unit.slope = 8.0f;
    unit.maxDepth = 0.8f;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { unit.process (b); });
}
BLOCK_BENCHMARK (DeEsser_Stereo48k);

static void PeakLimiter_Stereo48k (benchmark::State& state)
{
    ndsp::PeakLimiter limiter;
    limiter.prepare (48000.0, 0.1f, 50.0f);
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { limiter.process (b); });
}
BLOCK_BENCHMARK (PeakLimiter_Stereo48k);

static void SoftKneeCompressor_Stereo48k (benchmark::State& state)
{
    ndsp::SoftKneeCompressor comp;
    comp.prepare (48000.0);
    comp.setTimes (5.0f, 80.0f);
    comp.thresholdDb = -30.0f;
    // The slope is 1 / ratio - 1, so -0.75 stands for 4:1: 8 dB over the threshold is cut by 6 dB,
    // leaving 2 dB.
    comp.slope = -0.75f;
    comp.kneeDb = 6.0f;
    comp.makeupDb = 4.0f;
    blockbench::run (state, [&] (juce::AudioBuffer<float>& b) { comp.process (b); });
}
BLOCK_BENCHMARK (SoftKneeCompressor_Stereo48k);
