/*
 * Checks the two containers that carry display data out of the engine, without running an engine.
 * The ring test pushes numbered ramps, so a sample's value tells where in the stream it came from;
 * the queue test fills past the limit, drains and fills again.
 */
#include "GraphRecords.h"
#include "ScopeRing.h"

#include <gtest/gtest.h>

#include <vector>

TEST (ScopeRing, KeepsTheChannelMeanOfTheLatestSamplesOldestFirst)
{
    htune::ScopeRing ring;
    std::vector<float> latest (4, -1.0f);
    EXPECT_EQ (ring.readLatest (latest.data(), 4), 0);
    EXPECT_EQ (latest, std::vector<float> (4, 0.0f)) << "never written reads as silence";

    // More than one ring's worth, so the index runs past the mask.
    juce::AudioBuffer<float> block (2, 1000);
    int written = 0;
    for (int b = 0; b < 20; ++b)
    {
        for (int i = 0; i < 1000; ++i)
        {
            // Channel 1 is channel 0 plus 2, so the stored mean must be the ramp plus 1. Reading a
            // single channel or a sum would miss that value.
            block.setSample (0, i, (float) (written + i));
            block.setSample (1, i, (float) (written + i) + 2.0f);
        }
        ring.push (block);
        written += 1000;
    }
    EXPECT_EQ (ring.getWriteIndex(), 20000);

    std::vector<float> copy (htune::ScopeRing::size + 10);
    EXPECT_EQ (ring.readLatest (copy.data(), (int) copy.size()), 20000);
    // The request is 10 longer than the ring, yet checked values fill the first size entries,
    // oldest at index 0 and the last one 20000.
    for (int i = 0; i < htune::ScopeRing::size; ++i)
        ASSERT_EQ (copy[(size_t) i], (float) (20000 - htune::ScopeRing::size + i) + 1.0f) << i;

    juce::AudioBuffer<float> mono (1, 3);
    mono.clear();
    mono.setSample (0, 2, 5.0f);
    ring.push (mono);
    // Asking for 2 after pushing 0, 0, 5 must give 0, 5.
    ring.readLatest (copy.data(), 2);
    EXPECT_EQ (copy[0], 0.0f);
    EXPECT_EQ (copy[1], 5.0f);
}

TEST (GraphPointFifo, HoldsOneLessThanItsSizeAndDropsWhenFull)
{
    auto fifo = std::make_unique<htune::GraphPointFifo>();
    int accepted = 0;
    for (int i = 0; i < htune::GraphPointFifo::capacity + 5; ++i)
        accepted += fifo->push ({ (float) i, 60.0f, 61.0f, 0.5f }) ? 1 : 0;
    // One slot stays empty, so the last 6 of the capacity + 5 pushes are refused.
    EXPECT_EQ (accepted, htune::GraphPointFifo::capacity - 1);

    std::vector<htune::GraphPoint> points (600);
    EXPECT_EQ (fifo->pop (points.data(), 512), 512);
    EXPECT_EQ (points[0].position, 0.0f);
    EXPECT_EQ (points[511].position, 511.0f);
    EXPECT_TRUE (fifo->push ({ 99999.0f, 0, 0, 0 })) << "room again after reading";
}
