/*
 * Checks a dial whose single amount, 0 to 100, drives several parameters at once. Moving the dial
 * or typing in its label writes each target's parameter between that target's lo and hi;
 * syncFromParameters goes the other way and sets the dial to the mean position of its targets
 * without writing back. rebaseTargets moves the ends around the current values, so the dial
 * returns to the middle. The remaining tests cover host gestures, the glow's timer, layout and
 * colours, all against a shared test processor.
 */
#include "HeroDial.h"

#include "KitPixels.h"
#include "KitTestProcessor.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour accent (0xffe6192e);

// A fresh processor for each test; the dials are locals of the test bodies, so they are gone
// before the processor they refer to.
struct HeroDialTest : public ::testing::Test
{
    std::unique_ptr<nui::HeroDial> makeDial (std::vector<nui::HeroDial::Target> targets, juce::String receipt = {})
    {
        return std::make_unique<nui::HeroDial> (processor.state, "TUNE", receipt, accent, std::move (targets));
    }

    // One rising and one falling target, so a mistake in direction shows up in b even when a is
    // right.
    std::vector<nui::HeroDial::Target> twoTargets() const
    {
        return { { "a", 0.0f, 10.0f }, { "b", 100.0f, 50.0f } };
    }

    nuitest::KitTestProcessor processor;
};

TEST_F (HeroDialTest, AmountSweepsEveryTargetBetweenItsEnds)
{
    auto dial = makeDial (twoTargets());

    // At amount 20, a is 0 + 0.2 * 10 = 2 and b is 100 - 0.2 * 50 = 90.
    const std::tuple<double, float, float> cases[] = { { 0.0, 0.0f, 100.0f }, { 100.0, 10.0f, 50.0f },
                                                       { 50.0, 5.0f, 75.0f }, { 20.0, 2.0f, 90.0f } };

    for (const auto& [amount, a, b] : cases)
    {
        dial->getDial().setValue (amount, juce::sendNotificationSync);
        EXPECT_NEAR (processor.getReal ("a"), a, 1.0e-3f) << "amount " << amount;
        EXPECT_NEAR (processor.getReal ("b"), b, 1.0e-3f) << "amount " << amount;
        EXPECT_EQ (dial->getValueLabel().getText(), juce::String (juce::roundToInt (amount)) + "%");
    }
}

TEST_F (HeroDialTest, FollowsTheMeanOfItsTargetsAndSkipsUnusableOnes)
{
    auto targets = twoTargets();
    targets.push_back ({ "missing", 0.0f, 1.0f });   // unknown id: skipped
    targets.push_back ({ "mix", 40.0f, 40.0f });     // no span: always receives 40, not averaged
    auto dial = makeDial (std::move (targets));

    // a stands at 0.2 of its span and b at 0.4, as 80 is 20 of the 50 down from 100; the mean is
    // 0.3, hence 30. Writing that back would move a to 3.
    processor.setReal ("a", 2.0f);
    processor.setReal ("b", 80.0f);
    dial->syncFromParameters();
    EXPECT_NEAR (dial->getDial().getValue(), 30.0, 0.05);
    EXPECT_NEAR (processor.getReal ("a"), 2.0f, 1.0e-4f);   // syncing writes nothing back

    processor.setReal ("a", 20.0f); // out of the target's range: counts as 1
    // b is back at its lo and counts as 0, so the mean of 1 and 0 gives 50.
    processor.setReal ("b", 100.0f);
    dial->syncFromParameters();
    EXPECT_NEAR (dial->getDial().getValue(), 50.0, 0.05);

    // A target whose ends are equal still gets its fixed value on each move of the dial, though it
    // has no say in the sync.
    dial->getDial().setValue (10.0, juce::sendNotificationSync);
    EXPECT_NEAR (processor.getReal ("mix"), 40.0f, 1.0e-4f);
}

