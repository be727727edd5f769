#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

#include "DryDelay.h"
#include "EffectUnitSignals.h"
#include "LoudnessMatch.h"

using namespace effect_signals;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

/** An engine of the effect products reduced to its A/B path: a fixed gain as "processing", the
    dry delay and the loudness match run in the order the engines run them. */
struct GainEngine
{
    float processingGain = 2.0f;    // +6 dB
    int latency = 0;
    ndsp::DryDelay dryDelay;
    ndsp::LoudnessMatch match;

    GainEngine()
    {
        dryDelay.prepare (2, 12000);
        match.prepare (rate);
    }

    void process (juce::AudioBuffer<float>& buffer, bool bypass, bool matchOn)
    {
        const float inputLevel = match.measureInput (buffer);
        dryDelay.process (buffer, latency, bypass);
        if (bypass)
        {
            match.applyGain (buffer, matchOn);
            return;
        }
        buffer.applyGain (processingGain);
        match.updateRatio (inputLevel, match.measureOutput (buffer), buffer.getNumSamples());
    }

    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, bool bypass, bool matchOn)
    {
        return processInBlocks (input, blockSize, [&] (auto& b) { process (b, bypass, matchOn); });
    }
};

// Level of an output against its input, per sample, at one point.
float gainAt (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in, int i)
{
    return out.getSample (0, i) / in.getSample (0, i);
}
} // namespace

TEST (LoudnessMatch, SixDecibelEngineRaisesTheDryByAboutSixDecibels)
{
    GainEngine engine;
    const auto programme = noise (2, 3 * 48000, 0.3f, 51);
    engine.run (programme, false, true);
    EXPECT_NEAR (engine.match.ratio, 2.0f, 0.02f);

    // A constant dry signal shows the gain directly; it ramps over 120 ms rather than jumping.
    const auto dry = makeBuffer (2, 48000, [] (int, int) { return 0.25f; });
    const auto heard = engine.run (dry, true, true);
    EXPECT_NEAR (gainAt (heard, dry, 0), 1.0f, 0.01f);
    EXPECT_NEAR (gainAt (heard, dry, static_cast<int> (0.12 * rate)), 2.0f - std::exp (-1.0f), 0.01f);
    EXPECT_NEAR (decibels (gainAt (heard, dry, 47999)), 6.02, 0.1);
    EXPECT_NEAR (decibels (heard.getSample (1, 47999) / 0.25), 6.02, 0.1);

    // Match off: the gain glides back to unity over the same 120 ms.
    const auto unmatched = engine.run (dry, true, false);
    EXPECT_NEAR (gainAt (unmatched, dry, 0), 2.0f, 0.01f);
    EXPECT_NEAR (gainAt (unmatched, dry, static_cast<int> (0.12 * rate)), 1.0f + std::exp (-1.0f), 0.01f);
    EXPECT_NEAR (gainAt (unmatched, dry, 47999), 1.0f, 1.0e-3f);
}

TEST (LoudnessMatch, RatioSettlesWithTheFourHundredMillisecondSmoothing)
{
    GainEngine engine;
    engine.processingGain = 0.5f;
    const auto programme = noise (2, 48000, 0.3f, 52);

    // After the followers settle, each block moves the ratio by the 400 ms coefficient.
    engine.run (copyRange (programme, 0, 24000), false, true);
    const float before = engine.match.ratio;
    engine.run (copyRange (programme, 24000, static_cast<int> (0.4 * rate)), false, true);
    const float after = engine.match.ratio;
    EXPECT_NEAR ((after - 0.5f) / (before - 0.5f), std::exp (-1.0f), 0.05f);
}

TEST (LoudnessMatch, RatioIsHeldInRangeAndThroughSilence)
{
    struct Case { float processingGain, expectedRatio; };
    for (const auto& c : { Case { 10.0f, 4.0f }, Case { 0.01f, 0.1f }, Case { 1.0f, 1.0f } })
    {
        GainEngine engine;
        engine.processingGain = c.processingGain;
        engine.run (noise (2, 4 * 48000, 0.2f, 53), false, true);
        EXPECT_NEAR (engine.match.ratio, c.expectedRatio, 0.01f * c.expectedRatio) << c.processingGain;

        juce::AudioBuffer<float> silence (2, 48000);
        silence.clear();
        const float before = engine.match.ratio;
        for (int second = 0; second < 8; ++second)   // the followers' tails keep the same proportion
            engine.run (silence, false, true);
        EXPECT_NEAR (engine.match.ratio, before, 0.005f * before);
        const float held = engine.match.ratio;
        engine.run (silence, false, true);   // both levels are now below the silence floor
        EXPECT_EQ (engine.match.ratio, held);
    }
}

