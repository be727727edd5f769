/*
 * Drives a nui::MacroButton without a window and checks its layout, captions, switch binding,
 * flash messages and glow. The fixture stops the button's timer and the tests advance it by
 * calling timerCallback through ticks, so that time moves in counted steps. Clicks are made-up
 * mouse events passed straight to the handlers, and the bound switch is observed through the
 * shared test processor. The layout and font checks call static functions and need no painting.
 */
#include "MacroButton.h"

#include "KitPixels.h"
#include "KitTestProcessor.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour accent (0xff2fdcc6);

struct MacroButtonTest : public ::testing::Test
{
    MacroButtonTest() { button.stopTimer(); button.setBounds (0, 0, 160, 60); }

    // Presses at the centre and releases at the given point with no button held; the default
    // release makes a full click.
    void click (juce::Point<float> release = { 80.0f, 30.0f })
    {
        button.mouseDown (nuitest::mouseEventAt (button, { 80.0f, 30.0f }));
        button.mouseUp (nuitest::mouseEventAt (button, release, {}, { 80.0f, 30.0f }));
    }

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            button.timerCallback();
    }

    // The processor is declared before the button, so the button, which may be bound to its state,
    // is destroyed first.
    nuitest::KitTestProcessor processor;
    nui::MacroButton button { "MAKE IT HIT", accent };
};

TEST_F (MacroButtonTest, LayoutOfA160By60Button)
{
    const auto layout = nui::MacroButton::layoutFor (160, 60);

    // The face is the 160 by 60 area inset by 5 px on each side. Row positions and heights come
    // out as whole pixels, so 19.2 becomes 19 and 32.2 becomes 32.
    EXPECT_EQ (layout.face, juce::Rectangle<float> (5.0f, 5.0f, 150.0f, 50.0f));
    EXPECT_FLOAT_EQ (layout.cornerRadius, 20.0f);
    EXPECT_NEAR (layout.lamp.getX(), 16.45f, 1.0e-4f);
    EXPECT_NEAR (layout.lamp.getY(), 14.65f, 1.0e-4f);
    EXPECT_FLOAT_EQ (layout.lamp.getWidth(), 9.0f);
    EXPECT_EQ (layout.textArea, juce::Rectangle<int> (20, 10, 120, 40));
    EXPECT_FLOAT_EQ (layout.singleLineFontSize, 17.0f);
    EXPECT_EQ (layout.captionRow, juce::Rectangle<int> (29, 10, 120, 19));   // 19.2 px, past the lamp
    EXPECT_EQ (layout.secondRow, juce::Rectangle<int> (20, 32, 120, 17));    // 16.8 px at 32.2
    EXPECT_FLOAT_EQ (layout.captionFontSize, 14.0f);                         // 17.28 clamped
    EXPECT_FLOAT_EQ (layout.secondFontSize, 9.5f);                           // 14.28 clamped
}

// The lit lamp never sits on the caption, however narrow the button (GRAPH in a 78 px button
// used to run its G under the lamp).
TEST_F (MacroButtonTest, CaptionStaysClearOfTheLamp)
{
    for (const auto& size : { juce::Point<int> (78, 44), juce::Point<int> (64, 40), juce::Point<int> (96, 56),
                              juce::Point<int> (200, 56), juce::Point<int> (72, 44) })
    {
        const auto layout = nui::MacroButton::layoutFor (size.x, size.y);
        const auto font = nui::MacroButton::fittedFont ("GRAPH", layout.captionFontSize, layout.captionRow.getWidth());
        const float textWidth = font.getStringWidthFloat ("GRAPH");
        // Takes the text as centred in its row: at 160 by 60 the row runs from 29 to 149, so a 60
        // px text would start at 89 - 30 = 59.
        const float textLeft = (float) layout.captionRow.getCentreX() - 0.5f * textWidth;
        EXPECT_GE (textLeft, layout.lamp.getRight() + 1.0f) << size.x << "x" << size.y;
        EXPECT_LE (textLeft + textWidth, layout.face.getRight()) << size.x << "x" << size.y;
    }
}

TEST_F (MacroButtonTest, TinyButtonCollapsesWithoutNegativeSizes)
{
    // An inset of 5 px per side would leave 6 by 4 at -4 by -6, so the sizes have to stop at zero.
    const auto layout = nui::MacroButton::layoutFor (6, 4);
    EXPECT_TRUE (layout.face.isEmpty());
    EXPECT_GE (layout.textArea.getWidth(), 0);
    EXPECT_GE (layout.secondRow.getHeight(), 0);
}

TEST_F (MacroButtonTest, LongCaptionShrinksInHalfPointSteps)
{
    const juce::String caption ("A VERY LONG CAPTION FOR A SMALL BUTTON");

    const auto fitted = nui::MacroButton::fittedFont (caption, 14.0f, 400);
    EXPECT_FLOAT_EQ (fitted.getHeight(), 14.0f);   // fits as it is

    const auto shrunk = nui::MacroButton::fittedFont (caption, 14.0f, 120);
    EXPECT_LE (shrunk.getHeight(), 14.0f);
    // Half points are exact in binary floating point, so the remainder can be compared with zero.
    EXPECT_FLOAT_EQ (std::fmod (14.0f - shrunk.getHeight(), 0.5f), 0.0f);
    EXPECT_GE (shrunk.getHeight(), 6.5f);
    // Shrinking ends either when the text fits with 1 px to spare or when the size is down to
    // about 7, where a caption may stay too wide.
    EXPECT_TRUE (shrunk.getStringWidthFloat (caption) <= 119.0f || shrunk.getHeight() <= 7.0f);
}