TEST_F (HeroDialTest, DialWithoutUsableTargetsIsNeverMovedBySync)
{
    auto dial = makeDial ({ { "missing", 0.0f, 1.0f }, { "mix", 30.0f, 30.0f } });
    // Set silently, so no parameter is written and only the sync could move the dial.
    dial->getDial().setValue (42.0, juce::dontSendNotification);
    dial->syncFromParameters();
    EXPECT_DOUBLE_EQ (dial->getDial().getValue(), 42.0);
}

TEST_F (HeroDialTest, RebaseRecentresTargetsKeepingSpanAndDirection)
{
    struct Case
    {
        const char* id;
        float lo, hi, current, expectedLo, expectedHi;
    };

    // The span is centred on the current value, then shifted whole if it leaves the parameter's
    // range: 97 gives 92..102, moved down by 2 to 90..100. Only a range narrower than the span
    // cuts it, as in the last case, where 10 becomes 4.
    const Case cases[] = {
        { "b", 0.0f, 10.0f, 97.0f, 90.0f, 100.0f },    // shifted down to fit the range
        { "b", 0.0f, 10.0f, 50.0f, 45.0f, 55.0f },
        { "b", 10.0f, 0.0f, 50.0f, 55.0f, 45.0f },     // falling target stays falling
        { "b", 0.0f, 10.0f, 1.0f, 0.0f, 10.0f },       // shifted up
        { "narrow", 0.0f, 10.0f, 12.0f, 10.0f, 14.0f },// range narrower than the span
    };

    for (const auto& c : cases)
    {
        processor.setReal (c.id, c.current);
        auto dial = makeDial ({ { c.id, c.lo, c.hi } });

        dial->rebaseTargets();
        EXPECT_NEAR (dial->getTargets()[0].lo, c.expectedLo, 1.0e-3f) << c.id << " at " << c.current;
        EXPECT_NEAR (dial->getTargets()[0].hi, c.expectedHi, 1.0e-3f) << c.id << " at " << c.current;

        // Repeated rebases neither shrink nor grow the span.
        dial->rebaseTargets();
        dial->rebaseTargets();
        // The difference is signed, so a falling target must keep its negative span as well as its
        // size.
        EXPECT_NEAR (dial->getTargets()[0].hi - dial->getTargets()[0].lo, c.expectedHi - c.expectedLo, 1.0e-3f);
    }
}

TEST_F (HeroDialTest, RebaseAfterAPresetLeavesRoomBothWays)
{
    auto dial = makeDial ({ { "a", 0.0f, 4.0f }, { "b", 100.0f, 50.0f } });
    processor.setReal ("a", 7.0f);
    processor.setReal ("b", 30.0f);
    dial->syncFromParameters();
    EXPECT_NEAR (dial->getDial().getValue(), 100.0, 0.05);  // both past their hi: no room to rise

    dial->rebaseTargets();

    // No second sync is needed: the rebase itself moves the dial and its label. Each value is now
    // the centre of its target, 7 in 5..9 and 30 in 55..5.
    EXPECT_NEAR (dial->getDial().getValue(), 50.0, 0.05);
    EXPECT_EQ (dial->getValueLabel().getText(), "50%");
    EXPECT_NEAR (dial->getTargets()[0].lo, 5.0f, 1.0e-3f);
    EXPECT_NEAR (dial->getTargets()[0].hi, 9.0f, 1.0e-3f);
    EXPECT_NEAR (dial->getTargets()[1].lo, 55.0f, 1.0e-3f);
    EXPECT_NEAR (dial->getTargets()[1].hi, 5.0f, 1.0e-3f);
}