TEST (LoudnessMatch, MeasureIsKWeightedAndChannelAveraged)
{
    auto levelOf = [] (const juce::AudioBuffer<float>& signal) {
        ndsp::LoudnessMatch match;
        match.prepare (rate);
        float level = 0.0f;
        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
            level = match.measureInput (copyRange (signal, start, blockSize));
        return level;
    };

    const double at1k = levelOf (sine (2, 48000, 1000.0, rate, 0.5f));
    // The high shelf lifts the top by about 4 dB, the high-pass takes the deep bass away.
    EXPECT_NEAR (decibels (levelOf (sine (2, 48000, 10000.0, rate, 0.5f)) / at1k), 3.9, 0.5);
    EXPECT_LT (decibels (levelOf (sine (2, 48000, 20.0, rate, 0.5f)) / at1k), -10.0);
    // Mono is the same figure as the same signal on both channels.
    EXPECT_NEAR (levelOf (sine (1, 48000, 1000.0, rate, 0.5f)), at1k, 1.0e-4 * at1k);
    // The mean square of two channels: one silent channel halves it.
    const auto oneSided = makeBuffer (2, 48000, [] (int ch, int i) {
        return ch == 0 ? 0.5f * static_cast<float> (std::sin (twoPi * 1000.0 * i / rate)) : 0.0f; });
    EXPECT_NEAR (levelOf (oneSided), at1k / std::sqrt (2.0), 1.0e-3 * at1k);
}

// The inline weighting gives the framework's filters' floats, sample for sample, at every rate.
TEST (KWeightingFilter, EqualsTheFrameworksShelfAndHighPass)
{
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        ndsp::KWeightingFilter weighting;
        weighting.prepare (sampleRate);
        juce::dsp::IIR::Filter<float> shelf (new juce::dsp::IIR::Coefficients<float> (
            juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (sampleRate, 1681.0f, 0.7071f, std::pow (10.0f, 0.2f))));
        juce::dsp::IIR::Filter<float> highPass (new juce::dsp::IIR::Coefficients<float> (
            juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (sampleRate, 38.0f, 0.5f)));

        juce::Random random (38);
        for (int i = 0; i < 20000; ++i)
        {
            const float x = 2.0f * random.nextFloat() - 1.0f;
            ASSERT_EQ (weighting.process (x), highPass.processSample (shelf.processSample (x))) << sampleRate << " Hz, sample " << i;
        }
    }
}

// The two-channel measure steps both weightings together; its follower must take the same floats
// as one channel's weighting at a time, summed as the one-channel path sums them, over odd blocks
// and through an overflowing sample that restarts one channel's weighting.
TEST (LoudnessMatch, StereoMeasureEqualsTheChannelByChannelArithmetic)
{
    std::mt19937 random (38);
    std::uniform_real_distribution<float> noise (-0.8f, 0.8f);

    ndsp::EnvelopeFollower follower, reference;
    for (auto* f : { &follower, &reference })
    {
        f->prepare (44100.0);
        f->setTimes (50.0f, 300.0f);
    }
    ndsp::KWeightingFilter weightings[2], referenceWeightings[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        weightings[ch].prepare (44100.0);
        referenceWeightings[ch].prepare (44100.0);
    }

    const int blocks[] = { 1, 7, 64, 333, 512 };
    for (int b = 0; b < 25; ++b)
    {
        const int n = blocks[b % 5];
        juce::AudioBuffer<float> buffer (2, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, noise (random) * (ch == 0 ? 1.0f : 0.25f));
        if (b == 12)
            buffer.setSample (1, n / 2, 3.0e38f);

        const float level = ndsp::measureKWeightedRms (buffer, follower, weightings);
        for (int i = 0; i < n; ++i)
        {
            float sum = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
            {
                float y = referenceWeightings[ch].process (buffer.getSample (ch, i));
                if (! std::isfinite (y))
                {
                    referenceWeightings[ch].reset();
                    y = 0.0f;
                }
                sum += y * y;
            }
            reference.process (sum * 0.5f);
        }
        ASSERT_EQ (level, std::sqrt (std::max (reference.value, 0.0f))) << "block " << b;
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ (weightings[ch].state[k], referenceWeightings[ch].state[k]) << "block " << b;
    }
}

