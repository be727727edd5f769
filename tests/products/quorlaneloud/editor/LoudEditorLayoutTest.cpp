// Where the Loud editor puts its children, in both views and at the edges of its size range.

#include "LoudEditorFixture.h"

#include <functional>

namespace
{
using Getter = std::function<juce::Rectangle<int> (QuorlaneLoudEditor&)>;

struct Placement
{
    const char* what;
    // A function that returns a rectangle, not a component, because the caption and panel areas
    // are plain rectangles with no component behind them.
    Getter bounds;
    juce::Rectangle<int> expected;
};

// Turns a child getter into a bounds getter. It takes a plain function pointer, so only lambdas
// without captures fit, and they must spell out the reference return type. Rows that need a
// captured value, such as the knobs, build their Getter directly.
Getter of (juce::Component& (*pick) (QuorlaneLoudEditor&))
{
    return [pick] (QuorlaneLoudEditor& e) { return pick (e).getBounds(); };
}

// Opens an editor of its own for each call, so no bounds are carried over from another view or
// size.
void expectPlacements (bool simple, int width, int height, const std::vector<Placement>& rows)
{
    LoudEditorFixture fx (simple);
    fx.editor->setSize (width, height);
    // In a helper, a failed ASSERT returns from the helper alone. That skips the rows, which would
    // all be measured in the wrong view, but the calling test goes on.
    ASSERT_EQ (fx.editor->isSimpleView(), simple);

    for (const auto& row : rows)
        EXPECT_EQ (row.bounds (*fx.editor), row.expected) << row.what << " at " << width << " x " << height;
}

juce::Rectangle<int> knobBounds (QuorlaneLoudEditor& e, int k) { return e.getKnob (k).getBounds(); }
} // namespace

// The bottom row is centred on y = 518: the spectrum is 490 + 28, the trace 494 + 24 and the air
// pack button 496 + 22. The Simple caption area must be empty here.
TEST (LoudEditorLayout, ProViewAtTheDesignSize)
{
    std::vector<Placement> rows {
        { "veil", of ([] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getVeil(); }), { 0, 0, 1140, 660 } },
        { "inMeter", of ([] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getInMeter(); }), { 1006, 44, 30, 76 } },
        { "outMeter", of ([] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getOutMeter(); }), { 1046, 44, 30, 76 } },
        { "abControls", of ([] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getAbControls(); }), { 576, 60, 430, 44 } },
        { "modeToggle", of ([] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getModeToggle(); }), { 956, 139, 140, 30 } },
        { "presetBrowser", of ([] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getPresetBrowser(); }), { 44, 132, 900, 44 } },
        { "vuMeter", of ([] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getVuMeter(); }), { 946, 490, 150, 56 } },
        { "airPackButton", of ([] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getAirPackButton(); }), { 804, 496, 128, 44 } },
        { "voicingLabel", of ([] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getVoicingLabel(); }), { 658, 495, 132, 15 } },
        { "voicingBox", of ([] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getVoicingBox(); }), { 658, 512, 132, 28 } },
        { "spectrum", of ([] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getSpectrum(); }), { 44, 490, 358, 56 } },
        { "grTrace", of ([] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getGrTrace(); }), { 412, 494, 230, 48 } },
        { "knobCaptionArea", [] (QuorlaneLoudEditor& e) { return e.getKnobCaptionArea(); }, { 56, 186, 1028, 24 } },
        { "knobPanelArea", [] (QuorlaneLoudEditor& e) { return e.getKnobPanelArea(); }, { 48, 214, 1044, 250 } },
        { "simpleCaptionArea", [] (QuorlaneLoudEditor& e) { return e.getSimpleCaptionArea(); }, {} },
        { "tubes", of ([] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getTubes(); }), { 62, 230, 1008, 54 } },
    };

    // Nine columns of 112 px start at x = 62, so knob 8 is at 958 and ends at 1070, just where the
    // tubes end (62 + 1008). k is captured by value because the getter runs after the loop has
    // ended.
    for (int k = 0; k < 9; ++k)
        rows.push_back ({ "knob", [k] (QuorlaneLoudEditor& e) { return knobBounds (e, k); }, { 62 + 112 * k, 294, 112, 154 } });

    expectPlacements (false, 1140, 660, rows);
}

// The bottom row is centred on y = 524 here and runs from left to right without overlap: the
// caption ends at 244, the bus readout at 376, the trace at 644 and the button at 812. The A/B
// strip is only 52 px wide, as its other controls are hidden in this view.
TEST (LoudEditorLayout, SimpleViewAtTheDesignSize)
{
    expectPlacements (true, 1140, 660, {
        { "abControls", of ([] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getAbControls(); }), { 1044, 68, 52, 28 } },
        { "modeToggle", of ([] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getModeToggle(); }), { 956, 139, 140, 30 } },
        { "presetBrowser", of ([] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getPresetBrowser(); }), { 44, 132, 900, 44 } },
        { "simpleCaptionArea", [] (QuorlaneLoudEditor& e) { return e.getSimpleCaptionArea(); }, { 44, 513, 200, 22 } },
        { "busReadout", of ([] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getBusReadout(); }), { 256, 498, 120, 52 } },
        { "grTrace", of ([] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getGrTrace(); }), { 384, 500, 260, 48 } },
        { "airPackButton", of ([] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getAirPackButton(); }), { 652, 498, 160, 52 } },
        { "knobPanelArea", [] (QuorlaneLoudEditor& e) { return e.getKnobPanelArea(); }, {} },
        { "knobCaptionArea", [] (QuorlaneLoudEditor& e) { return e.getKnobCaptionArea(); }, {} },
    });
}

