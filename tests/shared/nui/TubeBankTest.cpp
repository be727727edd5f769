/*
 * Drives the flicker of a bank of indicators by calling advanceFlicker() directly, and checks how
 * levels follow their targets, when a repaint is requested and how a level maps to lit segments.
 * setColours() sizes the levels and targets, so it has to run before there is anything to flicker.
 */
#include <gtest/gtest.h>

#include "TubeBank.h"

namespace
{

TEST (TubeBank, EmptyBankNeverAsksForARepaint)
{
    nui::TubeBank bank;
    EXPECT_EQ (bank.getTimerInterval(), 41);
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE (bank.advanceFlicker());
}

TEST (TubeBank, SettingColoursSizesLevelsAtTheRestingLevel)
{
    nui::TubeBank bank;
    bank.setColours ({ juce::Colours::red, juce::Colours::green });
    bank.levels[0] = 0.8f;
    bank.setColours ({ juce::Colours::red, juce::Colours::green, juce::Colours::blue });
    // Growing the bank keeps the existing 0.8; only the added indicators start at the resting
    // 0.95.
    EXPECT_EQ (bank.levels, (std::vector<float> { 0.8f, 0.95f, 0.95f }));
    EXPECT_EQ (bank.targets.size(), 3u);
}

TEST (TubeBank, FlickerEasesAQuarterTowardOccasionalTargetsInRange)
{
    nui::TubeBank bank;
    // A fixed seed makes the counts below the same on each run.
    bank.rng.setSeed (1234);
    bank.setColours (std::vector<juce::Colour> (4, juce::Colours::orange));

    int targetChanges = 0, repaints = 0;
    for (int tick = 0; tick < 2000; ++tick)
    {
        const auto levelsBefore = bank.levels;
        const auto targetsBefore = bank.targets;
        const bool repaint = bank.advanceFlicker();
        if (repaint)
            ++repaints;

        bool anyMoved = false;
        for (size_t i = 0; i < 4; ++i)
        {
            if (bank.targets[i] != targetsBefore[i])
                ++targetChanges;
            ASSERT_GE (bank.targets[i], 0.78f);
            ASSERT_LE (bank.targets[i], 1.0f);
            // A new target already counts in the tick that picks it: from 0.95 toward 0.79 the
            // level moves by -0.04 at once.
            ASSERT_NEAR (bank.levels[i] - levelsBefore[i], (bank.targets[i] - levelsBefore[i]) * 0.25f, 1e-6f);
            anyMoved = anyMoved || std::abs (bank.levels[i] - levelsBefore[i]) > 0.004f;
        }
        ASSERT_EQ (repaint, anyMoved) << "repaint exactly when a level moved more than 0.004";
    }
    // About one tick in ten picks a new target for each indicator.
    EXPECT_GT (targetChanges, 600);
    // 4 indicators x 2000 ticks x 0.1 gives about 800 changes, with 200 allowed either way.
    EXPECT_LT (targetChanges, 1000);
    EXPECT_LT (repaints, 2000) << "settled banks stay idle";
}

TEST (TubeBank, LitSegments)
{
    // The level times 4 is rounded and held within 1 to 4: 0.62 gives 2.48, so 2, and 0.625 gives
    // 2.5, so 3.
    const std::pair<float, int> cases[] = {
        { 0.0f, 1 }, { 0.1f, 1 }, { 0.62f, 2 }, { 0.625f, 3 }, { 0.875f, 4 }, { 1.0f, 4 }, { 2.0f, 4 },
    };
    for (const auto& [level, lit] : cases)
        EXPECT_EQ (nui::TubeBank::litSegments (level), lit) << level;
}

} // namespace
