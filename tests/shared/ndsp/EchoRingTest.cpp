#include <gtest/gtest.h>

#include "EchoRing.h"

#include <juce_dsp/juce_dsp.h>

#include <random>
#include <vector>

// The ring must give exactly what the framework's linear delay line gives, used the way an echo
// with cross feedback uses it (pop both channels, push both, once per sample), for whole,
// fractional and out-of-range delays and across delay changes between blocks.
TEST (EchoRing, MatchesTheFrameworkLinearDelayLineBitForBit)
{
    constexpr int maximumDelay = 1000;
    const float delays[] { 0.0f, 1.0f, 1.5f, 17.25f, 480.0f, 999.9f, 1000.0f, 5000.0f, -3.0f, 0.3f };

    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> reference;
    reference.prepare ({ 48000.0, 64, 2 });
    reference.setMaximumDelayInSamples (maximumDelay);
    ndsp::EchoRing ring;
    ring.prepare (maximumDelay);
    ASSERT_EQ (ring.getMaximumDelay(), reference.getMaximumDelayInSamples());

    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (const float delay : delays)
    {
        // The framework asserts on an out-of-range delay in debug builds; its clamp is what counts.
        reference.setDelay (std::clamp (delay, 0.0f, static_cast<float> (maximumDelay)));
        ring.setDelay (delay);
        EXPECT_EQ (ring.getDelay(), reference.getDelay()) << delay;
        for (int i = 0; i < 3 * maximumDelay; ++i)
        {
            const float left = dist (rng), right = dist (rng);
            const float expectedL = reference.popSample (0), expectedR = reference.popSample (1);
            const float tapL = ring.pop (0), tapR = ring.pop (1);
            ASSERT_EQ (tapL, expectedL) << "delay " << delay << ", sample " << i;
            ASSERT_EQ (tapR, expectedR) << "delay " << delay << ", sample " << i;
            reference.pushSample (0, right + 0.45f * expectedR);
            reference.pushSample (1, left + 0.45f * expectedL);
            ring.push (0, right + 0.45f * tapR);
            ring.push (1, left + 0.45f * tapL);
        }
    }

    ring.reset();
    reference.reset();
    ring.setDelay (10.5f);
    EXPECT_EQ (ring.pop (0), 0.0f);
}

// Four samples at a time (when the delay allows it) must give what four single steps give,
// including where the positions and the reads cross the ring's end.
TEST (EchoRing, FourAtATimeMatchesOneAtATime)
{
    constexpr int maximumDelay = 97;
    for (const float delay : { 4.0f, 4.5f, 17.25f, 96.0f, 96.99f, 97.0f })
    {
        ndsp::EchoRing single, four;
        single.prepare (maximumDelay);
        four.prepare (maximumDelay);
        single.setDelay (delay);
        four.setDelay (delay);
        ASSERT_TRUE (four.canRunFour()) << delay;

        std::mt19937 rng (9);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        for (int block = 0; block < 200; ++block)
        {
            float inputs[2][4], taps[2][4], expected[2][4];
            for (int j = 0; j < 4; ++j)
                for (auto& channel : inputs)
                    channel[j] = dist (rng);
            for (int j = 0; j < 4; ++j)
            {
                expected[0][j] = single.pop (0);
                expected[1][j] = single.pop (1);
                single.push (0, inputs[1][j] + 0.45f * expected[1][j]);
                single.push (1, inputs[0][j] + 0.45f * expected[0][j]);
            }
            four.popFour (0, taps[0]);
            four.popFour (1, taps[1]);
            float into[2][4];
            for (int j = 0; j < 4; ++j)
            {
                into[0][j] = inputs[1][j] + 0.45f * taps[1][j];
                into[1][j] = inputs[0][j] + 0.45f * taps[0][j];
            }
            four.pushFour (0, into[0]);
            four.pushFour (1, into[1]);
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < 4; ++j)
                    ASSERT_EQ (taps[ch][j], expected[ch][j]) << "delay " << delay << ", block " << block;
        }
    }

    ndsp::EchoRing shortDelay;
    shortDelay.prepare (10);
    shortDelay.setDelay (3.9f);
    EXPECT_FALSE (shortDelay.canRunFour());
}

// The echo against the framework's linear delay line driven the way the engine drove it (pop at
// the delay, push the input plus the fed-back echo): equal to the bit for whole, fractional,
// very short (reading what was just written, across the wrap) and over-long delays, with the
// delay changing between blocks of odd lengths and the two channels kept apart.
TEST (EchoRing, FeedbackBlocksEqualTheFrameworkDelayLineToTheBit)
{
    constexpr int maximumDelay = 300;
    const float delays[] { 0.0f, 0.5f, 1.0f, 2.25f, 17.0f, 150.75f, 299.5f, 300.0f, 420.0f };

    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> reference { 96000 };
    reference.prepare ({ 48000.0, 512, 2 });
    reference.setMaximumDelayInSamples (maximumDelay);
    ndsp::EchoRing echo;
    echo.prepare (maximumDelay);
    ASSERT_EQ (echo.getMaximumDelay(), reference.getMaximumDelayInSamples());

    juce::Random random (3);
    for (int block = 0; block < 60; ++block)
    {
        const int n = 1 + (block * 53) % 211;
        const float delay = delays[static_cast<size_t> (block) % std::size (delays)];
        for (int ch = 0; ch < 2; ++ch)
        {
            std::vector<float> input (static_cast<size_t> (n)), wet (input.size()), expected (input.size());
            for (auto& x : input)
                x = 2.0f * random.nextFloat() - 1.0f;
            for (size_t j = 0; j < input.size(); ++j)
            {
                // Clamped as the engine's delay never needs; the framework holds it to the range.
                expected[j] = reference.popSample (ch, std::min (delay, static_cast<float> (maximumDelay)), true);
                reference.pushSample (ch, input[j] + 0.36f * expected[j]);
            }
            echo.setDelay (delay);
            echo.processFeedback (ch, input.data(), wet.data(), n, 0.36f);
            for (size_t j = 0; j < input.size(); ++j)
                ASSERT_EQ (wet[j], expected[j]) << "block " << block << " channel " << ch << " sample " << j << " delay " << delay;
        }
    }

    // Reset silences the rings and starts both positions again.
    echo.reset();
    reference.reset();
    std::vector<float> input (64, 0.25f), wet (64);
    echo.setDelay (10.0f);
    echo.processFeedback (0, input.data(), wet.data(), 64, 0.36f);
    for (size_t j = 0; j < 64; ++j)
    {
        const float expected = reference.popSample (0, 10.0f, true);
        reference.pushSample (0, 0.25f + 0.36f * expected);
        ASSERT_EQ (wet[j], expected) << j;
    }
}
