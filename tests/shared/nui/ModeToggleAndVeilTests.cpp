/*
 * Tests the simple/pro switch and the bypass overlay, two widgets that follow a parameter which
 * may change on another thread. Changes are made through the test processor, and where a widget
 * defers its reaction the test calls handleUpdateNowIfNeeded to run the pending update on the
 * spot. The toggle is judged by its button states and the mode reports it makes, the overlay by
 * its opacity as timerCallback is stepped by hand. Static functions for the overlay's badge are
 * checked with plain rectangles, then the badge once inside a small editor.
 */
#include "BypassVeil.h"
#include "ModeToggle.h"

#include "KitPixels.h"
#include "KitTestProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
const juce::Colour accent (0xffa066ff);

/** What a mouse click on a toggling text button does, without waiting for a posted message. */
void click (juce::TextButton& button)
{
    button.setToggleState (! button.getToggleState(), juce::sendNotificationSync);

    if (button.onClick)
        button.onClick();
}

struct ModeToggleTest : public ::testing::Test
{
    // The handler is attached in the constructor body, when reports already exists although it is
    // declared last.
    ModeToggleTest() { toggle.onModeChanged = [this] (bool s) { reports.push_back (s); }; }

    nuitest::KitTestProcessor processor;
    nui::ModeToggle toggle { processor.state, "simple", accent };
    std::vector<bool> reports;
};

TEST_F (ModeToggleTest, LayoutOfA120By30Toggle)
{
    toggle.setSize (120, 30);
    // With 3 px of margin and 2 px between the halves, each is (120 - 6 - 2) / 2 = 56 wide. At 3
    // by 6 the margins alone use up the space, so both must come out empty.
    EXPECT_EQ (toggle.getSimpleButton().getBounds(), juce::Rectangle<int> (3, 3, 56, 24));
    EXPECT_EQ (toggle.getProButton().getBounds(), juce::Rectangle<int> (61, 3, 56, 24));

    toggle.setSize (3, 6);
    EXPECT_TRUE (toggle.getSimpleButton().getBounds().isEmpty());
    EXPECT_TRUE (toggle.getProButton().getBounds().isEmpty());
}

TEST_F (ModeToggleTest, StartsFromTheParameterWithoutReporting)
{
    EXPECT_TRUE (toggle.isSimple());
    EXPECT_TRUE (toggle.getSimpleButton().getToggleState());
    EXPECT_FALSE (toggle.getProButton().getToggleState());
    EXPECT_TRUE (reports.empty());
}

TEST_F (ModeToggleTest, ClicksWriteTheParameterAndReportOnceAtOnce)
{
    nuitest::GestureCounter gestures (processor);

    click (toggle.getProButton());

    EXPECT_EQ (processor.getReal ("simple"), 0.0f);
    EXPECT_EQ (reports, std::vector<bool> { false });
    EXPECT_TRUE (toggle.getProButton().getToggleState());
    EXPECT_FALSE (toggle.getSimpleButton().getToggleState());
    EXPECT_TRUE (gestures.balanced());

    // Clicking the lit button again unlights it, writes the same value, and lights it again.
    click (toggle.getProButton());
    EXPECT_EQ (processor.getReal ("simple"), 0.0f);
    EXPECT_TRUE (toggle.getProButton().getToggleState());
    // Still one entry: the second click changed no mode, so it must not report.
    EXPECT_EQ (reports, std::vector<bool> { false });
}

TEST_F (ModeToggleTest, MessageThreadChangesReportBeforeTheWriteReturns)
{
    processor.setReal ("simple", 0.0f);
    EXPECT_EQ (reports, std::vector<bool> { false });
    EXPECT_FALSE (toggle.isUpdatePending());

    processor.setReal ("simple", 0.0f);   // same mode again: no report
    processor.setReal ("simple", 1.0f);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ (reports, (std::vector<bool> { false, true }));
}

