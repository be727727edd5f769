// An editor left open on silence should cost next to nothing: the kit's widgets ask for a repaint
// only when their picture changes. Each test steps a widget by hand and checks both halves: every
// pixel that changed lies in an area the widget asked to repaint, and a picture that holds asks
// for nothing.
#include "EaseTowards.h"
#include "GainReductionTraceView.h"
#include "HeroDial.h"
#include "KitTestProcessor.h"
#include "MacroButton.h"
#include "NeonLookAndFeel.h"
#include "RepaintRecorder.h"
#include "SpectrumView.h"
#include "TubeBank.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour accent (0xff2fdcc6);

/** Steps until `steps` in a row ask for nothing (at most `limit` steps); returns the steps taken. */
int stepUntilQuiet (nuitest::RepaintRecorder& recorder, const std::function<void()>& step, int quietSteps, int limit)
{
    int taken = 0, quiet = 0;
    while (quiet < quietSteps && taken < limit)
    {
        quiet = recorder.stepAndCheck (step) ? 0 : quiet + 1;
        ++taken;
    }
    return taken;
}

// Plain easing in float can stop a hair short of its target for good, and a display waiting for
// its value to hold the reading would then repaint for ever.
TEST (EaseTowards, LandsExactlyOnTheReading)
{
    struct Case { float start, target, share; };
    const Case cases[] = { { 0.0f, -3.0f, 0.18f }, { -12.0f, 0.0f, 0.35f }, { -3.0000002f, -3.0f, 0.15f },
                           { -40.0f, -0.5f, 0.15f }, { -0.4f, -0.41f, 0.18f } };
    for (const auto& c : cases)
    {
        float value = c.start;
        int steps = 0;
        while (value != c.target && steps < 1000)
        {
            value = nui::easeTowards (value, c.target, c.share);
            ++steps;
        }
        EXPECT_EQ (value, c.target) << c.start << " toward " << c.target;
        EXPECT_LT (steps, 100);
    }

    float plain = -3.0000002f;
    for (int i = 0; i < 1000; ++i)
        plain += (-3.0f - plain) * 0.15f;
    EXPECT_NE (plain, -3.0f) << "the plain form stalls one step of float short";
}

TEST (IdleRepaint, GainReductionTracesHoldStillOnceFlatAndMoveOnAReading)
{
    nui::GrTraceView view (accent);
    view.stopTimer();
    view.setSize (260, 64);
    float reduction = 0.0f;
    view.addTrace ("COMP", [&reduction] { return reduction; });
    nuitest::RepaintRecorder recorder (view);
    const auto step = [&view] { view.timerCallback(); };

    // A flat line looks the same however much of the ring is written, and after the ring wraps.
    EXPECT_LE (stepUntilQuiet (recorder, step, 200, 400), 205);

    reduction = -4.0f;
    EXPECT_TRUE (recorder.stepAndCheck (step));
    reduction = 0.0f;
    const int recovery = stepUntilQuiet (recorder, step, 20, 1000);
    EXPECT_LT (recovery, 400) << "the recovery lands and the ring fills with the flat line again";
    EXPECT_EQ (view.traces[0].value, 0.0f);
}

TEST (IdleRepaint, SpectrumMarkersHoldStillOnceSettled)
{
    nui::SpectrumView view (accent);
    view.stopTimer();
    view.setSize (316, 64);
    float reduction = 0.0f;
    view.addMarker ("COMP", [&reduction] { return reduction; });
    nuitest::RepaintRecorder recorder (view);
    const auto step = [&view] { view.timerCallback(); };

    EXPECT_LE (stepUntilQuiet (recorder, step, 100, 300), 105);

    reduction = -6.0f;
    EXPECT_TRUE (recorder.stepAndCheck (step));
    reduction = -0.4f;   // a recovery that eases up to a reading short of zero
    EXPECT_LT (stepUntilQuiet (recorder, step, 20, 1000), 300);
    EXPECT_EQ (view.getMarkers()[0].value, -0.4f);
}

TEST (IdleRepaint, MacroButtonRepaintsWhenTheHostSwitchesItNotWhileItStaysLit)
{
    nuitest::KitTestProcessor processor;
    nui::MacroButton button ("CELL FX", accent);
    button.stopTimer();
    button.setSize (160, 60);
    button.bindParameter (processor.state, "cell");
    nuitest::RepaintRecorder recorder (button);
    const auto step = [&button] { button.timerCallback(); };

    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE (recorder.stepAndCheck (step));

    processor.setReal ("cell", 1.0f);
    recorder.take();
    button.timerCallback();
    EXPECT_FALSE (recorder.take().isEmpty()) << "the host's switch shows at the next step";
    for (int i = 0; i < 40; ++i)
        ASSERT_FALSE (recorder.stepAndCheck (step)) << "a lit face ignores the glow: step " << i;

    processor.setReal ("cell", 0.0f);
    EXPECT_TRUE (recorder.stepAndCheck (step));
    EXPECT_LT (stepUntilQuiet (recorder, step, 10, 200), 60) << "the glow fades out and then rests";
}

