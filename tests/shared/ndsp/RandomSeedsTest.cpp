#include "RandomSeeds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Generators seeded from a constant plus an index (voice 0, 1, 2...) must draw unrelated
// numbers: juce::Random's first draws from neighbouring raw seeds differ by about 1e-4.
TEST (RandomSeeds, NeighbouringNumbersGiveUnrelatedFirstDraws)
{
    // Two independent uniform draws lie 1/3 apart on average.
    double spread = 0.0;
    for (std::uint64_t k = 0; k < 64; ++k)
    {
        juce::Random a (ndsp::spreadSeed (1000 + k)), b (ndsp::spreadSeed (1001 + k));
        EXPECT_GE (ndsp::spreadSeed (1000 + k), 0);
        spread += std::abs (a.nextFloat() - b.nextFloat()) / 64.0;
    }
    EXPECT_GT (spread, 0.2);

    juce::Random rawA (1000), rawB (1001);
    EXPECT_LT (std::abs (rawA.nextFloat() - rawB.nextFloat()), 1.0e-3f) << "the fault the spreading avoids";
}

TEST (RandomSeeds, EachInstanceTakesAnotherFixedSeed)
{
    const auto first = ndsp::nextInstanceSeed (7);
    const auto second = ndsp::nextInstanceSeed (7);
    EXPECT_NE (first, second);
    EXPECT_NE (ndsp::nextInstanceSeed (8), ndsp::nextInstanceSeed (8));
    EXPECT_EQ (ndsp::spreadSeed (7), ndsp::spreadSeed (7));
}

} // namespace
