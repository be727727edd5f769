/*
 * Drives the pitch graph by hand and checks what it draws, stores and publishes. Points go into
 * the processor's fifo, and a manual timerCallback moves them into the graph's history, from which
 * the note bars are made. Mouse events built by the tests then drag, pan, zoom or double-click,
 * and the resulting overrides are read from the processor and from the graph's own copy. Tests
 * that aim at a position fix the view first, because arriving points scroll and recentre it.
 */
#include "HalvioTuneLiteProcessor.h"
#include "KitPixels.h"
#include "PitchGraph.h"

#include <gtest/gtest.h>

#include <cmath>

using htune::GraphOverride;
using htune::GraphPoint;

namespace htune
{
    // Comparison and printing for the checks (found by argument lookup).
    inline bool operator== (const GraphOverride& a, const GraphOverride& b)
    {
        // Compares exactly, without a tolerance. The positions in the segment table are binary
        // fractions such as 0.125 or 1.015625, so no rounding gets in the way.
        return a.start == b.start && a.end == b.end && a.note == b.note;
    }

    // Without this, googletest would print a failed comparison as raw bytes.
    inline std::ostream& operator<< (std::ostream& os, const GraphOverride& o)
    {
        return os << "{" << o.start << ", " << o.end << ", " << o.note << "}";
    }
}

namespace
{

    // The target comes before the detected pitch here, the reverse of the field order in
    // GraphPoint. A negative detected value means the same as the target, so point (0, 62, 0.9f,
    // 55) has target 62 and detected pitch 55.
    GraphPoint point (float position, float target, float confidence = 0.9f, float detected = -1.0f)
    {
        return { position, detected < 0.0f ? target : detected, target, confidence };
    }
}

/** A graph of 634 x 394: a plot 600 px wide and 360 px high, so rows are 12 px. */
class PitchGraphScript : public ::testing::Test
{
protected:
    void SetUp() override
    {
        graph = std::make_unique<htune::PitchGraph> (processor, juce::Colour (0xffe6192e));
        graph->setSize (634, 394);
        graph->stopTimer(); // ticks are run by hand
    }

    // One call is one tick: the points reach the graph as a single batch. A full fifo fails the
    // test and skips the tick.
    void feed (std::initializer_list<GraphPoint> points)
    {
        for (const auto& p : points)
            ASSERT_TRUE (processor.getEngine().getGraphFifo().push (p));
        graph->timerCallback();
    }

    /** A confident note 60 from 1 to 2 quarter notes, then a view where 1 qn is 100 px. */
    void feedOneNoteAndFixTheView()
    {
        // Steps of 1/32 are far below the 0.3 at which a new bar starts, so the 33 points form one
        // bar.
        for (int i = 0; i <= 32; ++i)
            processor.getEngine().getGraphFifo().push (point (1.0f + (float) i / 32.0f, 60.0f));
        graph->timerCallback();
        ASSERT_EQ (graph->getSegments().size(), 1u);
        // Fixed after the tick, because the tick itself may move the view. At 0.01 quarter notes
        // per pixel the 600 px plot shows 6 quarter notes.
        graph->setView (0.0, 0.01, 60.0f);
    }

    float xAt (double t) const { return graph->xForPosition (t); }
    float yAt (int note) const { return graph->rowCentre ((float) note); }

    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        graph->mouseDown (nuitest::mouseEventAt (*graph, from));
        // The move and the release also carry the press point, and the release has no button held,
        // as with a real mouse.
        graph->mouseDrag (nuitest::mouseEventAt (*graph, to, juce::ModifierKeys::leftButtonModifier, from));
        graph->mouseUp (nuitest::mouseEventAt (*graph, to, juce::ModifierKeys(), from));
    }

    // Declared before the graph, which is built on it: members are destroyed in reverse order, so
    // the graph goes first.
    HalvioTuneLiteProcessor processor;
    std::unique_ptr<htune::PitchGraph> graph;
};

