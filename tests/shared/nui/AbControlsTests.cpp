/*
 * Checks a strip of toggle buttons and a meter readout by reading back exact bounds, visibility,
 * colours, texts and parameter values. The strip tests bind a test processor's parameter state and
 * push changes from either side, with synchronous notifications so that the effect can be read on
 * the next line. The readout tests call static functions for geometry, colours and texts, and poll
 * sources by calling timerCallback by hand.
 */
#include "AbControls.h"
#include "MeterReadout.h"

#include "KitPixels.h"
#include "KitTestProcessor.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour accent (0xff54e08a);

struct AbControlsTest : public ::testing::Test
{
    // Has to stay before the strip, which is constructed from processor.state; members are
    // destroyed in reverse order, so the state also outlives the strip.
    nuitest::KitTestProcessor processor;
    nui::AbControls strip { processor.state, "bypass", "match", accent };
};

TEST_F (AbControlsTest, FullStripLayout)
{
    strip.addHqToggle (processor.state);
    strip.addMonitorSelector (processor.state, "monitor", { "OFF", "PHONE", "LAPTOP", "CLUB" });
    strip.setSize (600, 40);

    // Widths 46, 66, 40 and 96 follow each other with gaps of 6, 10, 10 and 10, so the readout
    // starts at 284 and gets the remaining 316 of 600 pixels. The 26 px row is centred at (40 -
    // 26) / 2 = 7.
    EXPECT_EQ (strip.abButton.getBounds(), juce::Rectangle<int> (0, 7, 46, 26));
    EXPECT_EQ (strip.matchButton.getBounds(), juce::Rectangle<int> (52, 7, 66, 26));
    EXPECT_EQ (strip.hqButton.getBounds(), juce::Rectangle<int> (128, 7, 40, 26));
    EXPECT_EQ (strip.monitorCombo->getBounds(), juce::Rectangle<int> (178, 7, 96, 26));
    EXPECT_EQ (strip.readout.getBounds(), juce::Rectangle<int> (284, 0, 316, 40));

    strip.setCompact (true);
    EXPECT_EQ (strip.abButton.getBounds(), juce::Rectangle<int> (0, 7, 46, 26));
    EXPECT_TRUE (strip.abButton.isVisible());
    for (juce::Component* hidden : { (juce::Component*) &strip.matchButton, (juce::Component*) &strip.hqButton,
                                     (juce::Component*) strip.monitorCombo.get(), (juce::Component*) &strip.readout })
        EXPECT_FALSE (hidden->isVisible());

    strip.setCompact (false);
    EXPECT_TRUE (strip.readout.isVisible());
    EXPECT_EQ (strip.readout.getBounds(), juce::Rectangle<int> (284, 0, 316, 40));
}

TEST_F (AbControlsTest, PlainStripAndShortOrNarrowStrips)
{
    strip.setSize (300, 20);   // shorter than a row: the row fills the height
    EXPECT_EQ (strip.abButton.getBounds(), juce::Rectangle<int> (0, 0, 46, 20));
    EXPECT_EQ (strip.matchButton.getBounds(), juce::Rectangle<int> (52, 0, 66, 20));
    // The optional controls were not added and take no space: the readout begins at 128, where the
    // HQ button stands in the full strip.
    EXPECT_EQ (strip.readout.getBounds(), juce::Rectangle<int> (128, 0, 172, 20));
    EXPECT_FALSE (strip.hqButton.isVisible());

    strip.setSize (80, 30);    // every take is limited to what remains
    EXPECT_EQ (strip.abButton.getBounds(), juce::Rectangle<int> (0, 2, 46, 26));
    // Only 80 - 52 = 28 of the usual 66 pixels are left, and the readout ends up with width 0, not
    // a negative one.
    EXPECT_EQ (strip.matchButton.getBounds(), juce::Rectangle<int> (52, 2, 28, 26));
    EXPECT_EQ (strip.readout.getBounds(), juce::Rectangle<int> (80, 0, 0, 30));
}

TEST_F (AbControlsTest, TogglesFollowTheirParametersBothWays)
{
    strip.addMonitorSelector (processor.state, "monitor", { "OFF", "PHONE", "LAPTOP", "CLUB" });

    processor.setReal ("bypass", 1.0f);
    EXPECT_TRUE (strip.abButton.getToggleState());

    strip.matchButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (processor.getReal ("match"), 1.0f);

    EXPECT_EQ (strip.monitorCombo->getItemText (0), "MON OFF");
    // Item ids are the choice index plus one, since a JUCE ComboBox uses id 0 for no selection;
    // parameter value 2 therefore selects id 3.
    EXPECT_EQ (strip.monitorCombo->getItemId (3), 4);
    processor.setReal ("monitor", 2.0f);
    EXPECT_EQ (strip.monitorCombo->getSelectedId(), 3);

    EXPECT_TRUE (strip.abButton.getClickingTogglesState());
    EXPECT_EQ (strip.abButton.findColour (juce::TextButton::buttonOnColourId), accent.withAlpha ((juce::uint8) 235));
}

