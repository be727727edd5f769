/*
 * Runs a caller's stage at a raised sample rate through an oversampler with two ratios, four times
 * with useHq set and twice without, and checks what the stage sees and what comes back. A
 * recording probe shows the rate and block lengths handed over, while an identity stage leaves
 * only the filters acting on the audio. The tests go from the unprepared state through latency,
 * slicing of long blocks and reset to the guard on extreme samples. The flag is read at process
 * time, so it may change between blocks without a new prepare.
 */
#include <gtest/gtest.h>

#include "MeasurementSignals.h"
#include "OversamplerPair.h"
#include "Saturator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

// Records what the stage was given.
struct StageProbe
{
    int calls = 0;
    double rate = 0.0;
    int channels = 0;
    std::vector<int> sampleCounts;
    const float* firstChannel = nullptr;

    // Rate, channels and pointer are overwritten on each call, so after a sliced block they
    // describe the last slice, while sampleCounts keeps one entry per slice. The pointer serves
    // only as an address to compare and is not read through.
    void operator() (juce::AudioBuffer<float>& block, double stageRate)
    {
        ++calls;
        rate = stageRate;
        channels = block.getNumChannels();
        sampleCounts.push_back (block.getNumSamples());
        firstChannel = block.getReadPointer (0);
    }
};

auto identity = [] (juce::AudioBuffer<float>&, double) {};

} // namespace

TEST (OversamplerPair, StageRunsAtTheActiveRatio)
{
    ndsp::OversamplerPair pair;
    pair.prepare (48000.0, 256);

    struct Case { bool useHq; int bufferChannels; int ratio; };
    // With 256 samples at 48000 Hz the stage must see 1024 samples at 192000 Hz for ratio 4 and
    // 512 at 96000 Hz for ratio 2, in mono as in stereo.
    const Case cases[] = { { true, 2, 4 }, { false, 2, 2 }, { true, 1, 4 }, { false, 1, 2 } };

    for (const auto& c : cases)
    {
        pair.useHq = c.useHq;
        juce::AudioBuffer<float> block (c.bufferChannels, 256);
        block.clear();
        StageProbe probe;
        pair.process (block, probe);

        EXPECT_EQ (probe.calls, 1);
        EXPECT_EQ (probe.rate, 48000.0 * c.ratio);
        EXPECT_EQ (probe.channels, c.bufferChannels);
        ASSERT_EQ (probe.sampleCounts.size(), 1u);
        EXPECT_EQ (probe.sampleCounts[0], 256 * c.ratio);
    }
}

TEST (OversamplerPair, UnpreparedPassesTheBlockStraightToTheStage)
{
    ndsp::OversamplerPair pair;
    auto input = measure::pinkNoise (2, 128, 0.5f, 8);

    for (bool useHq : { true, false })
    {
        pair.useHq = useHq;
        EXPECT_EQ (pair.getLatencySamples(), 0);

        auto block = input;
        StageProbe probe;
        pair.process (block, probe);
        EXPECT_EQ (probe.calls, 1);
        EXPECT_EQ (probe.rate, 44100.0);
        // Equal addresses show that the stage worked directly on the caller's buffer and not on an
        // internal copy.
        EXPECT_EQ (probe.firstChannel, block.getReadPointer (0));
        EXPECT_EQ (probe.sampleCounts[0], 128);

        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (block.getSample (1, i), input.getSample (1, i));
    }
}

// The reported latency is what the chain really delays by: through an identity stage the output is
// the input shifted by exactly that many samples.
TEST (OversamplerPair, ReportedLatencyIsTheDelayOfTheChain)
{
    constexpr double rate = 48000.0;
    // At 200 Hz and amplitude 0.5 the sine moves by at most about 0.5 * 2 * pi / 240 = 0.013 per
    // sample. That is well above the 2.0e-3 tolerance below, so a delay wrong by one sample can be
    // told apart.
    const auto input = measure::sine (2, 9600, 200.0, rate, 0.5f);

    int latencies[2] {};
    for (bool useHq : { true, false })
    {
        ndsp::OversamplerPair pair;
        pair.prepare (rate, 256);
        pair.useHq = useHq;
        const auto* active = useHq ? pair.hq.get() : pair.eco.get();
        ASSERT_NE (active, nullptr);

        const int latency = pair.getLatencySamples();
        EXPECT_EQ (latency, static_cast<int> (std::lround (active->getLatencyInSamples())));
        EXPECT_GT (latency, 0);
        latencies[useHq ? 1 : 0] = latency;

        auto output = input;
        measure::forEachBlock (output, 256, [&] (juce::AudioBuffer<float>& block, int) { pair.process (block, identity); });

        auto errorAt = [&] (int shift) {
            float worst = 0.0f;
            // Starting at 4800 skips the filters' start-up and keeps i - shift inside the buffer.
            for (int i = 4800; i < 9600; ++i)
                worst = std::max (worst, std::abs (output.getSample (0, i) - input.getSample (0, i - shift)));
            return worst;
        };

        const float atLatency = errorAt (latency);
        EXPECT_LT (atLatency, 2.0e-3f) << (useHq ? "hq" : "eco");
        // The neighbouring shifts must fit clearly worse: with an error of 0.001 at the reported
        // latency, they must exceed 0.004.
        EXPECT_GT (errorAt (latency - 1), 4.0f * atLatency) << (useHq ? "hq" : "eco");
        EXPECT_GT (errorAt (latency + 1), 4.0f * atLatency) << (useHq ? "hq" : "eco");
    }

    // The processor re-reports latency when the switch changes it.
    EXPECT_NE (latencies[0], latencies[1]);
}