TEST (PitchGraphSegments, FollowTheTargetPitchWithGapsMinimumLengthAndEvenTies)
{
    struct Case
    {
        const char* what;
        std::vector<GraphPoint> points;
        std::vector<GraphOverride> expected;
    };
    // Where the limits lie: a step of 0.5625 - 0.25 = 0.3125 splits a bar, while 0.25 does not. A
    // length of 1/128 is dropped and 1/64 is kept. The far unvoiced point is 0.375 after the last
    // voiced one and closes the bar; the near one is 0.125 after it and does not. Confidence has
    // to be above 0.25. In the last row the single 65 has no length and leaves no bar.
    const Case cases[] {
        { "steady note grows", { point (0, 60.2f), point (0.125f, 59.8f), point (0.25f, 60.0f) }, { { 0, 0.25, 60 } } },
        { "bars follow the target, not the detected pitch", { point (0, 62, 0.9f, 55), point (0.25f, 62, 0.9f, 70) }, { { 0, 0.25, 62 } } },
        { "ties round to even", { point (0, 60.5f), point (0.125f, 60.5f), point (0.5f, 61.5f), point (0.625f, 61.5f) },
          { { 0, 0.125, 60 }, { 0.5, 0.625, 62 } } },
        { "a step of more than 0.3 starts a new bar", { point (0, 60), point (0.25f, 60), point (0.5625f, 60), point (0.75f, 60) },
          { { 0, 0.25, 60 }, { 0.5625, 0.75, 60 } } },
        { "a step of exactly 0.25 keeps growing", { point (0, 60), point (0.25f, 60), point (0.5f, 60) }, { { 0, 0.5, 60 } } },
        { "too short to keep", { point (1, 60), point (1.0078125f, 60) }, {} },
        { "just long enough", { point (1, 60), point (1.015625f, 60) }, { { 1, 1.015625, 60 } } },
        { "a near unvoiced point leaves the bar open", { point (0, 60), point (0.125f, 0, 0.1f), point (0.25f, 60) }, { { 0, 0.25, 60 } } },
        { "a far unvoiced point closes it", { point (0, 60), point (0.25f, 60), point (0.625f, 0, 0.0f), point (0.75f, 60), point (0.875f, 60) },
          { { 0, 0.25, 60 }, { 0.75, 0.875, 60 } } },
        { "confidence 0.25 is not confident", { point (0, 60, 0.25f), point (0.125f, 60, 0.25f) }, {} },
        { "open bar emitted at the end", { point (0, 64), point (0.125f, 64), point (0.25f, 65) }, { { 0, 0.125, 64 } } },
    };

    for (const auto& c : cases)
    {
        std::vector<GraphOverride> out;
        htune::PitchGraph::buildSegments (c.points, out);
        EXPECT_EQ (out, c.expected) << c.what;
    }
}

TEST_F (PitchGraphScript, RewindErasesFromThereOnButToleratesASmallStepBack)
{
    feed ({ point (1.5f, 60), point (1.75f, 60), point (2.0f, 60) });
    ASSERT_EQ (graph->getHistory().size(), 3u);

    // The point is appended behind 2.0, so positions in the history are not strictly rising.
    feed ({ point (1.95f, 61) });
    ASSERT_EQ (graph->getHistory().size(), 4u) << "a step back of 0.05 keeps everything";

    // The step is measured from the last point, 1.95, and is 0.25 back. The points 1.75, 2.0 and
    // 1.95 are erased, then 1.7 is added after 1.5.
    feed ({ point (1.7f, 62) });
    const auto& h = graph->getHistory();
    ASSERT_EQ (h.size(), 2u) << "more than 0.05 back: every point at or after 1.7 goes";
    EXPECT_EQ (h[0].position, 1.5f);
    EXPECT_EQ (h[1].position, 1.7f);
    EXPECT_EQ (h[1].targetNote, 62.0f);
}

TEST_F (PitchGraphScript, HistoryIsCappedAtTheNewest30000Points)
{
    auto& fifo = processor.getEngine().getGraphFifo();
    // Read before the first point arrives, so the equal value at the end shows that the room was
    // reserved in advance.
    const auto capacity = graph->getHistory().capacity();
    int pushed = 0;
    // With 512 points a tick this pushes 30720, which is 720 more than the cap. Pushing just what
    // one tick takes keeps the fifo from filling up.
    for (int tick = 0; tick < 60; ++tick)
    {
        for (int i = 0; i < htune::PitchGraph::maxPointsPerTick; ++i, ++pushed)
            fifo.push (point ((float) pushed * 0.01f, 60));
        graph->timerCallback();
    }

    const auto& h = graph->getHistory();
    ASSERT_EQ (h.size(), 30000u);
    // The position is computed with the same float expression as at the push, so exact comparison
    // holds. With 30720 points pushed, the oldest one left is number 720.
    EXPECT_EQ (h.front().position, (float) (pushed - 30000) * 0.01f);
    EXPECT_EQ (h.back().position, (float) (pushed - 1) * 0.01f);
    EXPECT_EQ (h.capacity(), capacity) << "the cap never reallocates";
}

TEST_F (PitchGraphScript, ATickPullsAtMost512Points)
{
    auto& fifo = processor.getEngine().getGraphFifo();
    for (int i = 0; i < 700; ++i)
        fifo.push (point ((float) i * 0.01f, 60));
    // The other 188 points stay in the fifo, and the next tick fetches them.
    graph->timerCallback();
    EXPECT_EQ (graph->getHistory().size(), 512u);
    graph->timerCallback();
    EXPECT_EQ (graph->getHistory().size(), 700u);
}

