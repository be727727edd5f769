/*
 * Tests the reverb unit through its parameters and its output: the mapping of controls, pre-delay,
 * freeze, mono input, width, shimmer and the cutting of long buffers. Most checks run two or more
 * units on identical input and differ in one setting, so that any change in the output comes from
 * that setting. Exact comparisons need each unit to be prepared, set and fed in the same order,
 * since its output depends on everything the tank has taken in before.
 */
#include <gtest/gtest.h>

#include "EffectUnitSignals.h"
#include "SpaceUnit.h"

using namespace effect_signals;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// A prepared unit with a tail built from a short noise burst.
ndsp::SpaceUnit unitWithTail (float shimmer = 0.0f)
{
    // The seed is fixed, so units built with the same shimmer hold the same tail; the freeze test
    // depends on this.
    ndsp::SpaceUnit unit;
    unit.prepare (rate, block);
    unit.setParameters (0.8f, 0.7f, 0.3f, 10.0f, shimmer, 1.0f);
    auto burst = noise (2, 4 * block, 0.5f, 21);
    processInBlocks (burst, block, [&] (auto& b) { unit.process (b); });
    return unit;
}
} // namespace

TEST (SpaceUnit, SetParametersMapsAndClamps)
{
    struct Case { float size, decay, damping, preDelayMs, shimmer, width;
                  float expSize, expFeedback, expDamping, expPreDelay, expShimmer, expWidth; };
    // The expected values follow 0.3 + 0.7 x size, 0.5 + 0.42 x decay, 0.85 x damping and 48
    // samples per millisecond: decay 0.5 gives 0.71 and 100 ms gives 4800. NaN must land on the
    // lower end of each range, not reach the tank.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f,   0.0f, 0.0f, 0.0f,   0.3f,  0.5f,  0.0f,     1.0f, 0.0f, 0.0f },
        { 1.0f, 1.0f, 1.0f,  10.0f, 1.0f, 1.0f,   1.0f,  0.92f, 0.85f,  480.0f, 1.0f, 1.0f },
        { 0.5f, 0.5f, 0.4f, 100.0f, 0.3f, 0.6f,   0.65f, 0.71f, 0.34f, 4800.0f, 0.3f, 0.6f },
        { 3.0f, 2.0f, 5.0f, 500.0f, 4.0f, 9.0f,   1.0f,  0.92f, 0.85f, 9600.0f, 1.0f, 1.0f },   // 0.2 s at most
        { -1.0f, -1.0f, -1.0f, -50.0f, -1.0f, -1.0f, 0.3f, 0.5f, 0.0f,    1.0f, 0.0f, 0.0f },   // one sample at least
        { NAN, NAN, NAN, NAN, NAN, NAN,           0.3f,  0.5f,  0.0f,     1.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        ndsp::SpaceUnit unit;
        unit.prepare (rate, block);
        unit.setParameters (c.size, c.decay, c.damping, c.preDelayMs, c.shimmer, c.width);
        SCOPED_TRACE (testing::Message() << "size " << c.size << " decay " << c.decay << " pre " << c.preDelayMs);
        EXPECT_NEAR (unit.size, c.expSize, 1.0e-6f);
        EXPECT_NEAR (unit.feedback, c.expFeedback, 1.0e-6f);
        EXPECT_NEAR (unit.damping, c.expDamping, 1.0e-6f);
        EXPECT_NEAR (unit.preDelaySamples, c.expPreDelay, 1.0e-3f);
        EXPECT_NEAR (unit.shimmer, c.expShimmer, 1.0e-6f);
        EXPECT_NEAR (unit.width, c.expWidth, 1.0e-6f);
    }
}

TEST (SpaceUnit, PreDelayMovesTheOnsetBySamples)
{
    // Returns the index of the first left sample above the threshold, or -1 if the impulse never
    // comes out. The 24000 samples leave room for the longest pre-delay plus the shortest line.
    auto onset = [] (float preDelayMs) {
        ndsp::SpaceUnit unit;
        unit.prepare (rate, block);
        unit.setParameters (0.5f, 0.5f, 0.0f, preDelayMs, 0.0f, 1.0f);
        auto impulse = makeBuffer (2, 24000, [] (int, int i) { return i == 0 ? 1.0f : 0.0f; });
        const auto out = processInBlocks (impulse, block, [&] (auto& b) { unit.process (b); });
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (std::abs (out.getSample (0, i)) > 1.0e-6f)
                return i;
        return -1;
    };

    // The path through the delay lines adds its own latency, so the tests below compare
    // differences from this onset. That also explains the - 1: the shortest setting already
    // contains one sample.
    const int shortest = onset (0.0f);   // one sample of pre-delay
    ASSERT_GT (shortest, 0);
    // 500 ms clamps to 0.2 s = 9600 samples; the line LFOs move the taps by up to 4 samples.
    EXPECT_NEAR (onset (500.0f) - shortest, 9600 - 1, 4);
    EXPECT_NEAR (onset (50.0f) - shortest, 2400 - 1, 4);
}

