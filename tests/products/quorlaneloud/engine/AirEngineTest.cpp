#include <gtest/gtest.h>

#include "AirEngine.h"
#include "AllocationCounter.h"
#include "LoudTestSignals.h"

#include <array>
#include <atomic>
#include <cmath>

namespace
{

// The engine's raw parameter table backed by atomics the test owns, starting at the defaults of
// the product's layout.
struct TestParams
{
    std::array<std::atomic<float>, loud::numEngineParams> values;
    loud::RawParamTable table {};

    TestParams()
    {
        const float defaults[loud::numEngineParams] { 35, 18, 40, 44, 35, 70, 30, -1, 100, 0, 0, 0, 0, 1 };
        for (int i = 0; i < loud::numEngineParams; ++i)
        {
            values[static_cast<size_t> (i)].store (defaults[i]);
            table[static_cast<size_t> (i)] = &values[static_cast<size_t> (i)];
        }
    }

    void set (loud::ParamIndex index, float v) { values[static_cast<size_t> (index)].store (v); }

    void allAmountsZero()
    {
        for (auto index : { loud::loudIndex, loud::gasIndex, loud::airIndex, loud::smoothIndex, loud::harshIndex,
                            loud::sprotectIndex, loud::busIndex })
            set (index, 0.0f);
    }
};

constexpr int blockSize = 512;

void run (loud::AirEngine& engine, TestParams& params, juce::AudioBuffer<float>& signal, int block = blockSize)
{
    loudtest::inBlocks (signal, block, [&] (juce::AudioBuffer<float>& view) { engine.process (view, params.table); });
}

// Noise low-passed at 4 kHz after half a second of silence: a correlation probe whose delay is
// not blurred by the oversampler's filters.
juce::AudioBuffer<float> latencyProbe (double rate)
{
    const int silence = static_cast<int> (0.5 * rate);
    auto noise = loudtest::noise (2, 4096, 0.25f, 11);
    juce::AudioBuffer<float> b (2, silence + 4096 + static_cast<int> (0.1 * rate));
    b.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        float state = 0.0f;
        const float a = std::exp (-2.0f * juce::MathConstants<float>::pi * 4000.0f / static_cast<float> (rate));
        for (int i = 0; i < 4096; ++i)
        {
            state = (1.0f - a) * noise.getSample (ch, i) + a * state;
            b.setSample (ch, silence + i, state);
        }
    }
    return b;
}

struct RateAndQuality
{
    double rate;
    bool hq;
};

class AirEngineLatency : public ::testing::TestWithParam<RateAndQuality> {};

// What the engine reports is what its processed and bypassed outputs really carry, and the two
// line up at lag 0, so a host's compensation and an A/B comparison are both right.
TEST_P (AirEngineLatency, ProcessedAndBypassedOutputsCarryTheReportedDelay)
{
    const auto c = GetParam();
    TestParams params;
    params.set (loud::hqIndex, c.hq ? 1.0f : 0.0f);

    loud::AirEngine processedEngine, bypassedEngine;
    processedEngine.prepare (c.rate, blockSize, 2);
    bypassedEngine.prepare (c.rate, blockSize, 2);

    const auto input = latencyProbe (c.rate);
    auto processed = input;
    run (processedEngine, params, processed);
    const int latency = processedEngine.latencySamples();
    EXPECT_GT (processedEngine.oversamplerLatencySamples(), 0);
    EXPECT_NEAR (loudtest::bestLag (input, processed, 400), latency, 0.5);

    TestParams bypassParams;
    bypassParams.set (loud::hqIndex, c.hq ? 1.0f : 0.0f);
    bypassParams.set (loud::bypassIndex, 1.0f);
    auto bypassed = input;
    // The first block still runs with the default latency guess of a fresh engine; both engines
    // chose their oversampler in the first block, so from then on their delays match.
    run (bypassedEngine, bypassParams, bypassed);
    ASSERT_EQ (bypassedEngine.latencySamples(), latency);
    const int from = static_cast<int> (0.4 * c.rate);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (bypassed.getSample (ch, i), input.getSample (ch, i - latency), 1.0e-6f) << i;

    EXPECT_NEAR (loudtest::bestLag (bypassed, processed, 60), 0.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P (Rates, AirEngineLatency,
                          ::testing::Values (RateAndQuality { 44100.0, true }, RateAndQuality { 44100.0, false },
                                             RateAndQuality { 48000.0, true }, RateAndQuality { 48000.0, false },
                                             RateAndQuality { 96000.0, true }, RateAndQuality { 96000.0, false }));

// The air layer is faded back in phase with the block it came from: with air at 50 % and every
// other stage idle, tones from 100 Hz to 2 kHz come out at one level. A layer late by the
// oversampler's delay would comb (a notch near 1.2 kHz for 20 samples at 48 kHz).
TEST (AirEngine, AirLayerAddsInPhase)
{
    for (bool hq : { true, false })
    {
        const double rate = 48000.0;
        TestParams params;
        params.allAmountsZero();
        params.set (loud::airIndex, 50.0f);
        params.set (loud::ceilingIndex, 0.0f);
        params.set (loud::hqIndex, hq ? 1.0f : 0.0f);

        double lowest = 100.0, highest = -100.0;
        for (double f = 100.0; f <= 2000.0; f += 100.0)
        {
            loud::AirEngine engine;
            engine.prepare (rate, blockSize, 2);
            const int n = static_cast<int> (0.3 * rate);
            juce::AudioBuffer<float> tone (2, n);
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    tone.setSample (ch, i, 0.01f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * f * i / rate)));
            run (engine, params, tone);
            const double gainDb = loudtest::gainToDb (tone.getRMSLevel (0, n / 2, n / 2) / (0.01 / std::sqrt (2.0)));
            lowest = std::min (lowest, gainDb);
            highest = std::max (highest, gainDb);
        }
        EXPECT_LT (highest - lowest, 0.5) << "hq " << hq;
        EXPECT_LT (std::abs (highest), 0.5);
    }
}

