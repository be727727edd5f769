/*
 * Checks that the ring hands back the mean of a block's channels for the most recent samples,
 * oldest first, both before the first write and after the write position has run past the ring's
 * size.
 */
#include "ScopeRing.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <vector>

TEST (ScopeRing, KeepsTheChannelMeanOfTheLatestSamplesOldestFirst)
{
    ndsp::ScopeRing ring;
    std::vector<float> latest (4, -1.0f);
    EXPECT_EQ (ring.readLatest (latest.data(), 4), 4);
    EXPECT_EQ (latest, std::vector<float> (4, 0.0f)) << "never written reads as silence";

    // More than one ring's worth, so the position runs past the mask.
    juce::AudioBuffer<float> block (2, 1000);
    int written = 0;
    for (int b = 0; b < 20; ++b)
    {
        for (int i = 0; i < 1000; ++i)
        {
            block.setSample (0, i, (float) (written + i));
            // The offset of 2 makes the mean n + 1: sample 19999 holds 19999 and 20001, so the
            // ring must store 20000.
            block.setSample (1, i, (float) (written + i) + 2.0f);
        }
        ring.write (block);
        written += 1000;
    }
    EXPECT_EQ (ring.writePosition(), 20000u);

    // Asking for ten samples too many must return only the ring's size.
    std::vector<float> copy (ndsp::ScopeRing::size + 10);
    EXPECT_EQ (ring.readLatest (copy.data(), (int) copy.size()), ndsp::ScopeRing::size);
    for (int i = 0; i < ndsp::ScopeRing::size; ++i)
        ASSERT_EQ (copy[(size_t) i], (float) (20000 - ndsp::ScopeRing::size + i) + 1.0f) << i;

    juce::AudioBuffer<float> mono (1, 3);
    mono.clear();
    mono.setSample (0, 2, 5.0f);
    ring.write (mono);
    ring.readLatest (copy.data(), 2);
    EXPECT_EQ (copy[0], 0.0f);
    EXPECT_EQ (copy[1], 5.0f);
}
