#include "FeedbackEcho.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <vector>

// The echo against the framework's linear delay line driven the way the engine drove it (pop at
// the delay, push the input plus the fed-back echo): equal to the bit for whole, fractional,
// very short (reading what was just written, across the wrap) and over-long delays, with the
// delay changing between blocks of odd lengths and the two channels kept apart.
TEST (FeedbackEcho, EqualsTheFrameworkDelayLineToTheBit)
{
    constexpr int maximumDelay = 300;
    const float delays[] { 0.0f, 0.5f, 1.0f, 2.25f, 17.0f, 150.75f, 299.5f, 300.0f, 420.0f };

    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> reference { 96000 };
    reference.prepare ({ 48000.0, 512, 2 });
    reference.setMaximumDelayInSamples (maximumDelay);
    dabro::FeedbackEcho echo;
    echo.prepare (2, maximumDelay);
    ASSERT_EQ (echo.maximumDelay(), reference.getMaximumDelayInSamples());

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
            echo.process (ch, input.data(), wet.data(), n, delay, 0.36f);
            for (size_t j = 0; j < input.size(); ++j)
                ASSERT_EQ (wet[j], expected[j]) << "block " << block << " channel " << ch << " sample " << j << " delay " << delay;
        }
    }

    // Reset silences the rings and starts both positions again.
    echo.reset();
    reference.reset();
    std::vector<float> input (64, 0.25f), wet (64);
    echo.process (0, input.data(), wet.data(), 64, 10.0f, 0.36f);
    for (size_t j = 0; j < 64; ++j)
    {
        const float expected = reference.popSample (0, 10.0f, true);
        reference.pushSample (0, 0.25f + 0.36f * expected);
        ASSERT_EQ (wet[j], expected) << j;
    }
}