TEST_F (MacroButtonTest, ClickTogglesTheBoundSwitchAsOneGestureAndRunsOnClick)
{
    nuitest::GestureCounter gestures (processor);
    int clicks = 0;
    float seenByOnClick = -1.0f;
    button.onClick = [&] { ++clicks; seenByOnClick = processor.getReal ("cell"); };
    button.bindParameter (processor.state, "cell");

    // The switch has flipped by the time the click callback runs.
    click();
    EXPECT_EQ (processor.getReal ("cell"), 1.0f);
    EXPECT_EQ (seenByOnClick, 1.0f);
    EXPECT_TRUE (button.isOn());
    click();
    EXPECT_EQ (processor.getReal ("cell"), 0.0f);
    EXPECT_EQ (seenByOnClick, 0.0f);
    EXPECT_EQ (clicks, 2);

    const int index = processor.state.getParameter ("cell")->getParameterIndex();
    // One begin per click, so a host sees each flip as a single edit.
    EXPECT_EQ (gestures.begins[index], 2);
    EXPECT_TRUE (gestures.balanced());

    // Pressed inside and released outside: nothing.
    click ({ 170.0f, 30.0f });
    // The button covers y from 0 up to but not including 60, so a release at exactly 60 is already
    // outside.
    click ({ 80.0f, 60.0f });
    EXPECT_EQ (processor.getReal ("cell"), 0.0f);
    EXPECT_EQ (clicks, 2);
}

TEST_F (MacroButtonTest, UnknownParameterLeavesOnlyOnClick)
{
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    button.bindParameter (processor.state, "nothing");
    click();
    EXPECT_EQ (clicks, 1);
    EXPECT_FALSE (button.isOn());
}

TEST_F (MacroButtonTest, FlashShowsForWholeTimerStepsThenReturns)
{
    button.setText ("READY");
    button.flash ("DONE", 100);          // 4 steps of 33 ms reach 100 ms
    EXPECT_EQ (button.getDisplayText(), "DONE");

    button.setText ("IDLE");             // waits for the flash
    // Three steps make 99 ms, still short of 100; the fourth passes it.
    ticks (3);
    EXPECT_EQ (button.getDisplayText(), "DONE");
    ticks (1);
    EXPECT_EQ (button.getDisplayText(), "IDLE");
    EXPECT_FALSE (button.isFlashing());

    button.flash ("ZERO", 0);            // lasts one step
    ticks (1);
    EXPECT_EQ (button.getDisplayText(), "IDLE");
}

TEST_F (MacroButtonTest, FlashWithoutNormalTextReturnsToTheTextOfThatMoment)
{
    // Nothing set through setText: the shown text is kept as the one to return to.
    button.flash ("FIRST", 40);
    // 40 ms needs two steps of 33 ms.
    ticks (2);
    EXPECT_TRUE (button.getDisplayText().isEmpty());

    button.flash ("AGAIN", 200);
    button.flash ("REPLACED", 33);       // a flash during a flash replaces it and restarts the time
    EXPECT_EQ (button.getDisplayText(), "REPLACED");
    // One step is enough only if the 200 ms of the first flash no longer count.
    ticks (1);
    EXPECT_TRUE (button.getDisplayText().isEmpty()) << "the first flash message must not stick";
}

TEST_F (MacroButtonTest, GlowFollowsHoverAndTheHostSwitchWithinOneStep)
{
    button.bindParameter (processor.state, "cell");
    ticks (1);
    EXPECT_FLOAT_EQ (button.getGlow(), 0.0f);

    processor.setReal ("cell", 1.0f);    // the host switches it on
    EXPECT_TRUE (button.isOn());
    ticks (1);
    EXPECT_NEAR (button.getGlow(), 0.18f, 1.0e-6f);
    ticks (40);
    // If each step closes 18 % of the remaining gap, 41 steps leave 0.82^41, about 0.0003, which
    // is within the tolerance.
    EXPECT_NEAR (button.getGlow(), 1.0f, 1.0e-3f);

    processor.setReal ("cell", 0.0f);
    ticks (1);
    EXPECT_NEAR (button.getGlow(), 0.82f, 1.0e-3f);
}

} // namespace

TEST_F (MacroButtonTest, CaptionCanBeReplacedLikeTheText)
{
    button.setSize (160, 60);
    // No timer step runs between the two pictures, so the glow is the same in both and the
    // differing pixels come from the caption.
    const auto before = nuitest::paintComponent (button);
    button.setCaption ("HIT");
    EXPECT_EQ (button.getCaption(), "HIT");
    const auto after = nuitest::paintComponent (button);
    EXPECT_GT (nuitest::countPixelsDifferentFrom (after, { 0, 0, 160, 30 }, juce::Colours::transparentBlack, 0), 0);
    int changed = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 160; ++x)
            changed += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 20) << "the new caption is drawn";
}