TEST_F (HeroDialTest, TypedAmountsAreFilteredClampedAndSnapped)
{
    auto dial = makeDial (twoTargets());

    struct Case
    {
        const char* typed;
        double expectedAmount;
        const char* expectedText;
    };

    // The order matters, as the cases share one dial: "abc" and the empty text expect the 56.5
    // left by the case before them. A typed text must also differ from the one showing, because
    // Label::setText sends nothing for an unchanged text.
    const Case cases[] = {
        { "150", 100.0, "100%" },
        { "33.33", 33.3, "33%" },      // the dial's 0.1 interval
        { "12.5.7", 12.5, "12%" },     // leading number; 12.5 rounds half to even
        { "57.5", 57.5, "58%" },
        { "56.5", 56.5, "56%" },
        { "abc", 56.5, "56%" },        // nothing left: unchanged, text restored
        { "", 56.5, "56%" },
        { "7%", 7.0, "7%" },
        { ".", 0.0, "0%" },            // a lone point reads as 0
    };

    for (const auto& c : cases)
    {
        dial->getValueLabel().setText (c.typed, juce::sendNotificationSync);
        EXPECT_NEAR (dial->getDial().getValue(), c.expectedAmount, 1.0e-9) << "typed '" << c.typed << "'";
        EXPECT_EQ (dial->getValueLabel().getText(), juce::String (c.expectedText)) << "typed '" << c.typed << "'";
    }

    // The last case left the amount at 0, which puts b at its lo end, 100.
    EXPECT_NEAR (processor.getReal ("b"), 100.0f, 1.0e-3f);
}

TEST_F (HeroDialTest, EveryGestureThatOpensAlsoCloses)
{
    nuitest::GestureCounter gestures (processor);
    auto dial = makeDial (twoTargets());
    // The knob needs a size before its centre is taken, or the drag would start from an empty
    // area.
    dial->setBounds (0, 0, 320, 300);
    auto& knob = dial->getDial();
    const auto centre = knob.getLocalBounds().getCentre().toFloat();

    // A drag: one gesture per target parameter however many values it sends.
    knob.mouseDown (nuitest::mouseEventAt (knob, centre, juce::ModifierKeys::leftButtonModifier, centre));
    EXPECT_TRUE (dial->isGestureOpen());
    for (int step = 1; step <= 5; ++step)
        knob.mouseDrag (nuitest::mouseEventAt (knob, centre.translated (10.0f * (float) step, 0.0f),
                                               juce::ModifierKeys::leftButtonModifier, centre));
    knob.mouseUp (nuitest::mouseEventAt (knob, centre.translated (50.0f, 0.0f), juce::ModifierKeys(), centre));

    EXPECT_FALSE (dial->isGestureOpen());
    EXPECT_GT (processor.getReal ("a"), 5.0f);
    const int aIndex = processor.state.getParameter ("a")->getParameterIndex();
    // Five drag steps, yet a single begin for this parameter.
    EXPECT_EQ (gestures.begins[aIndex], 1);
    EXPECT_TRUE (gestures.balanced());

    // A typed amount brackets itself.
    dial->getValueLabel().setText ("25", juce::sendNotificationSync);
    EXPECT_EQ (gestures.begins[aIndex], 2);
    EXPECT_TRUE (gestures.balanced());

    // Nested opens do nothing, and destruction closes what is open.
    dial->beginGestures();
    dial->beginGestures();
    // The count rises by one for two calls, since the second finds the gesture already open.
    EXPECT_EQ (gestures.begins[aIndex], 3);
    // Destroyed with the gesture still open, so only the destructor can supply the missing end.
    dial.reset();
    EXPECT_TRUE (gestures.balanced());
}

TEST_F (HeroDialTest, TimerBreathesAndFollowsAutomation)
{
    auto dial = makeDial (twoTargets());
    dial->stopTimer();   // driven by hand

    // Both parameters stand at 0.8 of their span, so one tick brings the dial to 80 without a call
    // to syncFromParameters here.
    processor.setReal ("a", 8.0f);
    processor.setReal ("b", 60.0f);
    dial->timerCallback();
    EXPECT_NEAR (dial->getDial().getValue(), 80.0, 0.05);
    EXPECT_EQ (dial->getValueLabel().getText(), "80%");

    // One breath is 96 ticks; the phase stays within one turn.
    for (int tick = 1; tick < 96; ++tick)
    {
        dial->timerCallback();
        ASSERT_LE (dial->getGlowPhase(), 6.2831855f);
    }
    // 96 ticks have run, one above and 95 in the loop. Rounding may leave the phase just under a
    // full turn or just past zero, so the distance to the nearer end is checked.
    const float phase = dial->getGlowPhase();
    EXPECT_LT (juce::jmin (phase, 6.2831855f - phase), 1.0e-3f);
}

