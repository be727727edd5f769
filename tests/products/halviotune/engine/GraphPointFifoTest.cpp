/*
 * Fills a queue of graph points past its limit and checks that surplus pushes fail and the oldest
 * points come out first, in order.
 */
#include "GraphRecords.h"

#include <gtest/gtest.h>

#include <vector>

TEST (GraphPointFifo, HoldsOneLessThanItsSizeAndDropsWhenFull)
{
    auto fifo = std::make_unique<htune::GraphPointFifo>();
    int accepted = 0;
    // Six pushes must fail: capacity + 5 tried, capacity - 1 accepted.
    for (int i = 0; i < htune::GraphPointFifo::capacity + 5; ++i)
        accepted += fifo->push ({ (float) i, 60.0f, 61.0f, 0.5f }) ? 1 : 0;
    EXPECT_EQ (accepted, htune::GraphPointFifo::capacity - 1);

    std::vector<htune::GraphPoint> points (600);
    EXPECT_EQ (fifo->pop (points.data(), 512), 512);
    EXPECT_EQ (points[0].position, 0.0f);
    EXPECT_EQ (points[511].position, 511.0f);
    EXPECT_TRUE (fifo->push ({ 99999.0f, 0, 0, 0 })) << "room again after reading";
}