TEST (OversamplerPair, LongBlocksAreSlicedToThePreparedSize)
{
    ndsp::OversamplerPair probePair;
    probePair.prepare (48000.0, 64);
    juce::AudioBuffer<float> block (2, 200);
    block.clear();
    StageProbe probe;
    probePair.process (block, probe);
    // 200 samples split into 64, 64, 64 and 8, each multiplied by four. useHq is not set here, so
    // this also fixes ratio 4 as the default.
    EXPECT_EQ (probe.sampleCounts, (std::vector<int> { 256, 256, 256, 32 }));

    // A long block gives exactly what the same audio gives in prepared-size blocks.
    ndsp::Saturator saturator;
    saturator.setSampleRate (4 * 48000.0);
    saturator.setModel (ndsp::Saturator::tanhCurve);
    saturator.setDrive (1.0f, 6.0f);
    // Both renders share this saturator with no reset between them, so the exact comparison also
    // requires that nothing left from the first render changes the second.
    auto saturate = [&] (juce::AudioBuffer<float>& b, double) { saturator.process (b); };

    const auto input = measure::pinkNoise (2, 1000, 0.8f, 21);
    // Two separate pairs, so that each render starts from its own silent filter history.
    ndsp::OversamplerPair whole, sliced;
    whole.prepare (48000.0, 64);
    sliced.prepare (48000.0, 64);

    auto wholeOut = input;
    whole.process (wholeOut, saturate);
    auto slicedOut = input;
    measure::forEachBlock (slicedOut, 64, [&] (juce::AudioBuffer<float>& b, int) { sliced.process (b, saturate); });

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (wholeOut.getSample (ch, i), slicedOut.getSample (ch, i)) << ch << " " << i;
}

TEST (OversamplerPair, ResetClearsBothFilterStates)
{
    for (bool useHq : { true, false })
    {
        ndsp::OversamplerPair pair;
        pair.prepare (48000.0, 512);
        pair.useHq = useHq;

        auto loud = measure::whiteNoise (2, 512, 1.0f, 4);
        pair.process (loud, identity);

        juce::AudioBuffer<float> silence (2, 512);
        silence.clear();
        auto tail = silence;
        pair.process (tail, identity);
        ASSERT_GT (tail.getMagnitude (0, 512), 0.0f) << "the filters ring after the noise";

        // The pass above has already let part of the tail out, so the filters are filled again
        // before the reset. The buffer now holds its own filtered output, which is still loud.
        pair.process (loud, identity);
        pair.reset();
        pair.process (silence, identity);
        // Exactly zero, since any leftover filter state would show up as a small non-zero sample.
        EXPECT_EQ (silence.getMagnitude (0, 512), 0.0f);
    }
}

// The guard is applied four samples at a time where it can: every value, at every position of a
// block of odd length (so the vector loop and its scalar tail both meet it), comes out as the
// one-sample rule gives it, down to the sign of zero.
TEST (OversamplerPair, GuardSamplesMatchesTheScalarRuleForEveryKindOfValue)
{
    constexpr float limit = 1.0e15f;
    const float inf = std::numeric_limits<float>::infinity();
    // Covers both zeros, subnormals (1.0e-40 lies below the smallest normal float), the limits
    // themselves, finite values beyond them, infinities and NaN of either sign.
    const std::vector<float> values { 0.0f, -0.0f, 0.5f, -3.0f, 1.0e-40f, -1.0e-40f, limit, -limit, 2.0e15f, -2.0e15f,
                                      std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), inf, -inf,
                                      std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN() };
    // 23 samples are five groups of four and three left over. The moving offset brings each value
    // to all four places within a group.
    for (size_t offset = 0; offset < 7; ++offset)
    {
        std::vector<float> left (23, 0.25f), right (23, -0.25f);
        for (size_t i = 0; i < values.size(); ++i)
        {
            left[(i + offset) % left.size()] = values[i];
            // 5 and 23 share no factor, so the sixteen values land in sixteen different places and
            // in another order than on the left: value 5 at offset 0 goes to 25 % 23 = 2.
            right[(i * 5 + offset) % right.size()] = values[i];
        }
        auto expectedLeft = left, expectedRight = right;
        // Non-finite values are replaced before the clamp, so infinity becomes 0 and not the
        // limit, and NaN cannot slip through comparisons that are false for it. A finite 2.0e15
        // becomes 1.0e15.
        for (auto* channel : { &expectedLeft, &expectedRight })
            for (auto& x : *channel)
                x = std::clamp (std::isfinite (x) ? x : 0.0f, -limit, limit);

        float* channels[] { left.data(), right.data() };
        ndsp::OversamplerPair::guardSamples (channels, 2, static_cast<int> (left.size()));
        for (size_t i = 0; i < left.size(); ++i)
        {
            // Compared as bytes because 0.0f == -0.0f is true and would hide a lost sign.
            EXPECT_EQ (std::memcmp (&left[i], &expectedLeft[i], sizeof (float)), 0) << "left " << i << " offset " << offset;
            EXPECT_EQ (std::memcmp (&right[i], &expectedRight[i], sizeof (float)), 0) << "right " << i << " offset " << offset;
        }
    }
}