TEST (SpaceUnit, FreezeIgnoresInputAndKeepsTheTail)
{
    // All three start from the same tail. A hears loud noise and B silence while frozen, so equal
    // outputs show that the input is shut out; the open unit gives the normal decay for
    // comparison.
    auto frozenA = unitWithTail();
    auto frozenB = unitWithTail();
    auto open = unitWithTail();
    frozenA.freeze = frozenB.freeze = true;

    const auto loud = noise (2, 2 * 48000, 0.9f, 5);
    juce::AudioBuffer<float> silence (2, loud.getNumSamples());
    silence.clear();

    const auto outA = processInBlocks (loud, block, [&] (auto& b) { frozenA.process (b); });
    const auto outB = processInBlocks (silence, block, [&] (auto& b) { frozenB.process (b); });
    const auto outOpen = processInBlocks (silence, block, [&] (auto& b) { open.process (b); });

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < outA.getNumSamples(); ++i)
            ASSERT_EQ (outA.getSample (ch, i), outB.getSample (ch, i)) << "input leaked into the frozen tank at " << i;

    // Two seconds on, the frozen tail has lost only what the interpolated reads take from the
    // top end, while the open one has died away.
    const double startLevel = rms (outB, 0, 0, 4800);
    // Levels are taken over 0.1 s windows, the first and the last of the two seconds.
    const double frozenEnd = rms (outB, 0, outB.getNumSamples() - 4800, 4800);
    const double openEnd = rms (outOpen, 0, outOpen.getNumSamples() - 4800, 4800);
    ASSERT_GT (startLevel, 1.0e-3);
    EXPECT_GT (frozenEnd, 0.3 * startLevel);
    EXPECT_LT (openEnd, 0.01 * startLevel);

    // Released, the tank decays again.
    frozenB.freeze = false;
    // frozenB carries on from the tail it has held so far, so this decay starts from the frozen
    // state.
    const auto after = processInBlocks (silence, block, [&] (auto& b) { frozenB.process (b); });
    EXPECT_LT (rms (after, 0, after.getNumSamples() - 4800, 4800), 0.01 * startLevel);
}

TEST (SpaceUnit, MonoBufferIsTheLeftOfTheStereoOutputForTheSameInput)
{
    const auto mono = noise (1, 8 * block, 0.5f, 8);
    // Both channels carry the mono signal. (x + x) x 0.5 is exactly x in floating point, which
    // permits a comparison for equality.
    auto stereo = makeBuffer (2, mono.getNumSamples(), [&] (int, int i) { return mono.getSample (0, i); });

    ndsp::SpaceUnit a, b;
    for (auto* unit : { &a, &b })
    {
        unit->prepare (rate, block);
        unit->setParameters (0.6f, 0.6f, 0.2f, 5.0f, 0.0f, 1.0f);
    }
    const auto outMono = processInBlocks (mono, block, [&] (auto& buf) { a.process (buf); });
    const auto outStereo = processInBlocks (stereo, block, [&] (auto& buf) { b.process (buf); });

    // The stereo input is averaged, so L = R = x matches a mono x that is not halved.
    for (int i = 0; i < outMono.getNumSamples(); ++i)
        ASSERT_EQ (outMono.getSample (0, i), outStereo.getSample (0, i)) << i;
}

TEST (SpaceUnit, WidthScalesTheSideButNeverToMono)
{
    const auto input = noise (2, 8 * block, 0.5f, 9);
    // Gives left minus right, in which the part common to both channels cancels and twice the side
    // signal remains. Width acts on the output only, so the tanks behind the two renderings run
    // alike.
    auto sideFor = [&] (float width) {
        ndsp::SpaceUnit unit;
        unit.prepare (rate, block);
        unit.setParameters (0.6f, 0.6f, 0.2f, 5.0f, 0.0f, width);
        const auto out = processInBlocks (input, block, [&] (auto& b) { unit.process (b); });
        return makeBuffer (1, out.getNumSamples(), [&] (int, int i) { return out.getSample (0, i) - out.getSample (1, i); });
    };

    const auto side0 = sideFor (0.0f);
    const auto side1 = sideFor (1.0f);
    // Guards against a silent side, for which the ratio of three would hold trivially.
    ASSERT_GT (rms (side0, 0), 1.0e-3);
    // The side path runs at width + 0.5: three times as much at full width as at none.
    for (int i = 0; i < side0.getNumSamples(); ++i)
        ASSERT_NEAR (side1.getSample (0, i), 3.0f * side0.getSample (0, i), 1.0e-5f);
}