class TubeBankIdle : public ::testing::TestWithParam<int> {};

TEST_P (TubeBankIdle, AFlickerStepRepaintsOnlyIndicatorsThatLookDifferent)
{
    nui::TubeBank bank;
    bank.stopTimer();
    bank.style = GetParam();
    bank.rng.setSeed (99);
    bank.setColours (std::vector<juce::Colour> (9, accent));
    bank.setSize (900, 56);
    nuitest::RepaintRecorder recorder (bank);

    int asked = 0, segmentChanges = 0;
    for (int i = 0; i < 150; ++i)
    {
        std::vector<int> litBefore;
        for (float level : bank.levels)
            litBefore.push_back (nui::TubeBank::litSegments (level));

        const bool repainted = recorder.stepAndCheck ([&bank] { bank.timerCallback(); });
        asked += repainted ? 1 : 0;

        bool litChanged = false;
        for (size_t k = 0; k < bank.levels.size(); ++k)
            litChanged = litChanged || nui::TubeBank::litSegments (bank.levels[k]) != litBefore[k];
        segmentChanges += litChanged ? 1 : 0;

        if (bank.style == nui::TubeBank::segmentStacks && ! litChanged)
            ASSERT_FALSE (repainted) << "a stack shows only how many segments are lit: step " << i;
    }
    EXPECT_GT (asked, 0);
    if (bank.style == nui::TubeBank::segmentStacks)
        EXPECT_EQ (asked, segmentChanges);
}

INSTANTIATE_TEST_SUITE_P (Styles, TubeBankIdle,
                          ::testing::Values ((int) nui::TubeBank::glassTubes, (int) nui::TubeBank::segmentStacks,
                                             (int) nui::TubeBank::glassBulbs));

struct HeroDialIdle : public ::testing::Test
{
    ~HeroDialIdle() override { dial.setLookAndFeel (nullptr); }

    nuitest::KitTestProcessor processor;
    nui::NeonLookAndFeel lookAndFeel { accent, juce::Colours::orange };
    nui::HeroDial dial { processor.state, "FIX", "READY", accent, { { "a", 0.0f, 10.0f } } };
};

// The breathing glow sits inside the radius of the dial's opaque plate on a dial of ordinary size:
// its steps change no pixel, so they repaint nothing.
TEST_F (HeroDialIdle, AGlowHiddenByThePlateRepaintsNothing)
{
    dial.stopTimer();
    dial.setLookAndFeel (&lookAndFeel);
    dial.setSize (326, 304);
    ASSERT_GE (dial.getDial().getWidth(), 150);
    EXPECT_FALSE (dial.isGlowVisible());

    nuitest::RepaintRecorder recorder (dial);
    const auto start = nuitest::paintComponent (dial);
    for (int i = 0; i < 48; ++i)   // half a breath: the glow at its other extreme
        ASSERT_FALSE (recorder.stepAndCheck ([this] { dial.timerCallback(); }));

    const auto later = nuitest::paintComponent (dial);
    for (int y = 0; y < start.getHeight(); ++y)
        for (int x = 0; x < start.getWidth(); ++x)
            ASSERT_EQ (start.getPixelAt (x, y), later.getPixelAt (x, y)) << x << ", " << y;
}

TEST_F (HeroDialIdle, AGlowThatShowsIsRepaintedWhereItBreathes)
{
    dial.stopTimer();
    dial.setLookAndFeel (&lookAndFeel);
    dial.setSize (90, 150);   // a dial this small leaves the glow's edge outside the plate
    ASSERT_GT (dial.getDial().getWidth(), 0);
    EXPECT_TRUE (dial.isGlowVisible());

    nuitest::RepaintRecorder recorder (dial);
    for (int i = 0; i < 24; ++i)
        EXPECT_TRUE (recorder.stepAndCheck ([this] { dial.timerCallback(); }));
}

TEST_F (HeroDialIdle, AnUnchangedStatusLineRepaintsNothing)
{
    dial.stopTimer();
    dial.setLookAndFeel (&lookAndFeel);
    dial.setSize (326, 304);
    nuitest::RepaintRecorder recorder (dial);

    EXPECT_FALSE (recorder.stepAndCheck ([this] { dial.setReceipt ("READY"); }));
    EXPECT_TRUE (recorder.stepAndCheck ([this] { dial.setReceipt ("LEVELER -3.2 dB"); }));
    EXPECT_TRUE (recorder.stepAndCheck ([this] { dial.setReceipt ({}); }));
}

} // namespace
