/*
 * Drives RepairEngine block by block with parameters from EngineParamsFixture, then reads its
 * meters and output. play() feeds a 440 Hz tone made by toneBlock() and throws the audio away, so
 * checks that follow it look at the engine's state alone. The edge cases are a table of named
 * lambdas, each handed its own prepared engine; the later tests prepare at other rates, or not at
 * all. Settings change by storing into the fixture, and the engine picks them up in process().
 */
#include "EngineParamsFixture.h"
#include "RepairEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using dovetone::RepairEngine;
using dovetone::RepairEngineParams;
using Fixture = dovetone::test::EngineParamsFixture;

// start is the position of the first sample in the whole tone, so successive blocks join without a
// jump in phase. All channels carry the same samples.
juce::AudioBuffer<float> toneBlock (int channels, int numSamples, float amplitude, double hz, double rate, int64_t start)
{
    juce::AudioBuffer<float> block (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            block.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) (start + i) / rate));
    return block;
}

// The tone starts again from sample 0 on every call, while the engine keeps its state, so a second
// call continues from the levels the first one reached.
void play (RepairEngine& engine, const Fixture& fixture, int blocks, int blockSize, float amplitude, double rate = 48000.0,
           int channels = 2)
{
    for (int b = 0; b < blocks; ++b)
    {
        auto block = toneBlock (channels, blockSize, amplitude, 440.0, rate, (int64_t) b * blockSize);
        engine.process (block, fixture.params);
    }
}

struct EdgeCase
{
    const char* name;
    std::function<void (RepairEngine&, Fixture&)> check;
};

// The engine's edge cases, each on a freshly prepared stereo engine at 48 kHz with 256-sample
// blocks and the layout defaults.
const EdgeCase edgeCases[] {
    { "an empty block changes nothing",
      [] (RepairEngine& engine, Fixture& fixture) {
          // Four blocks of sound first move the meters off their starting values, so that an empty
          // block which decayed or reset one would show.
          play (engine, fixture, 4, 256, 0.3f);
          const auto scopeBefore = engine.getScope().writePosition();
          const float peakBefore = engine.getInputPeak();
          const float trackBefore = engine.getLevelTrackDb();
          juce::AudioBuffer<float> empty (2, 0);
          engine.process (empty, fixture.params);
          EXPECT_EQ (engine.getScope().writePosition(), scopeBefore);
          EXPECT_EQ (engine.getInputPeak(), peakBefore);
          EXPECT_EQ (engine.getLevelTrackDb(), trackBefore);
      } },
    { "level 0 leaves the leveler idle while the tracker follows",
      [] (RepairEngine& engine, Fixture& fixture) {
          fixture.set (RepairEngineParams::level, 0.0f);
          // 200 blocks are about 1.07 s, time for the tracker to follow the tone. Once level goes
          // to 100, the 40 blocks below, about 0.21 s, are enough for a reduction to appear.
          play (engine, fixture, 200, 256, 0.5f);
          EXPECT_EQ (engine.getLevelerReductionDb(), 0.0f);
          EXPECT_GT (engine.getLevelTrackDb(), -20.0f) << "the tracker rises towards the loud tone";
          fixture.set (RepairEngineParams::level, 100.0f);
          play (engine, fixture, 40, 256, 0.5f);
          EXPECT_LT (engine.getLevelerReductionDb(), 0.0f);
      } },
    { "fix and room 0 leave quiet passages alone, any room amount lowers them",
      [] (RepairEngine& engine, Fixture& fixture) {
          fixture.set (RepairEngineParams::fix, 0.0f);
          fixture.set (RepairEngineParams::room, 0.0f);
          play (engine, fixture, 400, 256, 0.001f);   // -60 dBFS, far below -46, for two seconds
          EXPECT_EQ (engine.getRoomGain(), 1.0f);
          fixture.set (RepairEngineParams::room, 1.0f);
          play (engine, fixture, 400, 256, 0.001f);
          // -6 dB is a gain of about 0.501, so even room at 1 has to bring the gain down to nearly
          // half or lower.
          EXPECT_LT (engine.getRoomGain(), std::pow (10.0f, -6.0f / 20.0f));
      } },
    { "an output change is a 20 ms linear ramp",
      [] (RepairEngine& engine, Fixture& fixture) {
          fixture.set (RepairEngineParams::output, -24.0f);
          // 2560 samples outlast the 960-sample ramp, so the gain has arrived at -24 dB before the
          // next change starts.
          play (engine, fixture, 10, 256, 0.1f);
          const float low = std::pow (10.0f, -24.0f / 20.0f), high = std::pow (10.0f, 24.0f / 20.0f);
          EXPECT_NEAR (engine.getOutputGain(), low, 1.0e-5f);
          fixture.set (RepairEngineParams::output, 24.0f);
          play (engine, fixture, 1, 480, 0.1f);   // half of the 960 steps of 20 ms
          // The ramp is linear in gain, not in decibels: halfway between 0.0631 and 15.849 is
          // 7.956, where a ramp in decibels would stand at 1.0.
          EXPECT_NEAR (engine.getOutputGain(), 0.5f * (low + high), 1.0e-3f);
          play (engine, fixture, 1, 480, 0.1f);
          EXPECT_NEAR (engine.getOutputGain(), high, 1.0e-4f);
      } },
    { "a mono buffer runs on one channel",
      [] (RepairEngine& engine, Fixture& fixture) {
          // Turns on width, which has no second channel to work with here, along with nr, hum and
          // declick, in an engine prepared for two channels.
          fixture.set (RepairEngineParams::width, 100.0f);
          fixture.set (RepairEngineParams::nr, 50.0f);
          fixture.set (RepairEngineParams::hum, 50.0f);
          fixture.set (RepairEngineParams::declick, 50.0f);
          bool finite = true;
          for (int b = 0; b < 30; ++b)
          {
              auto block = toneBlock (1, 256, 0.3f, 440.0, 48000.0, b * 256);
              engine.process (block, fixture.params);
              for (int i = 0; i < 256; ++i)
                  finite = finite && std::isfinite (block.getSample (0, i));
          }
          EXPECT_TRUE (finite);
          EXPECT_EQ (engine.getCorrelation(), 1.0f);
          EXPECT_GT (engine.getOutputPeak(), 0.01f);
      } },
};