TEST (AbControlsMissingIds, TogglesStillWorkWithoutEffect)
{
    nuitest::KitTestProcessor processor;
    nui::AbControls strip (processor.state, "nope", "neither", accent);
    strip.abButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (strip.abButton.getToggleState());
    EXPECT_EQ (processor.getReal ("bypass"), 0.0f);
}

//==============================================================================
TEST (MeterReadout, CellsOfA300By40Readout)
{
    const auto cells = nui::MeterReadout::cellsFor (300, 40);
    // Three cells of 88.6667 and two 6 px gaps make 278; 11 px at either side complete the 300.
    // The loop runs to cells.size(), so this array needs an entry for each cell.
    const float xs[] = { 11.0f, 105.6667f, 200.3333f };

    for (size_t i = 0; i < cells.size(); ++i)
    {
        EXPECT_NEAR (cells[i].getX(), xs[i], 1.0e-3f);
        EXPECT_NEAR (cells[i].getWidth(), 88.6667f, 1.0e-3f);
        EXPECT_FLOAT_EQ (cells[i].getY(), 5.0f);
        EXPECT_FLOAT_EQ (cells[i].getHeight(), 30.0f);
    }

    for (const auto& cell : nui::MeterReadout::cellsFor (10, 4))
        EXPECT_TRUE (cell.isEmpty());
}

TEST (MeterReadout, ValueColoursAgainstTheAims)
{
    const juce::Colour grey (0xff8a8aa6), green (0xff54e08a), amber (0xffffd24d), white (0xfff4f4ff), red (0xffff5560);

    // The distance from the aim counts in both directions: 0.6 and 1.0 off are green, 2.5 and 2.8
    // amber, 3.5 and 4.0 white.
    const std::pair<float, juce::Colour> loudness[] = {
        { -100.0f, grey }, { -99.0f, grey }, { -14.6f, green }, { -13.0f, green }, { -16.5f, amber },
        { -11.2f, amber }, { -18.0f, white }, { -10.5f, white },
    };
    for (const auto& [lufs, colour] : loudness)
        EXPECT_EQ (nui::MeterReadout::loudnessColour (lufs, -14.0f), colour) << lufs << " LUFS";

    // Anything over the aim of -1 is red, the aim itself is green, and green ends 3 dB below it:
    // -3.9 is green, -4.0 is white.
    const std::pair<float, juce::Colour> peaks[] = {
        { -100.0f, grey }, { -0.5f, red }, { -1.0f, green }, { -2.0f, green }, { -3.9f, green }, { -4.0f, white }, { -4.5f, white },
    };
    for (const auto& [dbtp, colour] : peaks)
        EXPECT_EQ (nui::MeterReadout::truePeakColour (dbtp, -1.0f), colour) << dbtp << " dBTP";
}

TEST (MeterReadout, TextsShowDashesAndAimsWithoutSignal)
{
    EXPECT_EQ (nui::MeterReadout::valueText (-100.0f), "--");
    EXPECT_EQ (nui::MeterReadout::valueText (-14.64f), "-14.6");
    EXPECT_EQ (nui::MeterReadout::loudnessAimText (-100.0f, -14.0f), "aim -14");
    EXPECT_EQ (nui::MeterReadout::loudnessAimText (-12.0f, -14.0f), "-14");
    EXPECT_EQ (nui::MeterReadout::truePeakAimText (-100.0f, -1.0f), "aim -1.0");
    EXPECT_EQ (nui::MeterReadout::truePeakAimText (-3.0f, -1.0f), "-1.0");
}

TEST (MeterReadout, PollsOnlyTheSourcesItHas)
{
    nui::MeterReadout readout (accent);
    // With the timer stopped, the explicit callbacks below are the only polls, which keeps the
    // call count exact.
    readout.stopTimer();
    bool clicks = true, childClicks = true;
    readout.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);

    float published = -9.5f;
    int calls = 0;
    readout.setSources ([&] { ++calls; return published; }, {}, [] { return -0.25f; });

    readout.timerCallback();
    EXPECT_EQ (calls, 1);
    EXPECT_FLOAT_EQ (readout.getLoudness(), -9.5f);
    EXPECT_FLOAT_EQ (readout.getTruePeak(), -100.0f);   // no source: keeps its initial value
    EXPECT_FLOAT_EQ (readout.getCorrelation(), -0.25f);

    // The source captured this variable by reference, so the next poll sees the new value and must
    // take it over in full, without smoothing.
    published = -20.0f;
    readout.timerCallback();
    EXPECT_FLOAT_EQ (readout.getLoudness(), -20.0f);
}

} // namespace