// The one-pass measure (input held until the output is known) must leave the match exactly where
// the two separate measures leave it: the same followers, weightings, ratio and dry gain, block
// after block. The "chain" between the measures changes level and spectrum, some blocks skip it
// (the engine's bypass: the held input is measured alone, explicitly or by the next block), and
// the signal has silent stretches and non-finite or overflowing samples.
TEST (LoudnessMatch, OnePassMeasureEqualsTheSeparateMeasures)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        int inputChannels, outputChannels;
        int preparedBlockSize;     // blocks longer than this are measured at once
        int longestBlock;
    };
    const Case cases[] = {
        { "stereo", 48000.0, 2, 2, 8192, 8192 },
        { "mono", 44100.0, 1, 1, 8192, 8192 },
        { "stereo in, mono out", 96000.0, 2, 1, 4096, 4096 },
        { "mono in, stereo out", 48000.0, 1, 2, 4096, 4096 },
        { "blocks longer than prepared", 48000.0, 2, 2, 300, 1000 },
        { "prepared for 8192, called with short blocks", 192000.0, 2, 2, 8192, 64 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::mt19937 random (4711);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        std::uniform_int_distribution<int> length (1, c.longestBlock);
        std::uniform_int_distribution<int> pick (0, 9);

        ndsp::LoudnessMatch separate, joint;
        separate.prepare (c.sampleRate);
        joint.prepare (c.sampleRate, c.preparedBlockSize);

        float lowPass = 0.0f;
        for (int block = 0; block < 60; ++block)
        {
            const int n = length (random);
            const int kind = pick (random);
            // Kind 1 is so quiet that the followers sit at their flush to zero.
            const float level = kind == 0 ? 0.0f : (kind == 1 ? 1.0e-16f : 0.8f * std::abs (uniform (random)));

            juce::AudioBuffer<float> input (c.inputChannels, n);
            for (int ch = 0; ch < c.inputChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    input.setSample (ch, i, level * uniform (random));
            if (kind == 2)
            {
                input.setSample (0, n / 2, std::numeric_limits<float>::quiet_NaN());
                input.setSample (c.inputChannels - 1, n - 1, std::numeric_limits<float>::infinity());
            }
            if (kind == 3)
                input.setSample (c.inputChannels - 1, n / 3, 3.0e38f);   // overflows the weighting

            // The chain: a gain and a smoothing that differ per block, into the output's layout.
            const float gain = 0.1f + 3.0f * std::abs (uniform (random));
            juce::AudioBuffer<float> output (c.outputChannels, n);
            for (int ch = 0; ch < c.outputChannels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float x = ndsp::finiteOrZero (input.getSample (std::min (ch, c.inputChannels - 1), i));
                    lowPass += 0.3f * (std::clamp (x, -1.0f, 1.0f) - lowPass);
                    output.setSample (ch, i, gain * (ch == 0 ? lowPass : x));
                }
            if (kind == 4)
                output.setSample (0, n - 1, -std::numeric_limits<float>::infinity());

            const bool chainSkipped = kind == 5 || kind == 6;
            const float inputLevel = separate.measureInput (input);
            joint.holdInput (input);
            if (chainSkipped)
            {
                if (kind == 5)
                    joint.measureHeldInput();   // kind 6 leaves it to the next block
            }
            else
            {
                separate.updateRatio (inputLevel, separate.measureOutput (output), n);
                joint.measureAndUpdate (output, n);
            }

            auto separateDry = input, jointDry = input;
            separate.applyGain (separateDry, block % 3 != 0);
            joint.applyGain (jointDry, block % 3 != 0);

            if (! chainSkipped || kind == 5)
            {
                ASSERT_EQ (joint.inputFollower.value, separate.inputFollower.value) << "block " << block;
            }
            ASSERT_EQ (joint.outputFollower.value, separate.outputFollower.value) << "block " << block;
            ASSERT_EQ (joint.ratio, separate.ratio) << "block " << block;
            ASSERT_EQ (joint.gain, separate.gain) << "block " << block;
            for (int ch = 0; ch < c.inputChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (jointDry.getSample (ch, i), separateDry.getSample (ch, i)) << "block " << block;
            for (int ch = 0; ch < 2; ++ch)
                for (int k = 0; k < 4; ++k)
                {
                    ASSERT_EQ (joint.outputWeighting[ch].state[k], separate.outputWeighting[ch].state[k]) << "block " << block;
                    if (! joint.holdsInput())
                    {
                        ASSERT_EQ (joint.inputWeighting[ch].state[k], separate.inputWeighting[ch].state[k]) << "block " << block;
                    }
                }
        }
        joint.measureHeldInput();
        EXPECT_EQ (joint.inputFollower.value, separate.inputFollower.value);
        EXPECT_GE (separate.ratio, ndsp::LoudnessMatch::minRatio);
        EXPECT_NE (separate.ratio, 1.0f);   // the blocks did move the ratio
    }
}