TEST (RepairEngine, EdgeCases)
{
    for (const auto& edge : edgeCases)
    {
        SCOPED_TRACE (edge.name);
        RepairEngine engine;
        Fixture fixture;
        engine.prepare (48000.0, 256, 2);
        edge.check (engine, fixture);
    }
}

// The cell-phone sample-and-hold takes a new sample at 8 kHz: every input sample at or below
// that rate, every sixth at 48 kHz.
TEST (RepairEngine, CellPhoneHoldFollowsEightKilohertz)
{
    // The step is 8000 / rate, capped at 1: 6000 Hz would give 1.33 and is held at 1, while 48000
    // Hz gives 1/6.
    const std::pair<double, float> cases[] { { 8000.0, 1.0f }, { 6000.0, 1.0f }, { 48000.0, 1.0f / 6.0f } };
    for (const auto& [rate, step] : cases)
    {
        RepairEngine engine;
        engine.prepare (rate, 256, 2);
        EXPECT_FLOAT_EQ (engine.getCellPhaseStep(), step) << rate;

        Fixture fixture;
        fixture.set (RepairEngineParams::cell, 1.0f);
        bool finite = true;
        for (int b = 0; b < 20; ++b)
        {
            auto block = toneBlock (2, 256, 0.5f, 440.0, rate, b * 256);
            engine.process (block, fixture.params);
            for (int i = 0; i < 256; ++i)
                finite = finite && std::isfinite (block.getSample (0, i)) && std::abs (block.getSample (0, i)) <= 1.0f;
        }
        EXPECT_TRUE (finite) << rate;
    }
}

// With bypass on, every output sample equals the input sample from getLatencySamples() earlier,
// with and without HQ; HQ adds the oversampler's delay on top of the two stage delays.
TEST (RepairEngine, BypassIsTheInputDelayedByTheReportedLatency)
{
    for (const float hq : { 1.0f, 0.0f })
    {
        RepairEngine engine;
        Fixture fixture;
        fixture.set (RepairEngineParams::hq, hq);
        fixture.set (RepairEngineParams::bypass, 1.0f);
        // The quality is chosen before prepare() so that the latency read after it already
        // includes the oversampler when hq is on.
        engine.chooseQuality (fixture.params);
        engine.prepare (44100.0, 512, 2);
        const int latency = engine.getLatencySamples();
        EXPECT_EQ (latency > RepairEngine::fixedLatencySamples, hq > 0.5f);

        juce::Random random (3);
        std::vector<float> input (6000), output;
        for (auto& x : input)
            x = 2.0f * random.nextFloat() - 1.0f;
        for (size_t start = 0; start < input.size(); start += 512)
        {
            // The last block is short: 6000 is eleven blocks of 512 and one of 368.
            const int n = (int) std::min<size_t> (512, input.size() - start);
            juce::AudioBuffer<float> block (2, n);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, input.data() + start, n);
            engine.process (block, fixture.params);
            output.insert (output.end(), block.getReadPointer (1), block.getReadPointer (1) + n);
        }
        // The first latency samples come from the empty delay, so zeros are expected there.
        // Equality is exact, which a gain or filter on the bypassed path would break.
        for (size_t i = 0; i < output.size(); ++i)
            ASSERT_EQ (output[i], i >= (size_t) latency ? input[i - (size_t) latency] : 0.0f) << i;
    }
}

TEST (RepairEngine, UnpreparedEngineLeavesTheBufferAlone)
{
    RepairEngine engine;
    Fixture fixture;
    auto block = toneBlock (2, 128, 0.5f, 1000.0, 48000.0, 0);
    // Copied before the call, since process() works in place and any change would alter the block
    // itself.
    const auto copy = block;
    engine.process (block, fixture.params);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (block.getSample (1, i), copy.getSample (1, i));
}

} // namespace