TEST_F (PitchGraphScript, PressPlayTextShowsUntilDataArrivesAndNeverReturns)
{
    const auto brightTextPixels = [this]
    {
        const auto image = nuitest::paintComponent (*graph, juce::Colours::black);
        // A band 18 px high around y 210, the middle of the plot, where the text is drawn. On
        // black, a brightness above 0.3 counts as text.
        const juce::Rectangle<int> band (40, 30 + 180 - 9, 580, 18);
        int count = 0;
        for (int y = band.getY(); y < band.getBottom(); ++y)
            for (int x = band.getX(); x < band.getRight(); ++x)
                count += image.getPixelAt (x, y).getBrightness() > 0.3f ? 1 : 0;
        return count;
    };

    EXPECT_FALSE (graph->hasReceivedData());
    EXPECT_GT (brightTextPixels(), 200);

    feed ({ point (5.0f, 60, 0.0f) }); // an unvoiced point: nothing is drawn for it
    EXPECT_TRUE (graph->hasReceivedData());
    // Position 0 lies behind 5.0, so the rewind erases that point and the new one is the only one
    // left.
    feed ({ point (0.0f, 60, 0.0f) }); // a rewind before everything
    EXPECT_EQ (graph->getHistory().size(), 1u);
    graph->setView (0.0, 0.02, 60.0f);
    EXPECT_EQ (brightTextPixels(), 0);
}

TEST_F (PitchGraphScript, MouseScriptCommitsOnlyRealDrags)
{
    feedOneNoteAndFixTheView();
    const juce::Point<float> onBar (xAt (1.5), yAt (60));

    // Less than half a row: nothing.
    drag (onBar, onBar.translated (0, -5.9f));
    // A row is 12 px high, so 5.9 px falls just short of the half row (6 px) that changes the
    // note.
    EXPECT_TRUE (processor.getGraphOverrides().empty());

    // Thirty rows up stops at 24 semitones.
    drag (onBar, onBar.translated (0, -30.0f * graph->rowHeight()));
    ASSERT_EQ (processor.getGraphOverrides().size(), 1u);
    // The drag asks for 60 + 30 = 90 but is held at 60 + 24 = 84. The override takes its times
    // from the sung bar, not from the mouse.
    EXPECT_EQ (processor.getGraphOverrides()[0], (GraphOverride { 1, 2, 84 }));
    // No tick runs after the drag, so the graph has to update its own copy when it publishes.
    EXPECT_EQ (graph->getOverrides(), processor.getGraphOverrides());
    EXPECT_EQ (graph->getDragMode(), htune::PitchGraph::none);
}

TEST_F (PitchGraphScript, SegmentDragReplacesOverlappingOverridesAndKeepsTouchingOnes)
{
    feedOneNoteAndFixTheView();
    // The sung bar runs from 1 to 2. The second and third overrides overlap it and are removed
    // whole, not trimmed; the first and last only share an end with it and stay.
    processor.setGraphOverrides ({ { 0.0, 1.0, 66 }, { 0.5, 1.2, 62 }, { 1.5, 2.5, 64 }, { 2.0, 3.0, 67 } });

    // At 1.3 no override lies on row 60, so the press takes hold of the sung bar, and two rows up
    // makes it note 62.
    drag ({ xAt (1.3), yAt (60) }, { xAt (1.3), yAt (62) });
    const std::vector<GraphOverride> expected { { 0.0, 1.0, 66 }, { 1.0, 2.0, 62 }, { 2.0, 3.0, 67 } };
    EXPECT_EQ (processor.getGraphOverrides(), expected);
}

TEST_F (PitchGraphScript, DoubleClickRemovesOverridesNearTheClickOnAnyRow)
{
    feedOneNoteAndFixTheView();
    processor.setGraphOverrides ({ { 0.0, 1.0, 66 }, { 2.0, 3.0, 67 } });

    // Comparing two ValueTrees asks whether they are the same underlying node, so replacing the
    // child would show even if its content were equal.
    const auto graphChild = [this] { return processor.getValueTreeState().state.getChildWithName ("GRAPH"); };
    const auto before = graphChild();
    graph->mouseDoubleClick (nuitest::mouseEventAt (*graph, { xAt (5.0), yAt (60) }, {}, {}, 2));
    EXPECT_TRUE (graphChild() == before) << "empty time publishes nothing";

    // At 100 px per quarter note, 3.08 is 8 px past the end of the override at 3.0, which still
    // counts as near. Row 50 is far from its note 67, so only the time decides.
    graph->mouseDoubleClick (nuitest::mouseEventAt (*graph, { xAt (3.08), yAt (50) }, {}, {}, 2));
    EXPECT_EQ (processor.getGraphOverrides(), (std::vector<GraphOverride> { { 0.0, 1.0, 66 } }));
    EXPECT_EQ (graph->getOverrides(), processor.getGraphOverrides());
}

