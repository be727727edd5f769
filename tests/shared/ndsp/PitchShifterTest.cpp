#include <gtest/gtest.h>

#include "EffectUnitSignals.h"
#include "PitchShifter.h"

using namespace effect_signals;

TEST (PitchShifter, RatioOneIsAPlainDelayOfHalfAGrain)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        ndsp::PitchShifter shifter;
        shifter.prepare (rate, 2);
        const int halfGrain = static_cast<int> (0.06 * rate) / 2;
        ASSERT_EQ (shifter.windowLength, static_cast<int> (0.06 * rate));
        ASSERT_EQ (shifter.ringLength, 2 * shifter.windowLength + 16);

        const auto input = noise (2, 3 * shifter.ringLength, 0.8f);
        const auto output = processInBlocks (input, 256, [&] (auto& b) { shifter.process (b, 1.0f); });

        EXPECT_EQ (shifter.readPhase, 0.0f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                const float expected = i >= halfGrain ? input.getSample (ch, i - halfGrain) : 0.0f;
                ASSERT_NEAR (output.getSample (ch, i), expected, 1.0e-6f) << rate << " Hz, ch " << ch << ", sample " << i;
            }
    }
}

TEST (PitchShifter, MixZeroLeavesTheAudioButStillRecords)
{
    ndsp::PitchShifter shifter;
    shifter.prepare (48000.0, 2);
    const int halfGrain = shifter.windowLength / 2;

    const auto first = noise (2, 4096, 0.5f, 11);
    auto block = first;
    shifter.process (block, 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            ASSERT_EQ (block.getSample (ch, i), first.getSample (ch, i));

    // Fully wet now: the next block starts with what was recorded half a grain earlier.
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();
    shifter.process (silence, 1.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR (silence.getSample (ch, i), first.getSample (ch, 4096 - halfGrain + i), 1.0e-6f);
}

TEST (PitchShifter, ShiftsASineByTheRatio)
{
    constexpr double rate = 48000.0;
    for (const float semitones : { 12.0f, 7.0f, -5.0f, -12.0f })
    {
        ndsp::PitchShifter shifter;
        shifter.prepare (rate, 1);
        shifter.ratio = std::pow (2.0f, semitones / 12.0f);

        const auto output = processInBlocks (sine (1, 48000, 440.0, rate, 0.5f), 512,
                                             [&] (auto& b) { shifter.process (b, 1.0f); });

        // The crossfaded heads carry the shifted pitch; measured past the first grain.
        const double measured = zeroCrossingHz (output, 0, 6000, 42000, rate);
        EXPECT_NEAR (measured / 440.0, shifter.ratio, 0.03 * shifter.ratio) << semitones << " semitones";
    }
}

TEST (PitchShifter, MonoShifterLeavesTheSecondChannelAndUnpreparedPassesThrough)
{
    const auto input = noise (2, 1024, 0.5f, 3);

    ndsp::PitchShifter unprepared;
    auto block = input;
    unprepared.process (block, 1.0f);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (block.getSample (0, i), input.getSample (0, i));

    ndsp::PitchShifter mono;
    mono.prepare (48000.0, 5);   // clamped to two
    EXPECT_EQ (mono.numChannels, 2);
    mono.prepare (48000.0, 1);
    block = input;
    mono.process (block, 1.0f);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (block.getSample (1, i), input.getSample (1, i));
    EXPECT_EQ (block.getSample (0, 0), 0.0f); // the first channel is delayed
}