TEST_F (HeroDialTest, LayoutOfTitleDialStatusAndAmount)
{
    struct Case
    {
        juce::String receipt;
        int width, height;
        juce::Rectangle<int> dialBounds, valueBounds, receiptBounds;
    };

    // Measured up from the bottom of 300: the amount starts at 300 - 24 = 276 and the status line
    // at 276 - 4 - 22 = 250. Without a status text its bounds are empty and the dial grows from
    // 196 to 210. The dial is square and centred across the width.
    const Case cases[] = {
        { "AUTO: vocal", 320, 300, { 62, 38, 196, 196 }, { 0, 276, 320, 24 }, { 0, 250, 320, 22 } },
        { {}, 320, 300, { 55, 46, 210, 210 }, { 0, 276, 320, 24 }, {} },
        { {}, 120, 300, { 10, 101, 100, 100 }, { 0, 276, 120, 24 }, {} },   // limited by the width
    };

    for (const auto& c : cases)
    {
        auto dial = makeDial (twoTargets(), c.receipt);
        dial->setSize (c.width, c.height);
        EXPECT_EQ (dial->getDial().getBounds(), c.dialBounds);
        EXPECT_EQ (dial->getValueLabel().getBounds(), c.valueBounds);
        EXPECT_EQ (dial->getReceiptBounds(), c.receiptBounds);
    }

    // Too short: title 34, value 24, gap 4, status 22 and gap 12 leave 4 px, so no dial.
    auto tiny = makeDial (twoTargets(), "status");
    tiny->setSize (200, 100);
    EXPECT_TRUE (tiny->getDial().getBounds().isEmpty());
}

TEST_F (HeroDialTest, PlacementInAnEffectEditor)
{
    struct Case
    {
        juce::String receipt;
        juce::Rectangle<int> area, editor, expected;
    };

    // The dial is centred on the editor, not on the area: 420 + 380 / 2 and 450 + 320 / 2 both
    // give 610, half of 1220. An area 200 high cuts the height to 200, and the smallest area is
    // filled completely.
    const Case cases[] = {
        { "receipt", { 0, 60, 1220, 600 }, { 0, 0, 1220, 720 }, { 420, 242, 380, 358 } },
        { {}, { 100, 50, 500, 200 }, { 0, 0, 1220, 720 }, { 450, 50, 320, 200 } },     // pushed up into the area
        { {}, { 100, 50, 300, 100 }, { 0, 0, 1220, 720 }, { 100, 50, 300, 100 } },     // area too short
    };

    for (const auto& c : cases)
    {
        auto dial = makeDial (twoTargets(), c.receipt);
        dial->placeIn (c.area, c.editor);
        EXPECT_EQ (dial->getBounds(), c.expected) << "area " << c.area.toString();
    }
}

TEST_F (HeroDialTest, SetAccentRecoloursTheDialButNotTheTexts)
{
    auto dial = makeDial (twoTargets());
    const juce::Colour other (0xff32baff);

    dial->setAccent (other);

    EXPECT_EQ (dial->getDial().findColour (juce::Slider::rotarySliderFillColourId), other);
    // An alpha of 153 out of 255 is 60 %.
    EXPECT_EQ (dial->getValueLabel().findColour (juce::Label::outlineWhenEditingColourId), other.withAlpha ((juce::uint8) 153));
    // Still derived from the accent given at construction, so a later accent must not reach the
    // text colour.
    EXPECT_EQ (dial->getValueLabel().findColour (juce::Label::textColourId), accent.brighter (0.2f));
    EXPECT_TRUE ((bool) dial->getDial().getProperties()["heroDial"]);
}

} // namespace
