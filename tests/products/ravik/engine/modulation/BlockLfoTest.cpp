/*
 * Checks the table of beat lengths and an oscillator that moves once per audio block. prepare sets
 * the sample rate, then each advance moves the phase by a whole block, either at a free rate in Hz
 * or at a tempo-synced division, and returns a value. Rates and block sizes are mostly chosen so
 * that the phase steps are exact in binary.
 */
#include "BlockLfo.h"
#include "DivisionBeats.h"

#include <gtest/gtest.h>

namespace
{

using ravik::BlockLfo;

TEST (DivisionBeats, MapsEveryDivisionAndClampsOutOfRangeIndices)
{
    // Indices run in threes of straight, dotted and triplet, which scale by 1, 1.5 and 2/3: index
    // 4 is 0.5 * 1.5 = 0.75. Out-of-range indices take the nearest end.
    struct Case { int index; double beats; };
    const Case cases[] = { { 0, 1.0 },       { 1, 1.5 },  { 2, 2.0 / 3.0 },
                           { 3, 0.5 },       { 4, 0.75 }, { 5, 1.0 / 3.0 },
                           { 6, 0.25 },      { 7, 0.375 }, { 8, 1.0 / 6.0 },
                           { -1, 1.0 },      { -50, 1.0 }, { 9, 1.0 / 6.0 }, { 1000, 1.0 / 6.0 } };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (ravik::divisionBeats (c.index), c.beats) << "index " << c.index;
}

TEST (BlockLfo, QuarterSyncAt120BpmAdvancesByTheWholeBlock)
{
    BlockLfo lfo;
    lfo.prepare (48000.0);

    // Sync choice 1 is the first division, "1/4".
    lfo.advance (512, BlockLfo::saw, 1, 1.0f, 120.0);

    // A quarter at 120 BPM lasts 0.5 s, or 24000 samples. The free rate of 1 Hz would give
    // 1/48000, so this also shows that sync overrides it.
    EXPECT_FLOAT_EQ (lfo.increment, 1.0f / 24000.0f);
    EXPECT_NEAR (lfo.phase, 512.0 / 24000.0, 1.0e-6);
}

TEST (BlockLfo, FreeRateIgnoresTempoAndWrapsOncePerCycle)
{
    BlockLfo lfo;
    lfo.prepare (1024.0);

    // 2 Hz with 64-sample blocks: an eighth of a cycle a block (exact in binary), 4.5 cycles.
    int wraps = 0;
    float previous = 0.0f;

    for (int block = 0; block < 36; ++block)
    {
        // The tempo alternates between 60 and 180, so a free rate that depended on it would change
        // the step and the wrap count.
        lfo.advance (64, BlockLfo::saw, 0, 2.0f, block % 2 == 0 ? 60.0 : 180.0);

        if (lfo.phase < previous)
            ++wraps;

        previous = lfo.phase;
    }

    EXPECT_EQ (wraps, 4);
}

TEST (BlockLfo, ShapesFollowTheirFormulas)
{
    struct Case { int shape; float phase; float value; };
    const Case cases[] = {
        { BlockLfo::sine,     0.25f,  1.0f }, { BlockLfo::sine,     0.75f, -1.0f },
        { BlockLfo::triangle, 0.0f,   1.0f }, { BlockLfo::triangle, 0.5f,  -1.0f }, { BlockLfo::triangle, 0.25f, 0.0f },
        { BlockLfo::saw,      0.0f,  -1.0f }, { BlockLfo::saw,      0.75f,  0.5f },
        { BlockLfo::square,   0.49f,  1.0f }, { BlockLfo::square,   0.5f,  -1.0f },
        { 17,                 0.25f,  1.0f }, // unknown shapes read as a sine
    };

    for (const auto& c : cases)
    {
        BlockLfo lfo;
        lfo.shape = c.shape;
        EXPECT_NEAR (lfo.valueAt (c.phase), c.value, 1.0e-6f) << "shape " << c.shape << " phase " << c.phase;
    }
}

TEST (BlockLfo, SampleAndHoldDrawsOnFirstBlockAndAfterEachWrapOnly)
{
    BlockLfo lfo;
    lfo.rng.setSeed (1234);
    lfo.prepare (1024.0);

    // 1 Hz with 128-sample blocks: an eighth of a cycle a block, a wrap every 8 blocks.
    const float first = lfo.advance (128, BlockLfo::sampleAndHold, 0, 1.0f, 120.0);
    EXPECT_GE (first, -1.0f);
    EXPECT_LE (first, 1.0f);

    for (int block = 1; block < 7; ++block)
        EXPECT_EQ (lfo.advance (128, BlockLfo::sampleAndHold, 0, 1.0f, 120.0), first) << "block " << block;

    // The first call and the six in the loop bring the phase to 7/8. This eighth block lands
    // exactly on 1, wraps to 0 and draws within the same call.
    const float second = lfo.advance (128, BlockLfo::sampleAndHold, 0, 1.0f, 120.0); // wraps
    EXPECT_EQ (lfo.phase, 0.0f);
    EXPECT_NE (second, first);

    lfo.reset();
    EXPECT_EQ (lfo.phase, 0.0f);
    EXPECT_TRUE (lfo.wrapped);
    EXPECT_NE (lfo.advance (128, BlockLfo::sampleAndHold, 0, 1.0f, 120.0), second);
}

TEST (BlockLfo, NonFiniteRateNeverPoisonsThePhase)
{
    BlockLfo lfo;
    lfo.prepare (0.0); // an unprepared rate would divide by zero

    const float value = lfo.advance (512, BlockLfo::sine, 0, 1.0f, 120.0);
    EXPECT_TRUE (std::isfinite (value));
    EXPECT_TRUE (std::isfinite (lfo.phase));
}

} // namespace