TEST_F (ModeToggleTest, ChangesFromAnotherThreadArriveOnceAsynchronously)
{
    std::thread host ([this]
    {
        auto* p = processor.state.getParameter ("simple");
        p->setValueNotifyingHost (0.0f);
        p->setValueNotifyingHost (1.0f);
        p->setValueNotifyingHost (0.0f);
    });
    host.join();

    EXPECT_TRUE (reports.empty());            // nothing ran on the host thread
    EXPECT_TRUE (toggle.isUpdatePending());

    toggle.handleUpdateNowIfNeeded();         // the coalesced update reads the final value
    EXPECT_EQ (reports, std::vector<bool> { false });
    EXPECT_TRUE (toggle.getProButton().getToggleState());

    // Running the update cleared the pending flag, so a second call does nothing.
    toggle.handleUpdateNowIfNeeded();
    EXPECT_EQ (reports.size(), 1u);
}

TEST (ModeToggleWithoutParameter, StartsSimpleAndReportsClicks)
{
    nuitest::KitTestProcessor processor;
    nui::ModeToggle toggle (processor.state, "absent", accent);
    std::vector<bool> reports;
    toggle.onModeChanged = [&] (bool s) { reports.push_back (s); };

    EXPECT_TRUE (toggle.isSimple());
    // There is no parameter to carry the change, so the toggle has to keep the mode and report it
    // by itself.
    toggle.setSimple (false);
    EXPECT_EQ (reports, std::vector<bool> { false });
    EXPECT_TRUE (toggle.getProButton().getToggleState());
}

//==============================================================================
struct BypassVeilTest : public ::testing::Test
{
    void tick (nui::BypassVeil& veil, int n = 1)
    {
        for (int i = 0; i < n; ++i)
            veil.timerCallback();
    }

    nuitest::KitTestProcessor processor;
};

TEST_F (BypassVeilTest, FadesInNineStepsAndOutThenHides)
{
    nui::BypassVeil veil (processor.state, "bypass");
    EXPECT_FALSE (veil.isVisible());
    EXPECT_FLOAT_EQ (veil.getOpacity(), 0.0f);

    processor.setReal ("bypass", 1.0f);
    EXPECT_TRUE (veil.isUpdatePending());     // only the flag is touched by the change itself
    veil.handleUpdateNowIfNeeded();
    EXPECT_TRUE (veil.isVisible());
    EXPECT_TRUE (veil.isTimerRunning());

    for (int step = 1; step <= 9; ++step)
    {
        tick (veil);
        EXPECT_NEAR (veil.getOpacity(), (float) step / 9.0f, 1.0e-5f) << "step " << step;
    }
    EXPECT_FLOAT_EQ (veil.getOpacity(), 1.0f);
    // The timer stops at both ends of the fade, so a settled overlay costs no callbacks.
    EXPECT_FALSE (veil.isTimerRunning());

    processor.setReal ("bypass", 0.0f);
    veil.handleUpdateNowIfNeeded();
    // After eight of nine steps down 1/9 is left, so the overlay must still be visible; the ninth
    // hides it.
    tick (veil, 8);
    EXPECT_TRUE (veil.isVisible());
    tick (veil);
    EXPECT_FLOAT_EQ (veil.getOpacity(), 0.0f);
    EXPECT_FALSE (veil.isVisible());
    EXPECT_FALSE (veil.isTimerRunning());
}

TEST_F (BypassVeilTest, QuickOnOffTurnsBackFromWhereItIs)
{
    nui::BypassVeil veil (processor.state, "bypass");

    processor.setReal ("bypass", 1.0f);
    veil.handleUpdateNowIfNeeded();
    tick (veil, 3);                            // about 50 ms in
    processor.setReal ("bypass", 0.0f);
    veil.handleUpdateNowIfNeeded();

    // Three steps in, the opacity is 3/9; the turn takes it to 2/9 and two more steps bring it to
    // 0.
    tick (veil);
    EXPECT_NEAR (veil.getOpacity(), 2.0f / 9.0f, 1.0e-5f);   // no jump
    tick (veil, 2);
    EXPECT_FLOAT_EQ (veil.getOpacity(), 0.0f);
    EXPECT_FALSE (veil.isVisible());
}

