#include "InlineRandom.h"
#include "RandomSeeds.h"

#include <gtest/gtest.h>

// The inline generator draws juce::Random's sequence for the same seed (small, negative, beyond
// 48 bits, the instance seeds the units take), so a unit moved over to it plays the same noise,
// and reseeding starts that sequence again.
TEST (InlineRandom, DrawsTheFrameworkSequence)
{
    for (const juce::int64 seed : { juce::int64 { 0 }, juce::int64 { 12 }, juce::int64 { -7 },
                                    juce::int64 { 0x7fffffffffffffffLL }, ndsp::spreadSeed (0x46ee1b0bULL) })
    {
        juce::Random reference (seed);
        ndsp::InlineRandom random (seed);
        for (int i = 0; i < 20000; ++i)
        {
            if (i % 3 == 0)
            {
                ASSERT_EQ (random.nextInt(), reference.nextInt()) << seed << " draw " << i;
            }
            else
            {
                ASSERT_EQ (random.nextFloat(), reference.nextFloat()) << seed << " draw " << i;
            }
        }

        random.setSeed (seed);
        reference.setSeed (seed);
        ASSERT_EQ (random.nextFloat(), reference.nextFloat()) << seed;
    }
}