TEST (LoudEditorLayout, HeroDialIsPlacedInTheMiddleArea)
{
    // The dial's own placement rule works inside the middle area less its margins.
    LoudEditorFixture fx (true);
    // A second dial that is never added to the editor. It only works out the expected bounds, so
    // the test need not repeat the dial's placement rule in numbers.
    nui::HeroDial expected (fx.processor.apvts, "LOUD", fx.editor->getHeroDial().getReceipt(), juce::Colours::green, {});
    // The middle area leaves 40 px on each side: 1140 - 80 = 1060. The second rectangle is the
    // whole window. Both hold for the design size only.
    expected.placeIn ({ 40, 184, 1060, 294 }, { 0, 0, 1140, 660 });
    EXPECT_EQ (fx.editor->getHeroDial().getBounds(), expected.getBounds());
}

TEST (LoudEditorLayout, SmallestAndLargestSizes)
{
    {
        LoudEditorFixture fx (false);
        fx.editor->setSize (1000, 580);
        for (int k = 0; k < 9; ++k)
        {
            // The panel is 96 px narrower than the window and has 14 px of padding on each side.
            // At 1000 that leaves 904 - 28 = 876, and 876 / 9 rounds down to 97.
            EXPECT_EQ (fx.editor->getKnob (k).getWidth(), 97);
            EXPECT_EQ (fx.editor->getKnob (k).getHeight(), 96); // the tubes give way first
        }
        // The tubes span the nine whole columns, 9 x 97 = 873, not the full 876, so they stay in
        // line with the knobs.
        EXPECT_EQ (fx.editor->getTubes().getWidth(), 873);
        EXPECT_EQ (fx.editor->getSpectrum().getWidth(), 274);

        fx.editor->setSize (1600, 980);
        EXPECT_EQ (fx.editor->getKnob (8).getWidth(), 164);
        // All the extra height goes to the knobs: 980 is 320 more than the design height, and 154
        // + 320 = 474. The width follows the rule above: (1504 - 28) / 9 = 164.
        EXPECT_EQ (fx.editor->getKnob (8).getHeight(), 474);
    }
    {
        LoudEditorFixture fx (true);
        fx.editor->setSize (1000, 580);
        const auto caption = fx.editor->getSimpleCaptionArea();
        EXPECT_EQ (caption.getWidth(), 178);
        // The left edge is not a fixed margin: it is 44 at the design size and 55 here, while the
        // width drops from 200 to 178.
        EXPECT_EQ (caption.getX(), 55);
    }
}

TEST (LoudEditorLayout, SweepOfSizesKeepsChildrenInsideTheWindow)
{
    // Inside the resize limits every child lies in the window. Well past them (a host may ask
    // for any size) sizes stay non-negative; a box the header has no room for keeps its last
    // bounds there.
    for (bool simple : { false, true })
    {
        // One editor goes through all the sizes of a view, so each layout starts from the bounds
        // left by the one before, as in a real resize.
        LoudEditorFixture fx (simple);
        for (int w = 200; w <= 1700; w += 100)
        {
            for (int h = 150; h <= 1000; h += 50)
            {
                // setSize() does not go through the resize limits, which is how the sweep gets to
                // sizes outside them.
                fx.editor->setSize (w, h);
                const auto window = fx.editor->getLocalBounds();
                for (auto* child : fx.editor->getChildren())
                {
                    // Hidden children may keep bounds from an earlier layout. The resize corner is
                    // placed by JUCE's editor base class, not by this layout.
                    if (! child->isVisible() || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                        continue;
                    const auto b = child->getBounds();
                    EXPECT_GE (b.getWidth(), 0);
                    EXPECT_GE (b.getHeight(), 0);
                    // The steps of 50 miss the extreme heights 580 and 980 themselves. The test of
                    // the smallest and largest sizes covers those.
                    const bool withinLimits = w >= 1000 && w <= 1600 && h >= 580 && h <= 980;
                    // Outside the limits this passes whatever the bounds are. Inside them a child
                    // must lie in the window, or be empty because there was no room for it.
                    EXPECT_TRUE (! withinLimits || window.contains (b) || b.isEmpty())
                        << child->getName() << " " << b.toString() << " at " << w << " x " << h << (simple ? " simple" : " pro");
                }
                // These areas are not children, so the loop above does not reach them.
                for (auto area : { fx.editor->getKnobPanelArea(), fx.editor->getKnobCaptionArea(), fx.editor->getSimpleCaptionArea() })
                    EXPECT_TRUE (area.getWidth() >= 0 && area.getHeight() >= 0);
            }
        }
    }
}

TEST (LoudEditorLayout, ResizeLimitsAndDesignSize)
{
    LoudEditorFixture fx (false);
    // The fixture sets no size, so these are the dimensions the editor gives itself when it is
    // created.
    EXPECT_EQ (fx.editor->getWidth(), 1140);
    EXPECT_EQ (fx.editor->getHeight(), 660);
    auto* limits = fx.editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    // The sweep repeats these four limits as plain numbers, so a change here has to be made there
    // too.
    EXPECT_EQ (limits->getMinimumWidth(), 1000);
    EXPECT_EQ (limits->getMinimumHeight(), 580);
    EXPECT_EQ (limits->getMaximumWidth(), 1600);
    EXPECT_EQ (limits->getMaximumHeight(), 980);
}