TEST_F (BypassVeilTest, ChangesFromAnotherThreadOnlyTriggerTheUpdate)
{
    nui::BypassVeil veil (processor.state, "bypass");
    std::thread audio ([this] { processor.state.getParameter ("bypass")->setValueNotifyingHost (1.0f); });
    audio.join();

    // The writing thread must not touch the component; it becomes visible only once the update
    // runs here.
    EXPECT_FALSE (veil.isVisible());
    veil.handleUpdateNowIfNeeded();
    EXPECT_TRUE (veil.isBypassed());
    EXPECT_TRUE (veil.isVisible());
}

TEST_F (BypassVeilTest, StartsShownWhenBypassedAndNeverShowsForAnUnknownId)
{
    processor.setReal ("bypass", 1.0f);
    nui::BypassVeil shown (processor.state, "bypass");
    EXPECT_TRUE (shown.isVisible());
    EXPECT_FLOAT_EQ (shown.getOpacity(), 1.0f);
    // Both start as true so that the call must have written false. The overlay lets clicks through
    // to the controls under it.
    bool clicks = true, childClicks = true;
    shown.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);
    EXPECT_TRUE (shown.isAlwaysOnTop());

    nui::BypassVeil never (processor.state, "absent");
    EXPECT_FALSE (never.isVisible());
    EXPECT_FALSE (never.isUpdatePending());
}

TEST (BypassVeilBadge, SitsCentredAt159Whatever)
{
    const auto badge = nui::BypassVeil::badgeBounds (1200);
    EXPECT_EQ (badge, juce::Rectangle<float> (450.0f, 159.0f, 300.0f, 26.0f));
}

// The badge moves to the nearest free band when a control (a preset box, say) sits where it
// usually goes, and stays put when nothing does or nothing is free.
TEST (BypassVeilBadge, MovesClearOfControls)
{
    using R = juce::Rectangle<int>;
    EXPECT_EQ (nui::BypassVeil::badgeBoundsAvoiding (1200, 720, {}).getY(), 159.0f);
    // The box spans y 132 to 176 and would overlap the badge at 159 to 185. Going 3 px below it
    // means 179, a move of 20; going above means 132 - 3 - 26 = 103, a move of 56. The second box
    // in the next case closes the lower place, so 103 is taken there.
    EXPECT_EQ (nui::BypassVeil::badgeBoundsAvoiding (1200, 720, { R (44, 132, 936, 44) }).getY(), 179.0f);
    EXPECT_EQ (nui::BypassVeil::badgeBoundsAvoiding (1200, 720, { R (44, 132, 936, 44), R (0, 176, 1200, 200) }).getY(), 103.0f);
    EXPECT_EQ (nui::BypassVeil::badgeBoundsAvoiding (1200, 720, { R (0, 0, 1200, 720) }).getY(), 159.0f);

    // In an editor: a veil over a preset box sitting where the badge would go.
    nuitest::KitTestProcessor processor;
    juce::Component editor;
    juce::ComboBox presetBox;
    nui::BypassVeil veil (processor.state, "bypass");
    editor.addAndMakeVisible (presetBox);
    // Added without being made visible, since the overlay shows and hides itself.
    editor.addChildComponent (veil);
    editor.setSize (1200, 720);
    presetBox.setBounds (44, 132, 936, 44);
    veil.setBounds (editor.getLocalBounds());
    // The overlay fills the editor from its origin, so its badge and the box share coordinates and
    // can be compared directly.
    EXPECT_FALSE (veil.getBadgeBounds().getSmallestIntegerContainer().intersects (presetBox.getBounds()));
}

} // namespace
