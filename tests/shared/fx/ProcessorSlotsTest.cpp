/*
 * Exercises four helpers that a processor uses around its audio callback: finding the bypass
 * parameter, cutting long blocks, reporting latency and silencing outputs that have no input. They
 * run on plain buffers and on FxTestProcessor instances. Where a helper must not allocate, an
 * AllocationCounter lives in a scope that holds just the measured call, so set-up and checks don't
 * count.
 */
#include "AllocationCounter.h"
#include "FxTestProcessor.h"
#include "LatencyReport.h"
#include "ProcessorSlots.h"
#include "SubBlocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using fxtest::FxTestProcessor;

TEST (FxBypassParameter, IsTheTreesBypassOrNothing)
{
    FxTestProcessor with;
    EXPECT_EQ (fx::bypassParameter (with.apvts), with.apvts.getParameter ("bypass"));
    EXPECT_NE (fx::bypassParameter (with.apvts), nullptr);

    FxTestProcessor without (false);
    EXPECT_EQ (fx::bypassParameter (without.apvts), nullptr);
}

//==============================================================================
struct Piece
{
    int offset, length;
    // Start of the view's second channel, kept to prove that the offset is applied beyond channel
    // 0 and that no samples were copied.
    const float* start;
};

TEST (FxSubBlocks, CutsALongBlockIntoViewsOnTheHostChannelsWithoutAllocating)
{
    juce::AudioBuffer<float> buffer (2, 1300);
    std::vector<Piece> pieces;
    // Reserved before counting starts, since a growing vector would allocate inside the callback
    // and spoil the count.
    pieces.reserve (8);

    {
        const qrltest::AllocationCounter allocations;
        fx::processInSubBlocks (buffer, 512, [&pieces] (juce::AudioBuffer<float>& view, int offset)
        {
            pieces.push_back ({ offset, view.getNumSamples(), view.getReadPointer (1) });
            view.applyGain (0.5f); // writes reach the host buffer
        });
        EXPECT_EQ (allocations.count(), 0u);
    }

    ASSERT_EQ (pieces.size(), 3u);
    // 1300 samples in steps of at most 512 leave 1300 - 2 * 512 = 276 for the last piece.
    const int expected[][2] = { { 0, 512 }, { 512, 512 }, { 1024, 276 } };
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        EXPECT_EQ (pieces[i].offset, expected[i][0]);
        EXPECT_EQ (pieces[i].length, expected[i][1]);
        EXPECT_EQ (pieces[i].start, buffer.getReadPointer (1) + expected[i][0]);
    }
}

// A prepared size of 0 or less means there is no limit to cut by, so the whole block goes through
// at once. An empty block still gets its one call.
TEST (FxSubBlocks, ShortBlocksAndUnpreparedSizesGoInOneCall)
{
    const struct
    {
        int blockLength, prepared;
    } cases[] = { { 512, 512 }, { 100, 512 }, { 1300, 0 }, { 1300, -4 }, { 0, 64 } };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> buffer (2, c.blockLength);
        int calls = 0;
        fx::processInSubBlocks (buffer, c.prepared, [&] (juce::AudioBuffer<float>& view, int offset)
        {
            ++calls;
            // The callback receives the host's own buffer object here, not a view made over it.
            EXPECT_EQ (&view, &buffer);
            EXPECT_EQ (offset, 0);
        });
        EXPECT_EQ (calls, 1) << c.blockLength << " / " << c.prepared;
    }
}

//==============================================================================
struct LatencyListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // The same callback also announces other kinds of change, so only those flagged as latency
        // are counted.
        reports += details.latencyChanged ? 1 : 0;
    }
    int reports = 0;
};

TEST (FxLatencyReport, TellsTheHostOncePerChange)
{
    FxTestProcessor p;
    LatencyListener listener;
    p.addListener (&listener);
    fx::LatencyReport report;

    // A new processor already reports 0, so this is no change and the host hears nothing.
    EXPECT_FALSE (report.update (p, 0));
    EXPECT_TRUE (report.update (p, 37));
    EXPECT_FALSE (report.update (p, 37));
    EXPECT_EQ (listener.reports, 1);
    EXPECT_EQ (report.samples(), 37);
    EXPECT_EQ (p.getLatencySamples(), 37);

    EXPECT_TRUE (report.update (p, 5));
    EXPECT_EQ (listener.reports, 2);
    EXPECT_EQ (report.samples(), 5);

    // Someone else moved the framework's value: the next report puts it right.
    p.setLatencySamples (99);
    // The report's own last value is still 5, so returning true shows that it compares with the
    // processor's current latency as well.
    EXPECT_TRUE (report.update (p, 5));
    EXPECT_EQ (p.getLatencySamples(), 5);

    // The processor holds a plain pointer to the listener, which is destroyed first, so it has to
    // be taken off before the test ends.
    p.removeListener (&listener);
}

//==============================================================================
TEST (FxClearUnusedOutputs, ClearsOnlyOutputsWithoutAnInput)
{
    // Mono in, stereo out: channel 0 carries input and must survive, channel 1 has none and must
    // be silenced.
    FxTestProcessor monoIn (true, true);
    juce::AudioBuffer<float> buffer (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, 64);

    {
        const qrltest::AllocationCounter allocations;
        fx::clearUnusedOutputs (monoIn, buffer);
        EXPECT_EQ (allocations.count(), 0u);
    }
    EXPECT_FLOAT_EQ (buffer.getMagnitude (0, 0, 64), 0.25f);
    EXPECT_FLOAT_EQ (buffer.getMagnitude (1, 0, 64), 0.0f);

    FxTestProcessor stereo;
    buffer.clear();
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.5f, 64);
    fx::clearUnusedOutputs (stereo, buffer);
    EXPECT_FLOAT_EQ (buffer.getMagnitude (1, 0, 64), 0.5f);

    // A buffer with fewer channels than the layout is not written past its end.
    juce::AudioBuffer<float> narrow (1, 16);
    narrow.clear();
    fx::clearUnusedOutputs (monoIn, narrow);
}

} // namespace
