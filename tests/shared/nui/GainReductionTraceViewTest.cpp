/*
 * Checks a view that plots gain readings over time, stepping it by hand through timerCallback.
 * Each step reads a trace's source, takes a deeper reading at once or eases back towards a
 * shallower one, and stores the result in a ring of 96 points. The static helpers that turn a
 * trace into text, a depth fraction and an ordered history are tested without painting.
 */
#include <gtest/gtest.h>

#include "GainReductionTraceView.h"

namespace
{

TEST (GrTraceView, StartsEmptyWithItsTitleOnATimer)
{
    nui::GrTraceView view (juce::Colours::lime);
    EXPECT_EQ (view.title, "GR SHAPE");
    EXPECT_TRUE (view.traces.empty());
    EXPECT_EQ (view.getTimerInterval(), 33);
    // Both start as true, so the checks pass only if the view really turned them off.
    bool self = true, children = true;
    view.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST (GrTraceView, TracesWithoutAColourTakeTheDefault)
{
    nui::GrTraceView view (juce::Colours::lime);
    view.addTrace ("ESS", {});
    view.addTrace ("COMP", {}, juce::Colours::red);
    // Transparent red is not equal to a default Colour, so the fallback has to look at the alpha.
    view.addTrace ("GHOST", {}, juce::Colours::red.withAlpha (0.0f));
    EXPECT_EQ (view.traces[0].colour, juce::Colours::lime);
    EXPECT_EQ (view.traces[1].colour, juce::Colours::red);
    EXPECT_EQ (view.traces[2].colour, juce::Colours::lime);
}

TEST (GrTraceView, DeeperReadingsAreTakenAtOnceAndRecoveryEases)
{
    nui::GrTraceView view (juce::Colours::lime);
    float cut = -6.0f, boost = 3.0f;
    view.addTrace ("CUT", [&cut] { return cut; });
    view.addTrace ("BOOST", [&boost] { return boost; });
    // Set before the first step, so that a rising positive reading counts as deeper.
    view.traces[1].inverted = true;
    view.addTrace ("SILENT", {});

    view.timerCallback();
    EXPECT_FLOAT_EQ (view.traces[0].value, -6.0f);
    EXPECT_FLOAT_EQ (view.traces[1].value, 3.0f) << "a larger boost is deeper for an inverted trace";
    EXPECT_FLOAT_EQ (view.traces[2].value, 0.0f);

    cut = 0.0f;
    boost = 0.0f;
    view.timerCallback();
    EXPECT_NEAR (view.traces[0].value, -6.0f + 1.08f, 1e-5f) << "18 % of the way back";
    EXPECT_NEAR (view.traces[1].value, 3.0f * 0.82f, 1e-5f);

    // The trace has eased to -4.92 by now, so -9 is deeper and is taken whole.
    cut = -9.0f;
    view.timerCallback();
    EXPECT_FLOAT_EQ (view.traces[0].value, -9.0f);
}

TEST (GrTraceView, ValueTextAndDepth)
{
    struct Case { float value; bool inverted; const char* text; float depth; };
    // Depth is a share of 12 dB held within 0..1: 1.5 / 12 = 0.125, while -2 on an inverted trace
    // points the wrong way and gives 0.
    const Case cases[] = {
        { -3.2f, false, "-3.2dB", 3.2f / 12.0f },
        { 0.0f, false, "0.0dB", 0.0f },
        { -20.0f, false, "-20.0dB", 1.0f },   // the text keeps the true value
        { 1.5f, true, "+1.5dB", 0.125f },
        { 3.0f, true, "+3.0dB", 0.25f },
        { 0.03f, true, "0.0dB", 0.0025f },     // no plus sign at or below 0.05
        { -2.0f, true, "-2.0dB", 0.0f },
    };
    for (const auto& c : cases)
    {
        nui::GrTraceView::Trace t;
        t.value = c.value;
        t.inverted = c.inverted;
        EXPECT_EQ (nui::GrTraceView::valueText (t), juce::String (c.text)) << c.value;
        EXPECT_NEAR (nui::GrTraceView::depthFraction (t, c.value), c.depth, 1e-6f) << c.value;
    }
}

TEST (GrTraceView, HistoryWrapsAfterNinetySixTicksOldestFirst)
{
    nui::GrTraceView view (juce::Colours::lime);
    int tickNumber = 0;
    // Reads the loop counter by reference. Each reading is deeper than the last, so easing never
    // alters the stored values.
    view.addTrace ("RAMP", [&tickNumber] { return -(float) tickNumber; });

    EXPECT_EQ (nui::GrTraceView::orderedHistory (view.traces[0]).size(), 1u) << "at least one point";

    for (tickNumber = 1; tickNumber <= 100; ++tickNumber)
        view.timerCallback();

    const auto& t = view.traces[0];
    EXPECT_TRUE (t.filled);
    const auto history = nui::GrTraceView::orderedHistory (t);
    ASSERT_EQ (history.size(), 96u);
    // 100 readings in 96 places: -1 to -4 have been overwritten.
    EXPECT_FLOAT_EQ (history.front(), -5.0f);
    EXPECT_FLOAT_EQ (history.back(), -100.0f);
}

} // namespace
