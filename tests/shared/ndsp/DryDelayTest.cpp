/*
 * Sends noise through ndsp::DryDelay and compares the result with the input by exact equality,
 * since a delay moves samples without computing on them. prepare sizes the rings, and process then
 * records each block; its last argument chooses whether the block is replaced by the delayed input
 * or left as it is.
 */
#include <gtest/gtest.h>

#include "DryDelay.h"
#include "EffectUnitSignals.h"

using namespace effect_signals;

TEST (DryDelay, RingIsTheSmallestPowerOfTwoAboveTheLongestDelay)
{
    struct Case { int maxDelay, ringSize; };
    // The size must exceed the delay, not equal it: 16383 fits in 16384, while 16384 needs 32768.
    // Zero and negative lengths end at the minimum of 2.
    for (const auto& c : { Case { 11025, 16384 }, Case { 0, 2 }, Case { 1, 2 }, Case { -5, 2 }, Case { 2, 4 },
                           Case { 16383, 16384 }, Case { 16384, 32768 }, Case { 12000, 16384 } })
    {
        ndsp::DryDelay delay;
        delay.prepare (2, c.maxDelay);
        EXPECT_EQ (delay.ringSize, c.ringSize) << c.maxDelay;
        EXPECT_EQ (delay.rings[0].size(), static_cast<size_t> (c.ringSize));
        EXPECT_EQ (delay.rings[1].size(), static_cast<size_t> (c.ringSize));
    }
}

TEST (DryDelay, ReplacedBlocksAreTheInputDelayedSampleExactly)
{
    const auto input = noise (2, 20000, 0.9f, 41);
    // The 11025 given to prepare rounds up to this size, so delays up to 16383 are served and
    // 50000 is held there.
    constexpr int ringSize = 16384;

    struct Case { int delay, expectedDelay, blockSize; };
    const Case cases[] = {
        { 0, 0, 64 }, { 1, 1, 64 }, { 63, 63, 64 }, { 64, 64, 37 }, { 1000, 1000, 512 },
        { 11025, 11025, 480 }, { ringSize - 1, ringSize - 1, 512 },
        { 50000, ringSize - 1, 512 },   // clamped to the ring
        { -20, 0, 100 },
    };

    for (const auto& c : cases)
    {
        ndsp::DryDelay delay;
        delay.prepare (2, 11025);
        ASSERT_EQ (delay.ringSize, ringSize);
        const auto output = processInBlocks (input, c.blockSize, [&] (auto& b) { delay.process (b, c.delay, true); });

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                // The rings start silent, so the output is zero until the delay has passed. With
                // delay 64 in blocks of 37, sample 64 falls in the second block and reads input
                // sample 0, recorded during the first.
                const float expected = i >= c.expectedDelay ? input.getSample (ch, i - c.expectedDelay) : 0.0f;
                ASSERT_EQ (output.getSample (ch, i), expected) << "delay " << c.delay << ", ch " << ch << ", sample " << i;
            }
    }
}

TEST (DryDelay, PassingThroughStillRecordsSoSwitchingDoesNotJump)
{
    const auto input = noise (2, 4096, 0.9f, 42);
    constexpr int latency = 300;
    ndsp::DryDelay delay;
    delay.prepare (2, 1024);

    auto output = processInBlocks (input, 128, [&, n = 0] (auto& b) mutable {
        delay.process (b, latency, n++ >= 16);   // processed sound first, dry from sample 2048 on
    });

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            // Sample 2048 expects input sample 1748, which was recorded while the blocks were
            // still passing through.
            const float expected = i < 2048 ? input.getSample (ch, i) : input.getSample (ch, i - latency);
            ASSERT_EQ (output.getSample (ch, i), expected) << i;
        }
}

TEST (DryDelay, MonoDelayLeavesTheSecondChannelAndUnpreparedDoesNothing)
{
    const auto input = noise (2, 1000, 0.5f, 43);

    ndsp::DryDelay unprepared;
    auto block = input;
    unprepared.process (block, 10, true);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (block.getSample (0, i), input.getSample (0, i));

    ndsp::DryDelay mono;
    mono.prepare (1, 100);
    block = input;
    // A stereo block on a delay prepared for one channel: the second channel must come out as it
    // went in, neither delayed nor cleared.
    mono.process (block, 10, true);
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ (block.getSample (0, i), i >= 10 ? input.getSample (0, i - 10) : 0.0f);
        ASSERT_EQ (block.getSample (1, i), input.getSample (1, i));
    }
}