TEST_F (PitchGraphScript, RepeatedOverrideDragsStopAtTheTopNote)
{
    feedOneNoteAndFixTheView();
    processor.setGraphOverrides ({ { 4.0, 5.0, 120 } });
    // Centred on 120 so that rows 120 and 127 both lie inside the plot.
    graph->setView (0.0, 0.01, 120.0f);

    for (int note : { 120, 127, 127 })
    {
        const juce::Point<float> at (xAt (4.5), yAt (note));
        // The first drag asks for 120 + 24 = 144 and stops at 127; the later ones start at 127 and
        // must stay there. The size check shows that the override is moved and not duplicated.
        drag (at, at.translated (0, -24.0f * graph->rowHeight()));
        ASSERT_EQ (processor.getGraphOverrides().size(), 1u);
        EXPECT_EQ (processor.getGraphOverrides()[0].note, 127) << "after dragging from " << note;
        EXPECT_EQ (graph->getOverrides()[0].note, 127);
    }
}

TEST_F (PitchGraphScript, PointsNeitherScrollNorRecentreDuringADrag)
{
    feedOneNoteAndFixTheView();
    // Pressed and not released, so the points below arrive in the middle of a drag.
    graph->mouseDown (nuitest::mouseEventAt (*graph, { xAt (1.5), yAt (60) }));
    ASSERT_EQ (graph->getDragMode(), htune::PitchGraph::segmentDrag);

    // Position 40 is far outside the visible 0 to 6 and note 72 is off the centre row, so without
    // the drag this tick would scroll and recentre.
    feed ({ point (40.0f, 72), point (40.125f, 72) });
    EXPECT_EQ (graph->getViewStart(), 0.0);
    EXPECT_EQ (graph->getCentreNote(), 60.0f);

    graph->mouseUp (nuitest::mouseEventAt (*graph, { xAt (1.5), yAt (60) }, {}));
    feed ({ point (40.25f, 72) });
    // With 6 quarter notes visible, the view has to start at 34.25 or later to show position
    // 40.25.
    EXPECT_GT (graph->getViewStart(), 30.0) << "scrolls again after the release";
    EXPECT_NE (graph->getCentreNote(), 60.0f);
}

TEST_F (PitchGraphScript, WheelZoomKeepsThePositionUnderTheMouse)
{
    graph->setView (3.0, 0.02, 60.0f);
    const float x = 300.0f;
    const double under = graph->positionForX (x);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    graph->mouseWheelMove (nuitest::mouseEventAt (*graph, { x, 100.0f }, {}), wheel);
    // Half a unit of wheel divides the quarter notes per pixel by 1.25, from 0.02 to 0.016.
    EXPECT_NEAR (graph->getZoom(), 0.02 / 1.25, 1e-12) << "wheel up zooms in";
    EXPECT_NEAR (graph->positionForX (x), under, 1e-9);

    // A huge turn runs into the zoom limit of 0.25 quarter notes per pixel. The position under the
    // mouse still has to hold there, which puts the start of the view below zero.
    wheel.deltaY = -40.0f;
    graph->mouseWheelMove (nuitest::mouseEventAt (*graph, { x, 100.0f }, {}), wheel);
    EXPECT_EQ (graph->getZoom(), 0.25);
    EXPECT_NEAR (graph->positionForX (x), under, 1e-9);
}

TEST_F (PitchGraphScript, PanAndClearWork)
{
    graph->setView (2.0, 0.02, 60.0f);
    // No bars exist yet, so the drag moves the view: 100 px to the left at 0.02 is 2 quarter
    // notes, and the start goes from 2 to 4.
    drag ({ 300, 100 }, { 200, 100 });
    EXPECT_NEAR (graph->getViewStart(), 4.0, 1e-9);

    processor.setGraphOverrides ({ { 0.0, 1.0, 66 } });
    graph->getClearButton().triggerClick();
    // triggerClick only posts a message, so the message loop has to run before the click takes
    // effect.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (processor.getGraphOverrides().empty());
    EXPECT_TRUE (graph->getOverrides().empty());
}

TEST_F (PitchGraphScript, ClearButtonSitsAtTheRightEvenWhenNarrow)
{
    // The button keeps 4 px to the right edge: 566 + 64 = 630 of 634.
    EXPECT_EQ (graph->getClearButton().getBounds(), juce::Rectangle<int> (566, 1, 64, 24));
    graph->setSize (60, 100);
    // At 60 px the full 64 do not fit, so the button shrinks to 60 - 8 = 52 and keeps 4 px on both
    // sides.
    EXPECT_EQ (graph->getClearButton().getBounds(), juce::Rectangle<int> (4, 1, 52, 24));
}