// Mix at 0 is the aligned dry signal through the ceiling (bit-exact under it); any mix from 99.9 %
// on skips the blend.
TEST (AirEngine, MixEnds)
{
    const double rate = 48000.0;
    const auto input = loudtest::vocalLike (2, 24000, rate, 0.3f, 5);

    TestParams dryParams;
    dryParams.set (loud::mixIndex, 0.0f);
    loud::AirEngine dryEngine;
    dryEngine.prepare (rate, blockSize, 2);
    auto dry = input;
    run (dryEngine, dryParams, dry);
    const int latency = dryEngine.latencySamples();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = latency; i < dry.getNumSamples(); ++i)
            ASSERT_EQ (dry.getSample (ch, i), input.getSample (ch, i - latency)) << i;

    auto render = [&] (float mix) {
        TestParams p;
        p.set (loud::mixIndex, mix);
        loud::AirEngine e;
        e.prepare (rate, blockSize, 2);
        auto out = input;
        run (e, p, out);
        return out;
    };
    const auto full = render (100.0f);
    const auto nearlyFull = render (99.9f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < full.getNumSamples(); ++i)
            ASSERT_EQ (full.getSample (ch, i), nearlyFull.getSample (ch, i));
}

// Idle stages publish nothing (de-harsh at 0 % included; any amount makes it cut), and a ceiling
// change is applied and published by the next block.
TEST (AirEngine, StageEdges)
{
    const double rate = 48000.0;
    TestParams params;
    params.set (loud::busIndex, 0.0f);
    params.set (loud::sprotectIndex, 0.0f);
    params.set (loud::harshIndex, 0.0f);

    loud::AirEngine engine;
    engine.prepare (rate, blockSize, 2);

    // Loud 3.2 kHz content drives the de-harsh band well over its threshold.
    juce::AudioBuffer<float> hot (2, 9600);
    for (int i = 0; i < hot.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            hot.setSample (ch, i, 0.7f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 3200.0 * i / rate)));
    run (engine, params, hot);
    EXPECT_EQ (engine.getBusReductionDb(), 0.0f);
    EXPECT_EQ (engine.getEssReductionDb(), 0.0f);
    EXPECT_EQ (engine.getHarshReductionDb(), 0.0f) << "at zero the de-harsh is off";
    params.set (loud::harshIndex, 100.0f);
    run (engine, params, hot);
    EXPECT_LT (engine.getHarshReductionDb(), -0.5f);
    params.set (loud::harshIndex, 0.0f);

    EXPECT_FLOAT_EQ (engine.getCeilingDb(), -1.0f);
    params.set (loud::ceilingIndex, -0.3f);
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    engine.process (block, params.table);
    EXPECT_FLOAT_EQ (engine.getCeilingDb(), -0.3f);

    params.set (loud::busIndex, 100.0f);
    auto loudAgain = hot;
    run (engine, params, loudAgain);
    EXPECT_LT (engine.getBusReductionDb(), -1.0f);
}

// Switching quality moves the latency after the block that chose it, and the bypassed dry path
// follows in the next block.
TEST (AirEngine, QualitySwitchMovesTheLatency)
{
    TestParams params;
    loud::AirEngine engine;
    engine.prepare (48000.0, blockSize, 2);
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    engine.process (block, params.table);
    const int hqLatency = engine.latencySamples();

    params.set (loud::hqIndex, 0.0f);
    engine.process (block, params.table);
    const int ecoLatency = engine.latencySamples();
    EXPECT_LT (ecoLatency, hqLatency);
    EXPECT_EQ (hqLatency - ecoLatency,
               [] { ndsp::OversamplerPair pair; pair.prepare (48000.0, blockSize); const int hq = pair.getLatencySamples(); pair.useHq = false; return hq - pair.getLatencySamples(); }());
}