TEST (SpaceUnit, ShimmerAtOrBelowTheThresholdDoesNothing)
{
    const auto input = noise (2, 6 * block, 0.5f, 12);
    ndsp::SpaceUnit plain, tiny, shimmering;
    plain.prepare (rate, block);
    tiny.prepare (rate, block);
    shimmering.prepare (rate, block);
    plain.setParameters (0.7f, 0.7f, 0.3f, 5.0f, 0.0f, 1.0f);
    // Exactly the threshold: shimmer starts only above 0.001, so this must match a setting of 0.
    tiny.setParameters (0.7f, 0.7f, 0.3f, 5.0f, 0.001f, 1.0f);
    shimmering.setParameters (0.7f, 0.7f, 0.3f, 5.0f, 0.5f, 1.0f);

    const auto outPlain = processInBlocks (input, block, [&] (auto& b) { plain.process (b); });
    const auto outTiny = processInBlocks (input, block, [&] (auto& b) { tiny.process (b); });
    const auto outShimmer = processInBlocks (input, block, [&] (auto& b) { shimmering.process (b); });

    for (int i = 0; i < outPlain.getNumSamples(); ++i)
        ASSERT_EQ (outPlain.getSample (0, i), outTiny.getSample (0, i));
    // Zeros in the return ring mean that nothing is waiting to re-enter the tank after the last
    // block.
    for (float r : tiny.shimmerReturn)
        ASSERT_EQ (r, 0.0f);

    // Shows that shimmer at 0.5 does alter the output, so the equality above is not due to an
    // effect that never runs.
    double difference = 0.0;
    for (int i = 0; i < outPlain.getNumSamples(); ++i)
        difference += std::abs (outShimmer.getSample (0, i) - outPlain.getSample (0, i));
    EXPECT_GT (difference, 1.0);
}

TEST (SpaceUnit, FullShimmerAndDecayStayBoundedAndDieAway)
{
    // The shimmer feeds back into the tank; at the top settings it must neither run away nor hum.
    for (const double sampleRate : { 44100.0, 96000.0 })
        for (const int maxBlock : { 64, 2048 })
        {
            ndsp::SpaceUnit unit;
            unit.prepare (sampleRate, maxBlock);
            // Longest lines, highest feedback (0.92), no damping, the one-sample pre-delay and
            // full shimmer: the settings that lose the least energy per pass.
            unit.setParameters (1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f);

            const int seconds = 6;
            auto signal = noise (2, static_cast<int> (sampleRate) * seconds, 1.0f, 4);
            // Keeps the noise for the first second and leaves five seconds of silence for the
            // decay.
            for (int ch = 0; ch < 2; ++ch)
                signal.clear (ch, static_cast<int> (sampleRate), signal.getNumSamples() - static_cast<int> (sampleRate));

            const auto out = processInBlocks (signal, maxBlock, [&] (auto& b) { unit.process (b); });
            SCOPED_TRACE (testing::Message() << sampleRate << " Hz, block " << maxBlock);
            ASSERT_TRUE (allFinite (out));
            EXPECT_LT (peakAbs (out, 0), 20.0f);
            // The tail from the last tenth of a second must lie at least 40 dB below the level of
            // the first second.
            const double endLevel = rms (out, 0, out.getNumSamples() - static_cast<int> (sampleRate) / 10);
            EXPECT_LT (endLevel, 0.01 * rms (out, 0, 0, static_cast<int> (sampleRate)));
        }
}

// One call with 4096 samples must equal sixteen calls with 256, so process may not require the
// caller to respect the prepared size. A unit that was never prepared has to clear the buffer
// rather than pass the dry input on.
TEST (SpaceUnit, LongBuffersAreCutIntoChunksAndUnpreparedIsSilent)
{
    const auto input = noise (2, 4096, 0.5f, 13);

    ndsp::SpaceUnit whole, pieces;
    for (auto* unit : { &whole, &pieces })
    {
        unit->prepare (rate, 256);
        unit->setParameters (0.7f, 0.7f, 0.3f, 5.0f, 0.4f, 1.0f);
    }
    auto wholeOut = input;
    whole.process (wholeOut);   // 16 chunks of the prepared size
    const auto piecesOut = processInBlocks (input, 256, [&] (auto& b) { pieces.process (b); });
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (wholeOut.getSample (ch, i), piecesOut.getSample (ch, i));

    ndsp::SpaceUnit unprepared;
    // This local buffer hides the block length constant of the same name.
    auto block = input;
    unprepared.process (block);
    EXPECT_EQ (block.getMagnitude (0, block.getNumSamples()), 0.0f);
}