// A burst just before bypass goes on, then silence: leaving bypass must not replay what the
// processed path still held from before.
TEST (AirEngine, LeavingBypassReplaysNothing)
{
    TestParams params;
    loud::AirEngine engine;
    engine.prepare (48000.0, blockSize, 2);

    auto burst = loudtest::noise (2, blockSize, 0.9f, 21);
    engine.process (burst, params.table);

    juce::AudioBuffer<float> silence (2, blockSize);
    params.set (loud::bypassIndex, 1.0f);
    for (int b = 0; b < 4; ++b)
    {
        silence.clear();
        engine.process (silence, params.table);
    }
    params.set (loud::bypassIndex, 0.0f);
    for (int b = 0; b < 40; ++b)
    {
        silence.clear();
        engine.process (silence, params.table);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_LT (silence.getMagnitude (ch, 0, blockSize), loudtest::dbToGain (-80.0)) << "block " << b;
    }
}

// Leaving bypass hands over from the aligned dry signal without a jump: the output of a steady
// tone never steps by more than the tone's own largest step.
TEST (AirEngine, LeavingBypassDoesNotClick)
{
    const double rate = 48000.0;
    TestParams params;
    params.allAmountsZero();
    params.set (loud::bypassIndex, 1.0f);
    loud::AirEngine engine;
    engine.prepare (rate, blockSize, 1);

    const int n = blockSize * 20;
    juce::AudioBuffer<float> tone (1, n);
    for (int i = 0; i < n; ++i)
        tone.setSample (0, i, 0.3f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate)));
    const float ownStep = static_cast<float> (0.3 * 2.0 * juce::MathConstants<double>::pi * 220.0 / rate);

    int blockIndex = 0;
    loudtest::inBlocks (tone, blockSize, [&] (juce::AudioBuffer<float>& view) {
        if (blockIndex++ == 10)
            params.set (loud::bypassIndex, 0.0f);
        engine.process (view, params.table);
    });
    float worstStep = 0.0f;
    for (int i = 1; i < n; ++i)
        worstStep = std::max (worstStep, std::abs (tone.getSample (0, i) - tone.getSample (0, i - 1)));
    EXPECT_LT (worstStep, ownStep * 1.1f);
}

// Hundreds of blocks with every control moving: quality flipping, macros automated each block,
// the ceiling moved, bypass toggled. Nothing allocates and nothing non-finite leaves.
TEST (AirEngine, AutomationIsRealTimeSafe)
{
    for (int channels : { 1, 2 })
    {
        TestParams params;
        loud::AirEngine engine;
        engine.prepare (48000.0, blockSize, channels);
        auto material = loudtest::vocalLike (channels, blockSize * 300, 48000.0, 1.5f, 9);
        juce::Random random (17);

        qrltest::AllocationCounter counter;
        int blockIndex = 0;
        loudtest::inBlocks (material, blockSize, [&] (juce::AudioBuffer<float>& view) {
            for (auto index : { loud::loudIndex, loud::gasIndex, loud::airIndex, loud::smoothIndex, loud::harshIndex,
                                loud::sprotectIndex, loud::busIndex, loud::mixIndex })
                params.set (index, 100.0f * random.nextFloat());
            params.set (loud::ceilingIndex, -3.0f * random.nextFloat());
            params.set (loud::satcharIndex, static_cast<float> (blockIndex % 3));
            params.set (loud::monitorIndex, static_cast<float> (blockIndex % 4));
            params.set (loud::hqIndex, blockIndex % 7 < 3 ? 1.0f : 0.0f);
            params.set (loud::bypassIndex, blockIndex % 11 == 5 ? 1.0f : 0.0f);
            params.set (loud::matchIndex, blockIndex % 13 < 6 ? 1.0f : 0.0f);
            engine.process (view, params.table);
            ++blockIndex;
        });
        EXPECT_EQ (counter.count(), 0u);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < material.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (material.getSample (ch, i)));
        if (channels == 1)
        {
            EXPECT_EQ (engine.getCorrelation(), 1.0f);
        }
    }
}

// The scope ring holds the newest output samples as their channel mean, oldest first, and its
// position keeps counting across blocks.
TEST (AirEngine, ScopeRingHoldsTheNewestOutput)
{
    TestParams params;
    loud::AirEngine engine;
    engine.prepare (48000.0, blockSize, 2);
    auto first = loudtest::vocalLike (2, blockSize, 48000.0, 0.2f, 4);
    engine.process (first, params.table);
    auto second = loudtest::vocalLike (2, blockSize, 48000.0, 0.2f, 5);
    engine.process (second, params.table);
    EXPECT_EQ (engine.getScope().writePosition(), 2u * blockSize);

    std::vector<float> latest (blockSize + 10);
    EXPECT_EQ (engine.getScope().readLatest (latest.data(), blockSize + 10), blockSize + 10);
    for (int i = 0; i < 10; ++i)
        ASSERT_FLOAT_EQ (latest[static_cast<size_t> (i)], 0.5f * (first.getSample (0, blockSize - 10 + i) + first.getSample (1, blockSize - 10 + i)));
    for (int i = 0; i < blockSize; ++i)
        ASSERT_FLOAT_EQ (latest[static_cast<size_t> (i + 10)], 0.5f * (second.getSample (0, i) + second.getSample (1, i)));
}

} // namespace
