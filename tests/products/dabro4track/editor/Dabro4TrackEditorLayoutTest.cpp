/*
 * Pins where the editor places its parts. Each test builds an editor through EditorRig, which
 * fixes the view, the size and scale 1, then reads rectangles back from the editor's getters. One
 * test compares exact rectangles at the design size, using boundsOf to turn a name into a
 * rectangle; the others check the smallest size, sweep a grid of sizes for parts that stick out,
 * and confirm the resize limits.
 */
#include "Dabro4TrackEditorRig.h"

using dabro_editor_test::EditorRig;

namespace
{

struct BoundsCase
{
    const char* child;
    juce::Rectangle<int> pro, simple; // empty: not checked in that view
};

// Component names give bounds relative to the component's parent, while the three Area names
// return rectangles the editor hands out directly.
juce::Rectangle<int> boundsOf (Dabro4TrackEditor& e, const juce::String& child)
{
    if (child == "abControls")      return e.getAbControls().getBounds();
    if (child == "inMeter")         return e.getInMeter().getBounds();
    if (child == "inKnob")          return e.getInKnob().getBounds();
    if (child == "outMeter")        return e.getOutMeter().getBounds();
    if (child == "outKnob")         return e.getOutKnob().getBounds();
    if (child == "modeToggle")      return e.getModeToggle().getBounds();
    if (child == "syncLabel")       return e.getSyncLabel().getBounds();
    if (child == "syncBox")         return e.getSyncBox().getBounds();
    if (child == "presetBrowser")   return e.getPresetBrowser().getBounds();
    if (child == "knobCaptionArea") return e.getKnobCaptionArea();
    if (child == "knobPanelArea")   return e.getKnobPanelArea();
    if (child == "tubes")           return e.getTubes().getBounds();
    if (child == "knob0")           return e.getKnob (0).getBounds();
    if (child == "knob9")           return e.getKnob (9).getBounds();
    if (child == "saturationLabel") return e.getSaturationLabel().getBounds();
    if (child == "saturationBox")   return e.getSaturationBox().getBounds();
    if (child == "statusArea")      return e.getStatusArea();
    if (child == "grTrace")         return e.getGrTrace().getBounds();
    if (child == "subButton")       return e.getSubButton().getBounds();
    if (child == "hitPackButton")   return e.getHitPackButton().getBounds();
    if (child == "hitButton")       return e.getHitButton().getBounds();
    if (child == "vuMeter")         return e.getVuMeter().getBounds();
    // A misspelt name is reported here without stopping the test. The empty rectangle that follows
    // also fails the caller's comparison, which runs only for expected rectangles that are not
    // empty.
    ADD_FAILURE() << "unknown child " << child;
    return {};
}

} // namespace

TEST (Dabro4TrackEditorLayout, DesignSizeBoundsInBothViews)
{
    // Values are x, y, width and height in pixels. They interlock, so moving one can mean moving
    // its neighbours: outKnob ends at 766 + 80 = 846, where abControls starts in PRO, and
    // abControls ends at 1276 in both views (846 + 430 and 1224 + 52). The knobs are 119 wide, so
    // knob9 starts at 64 + 1071 = 1135 and ends at 1254, level with the right edge of tubes.
    const BoundsCase cases[] = {
        { "abControls", { 846, 60, 430, 44 }, { 1224, 68, 52, 28 } },
        { "inMeter", { 596, 44, 30, 76 }, {} },
        { "inKnob", { 634, 44, 86, 76 }, {} },
        { "outMeter", { 728, 44, 30, 76 }, {} },
        { "outKnob", { 766, 44, 80, 76 }, {} },
        { "modeToggle", { 1136, 139, 140, 30 }, { 1136, 139, 140, 30 } },
        { "syncLabel", { 992, 142, 40, 24 }, {} },
        { "syncBox", { 1036, 140, 88, 28 }, {} },
        { "presetBrowser", { 44, 132, 936, 44 }, { 44, 132, 1080, 44 } },
        { "knobCaptionArea", { 56, 186, 1208, 24 }, {} },
        { "knobPanelArea", { 48, 214, 1224, 306 }, {} },
        { "tubes", { 64, 232, 1190, 56 }, {} },
        { "knob0", { 64, 298, 119, 204 }, {} },
        { "knob9", { 64 + 9 * 119, 298, 119, 204 }, {} },
        { "saturationLabel", { 44, 546, 140, 16 }, {} },
        { "saturationBox", { 44, 563, 140, 28 }, {} },
        { "statusArea", { 194, 556, 153, 40 }, { 44, 570, 558, 28 } },
        { "grTrace", { 496, 550, 200, 52 }, { 612, 562, 260, 44 } },
        { "subButton", { 702, 548, 108, 56 }, { 1018, 564, 92, 40 } },
        { "hitPackButton", { 816, 548, 100, 56 }, {} },
        { "hitButton", { 922, 548, 188, 56 }, { 882, 564, 128, 40 } },
        { "vuMeter", { 1126, 546, 150, 60 }, {} },
    };

    for (bool simple : { false, true })
    {
        // The view is set before the editor is built, so this checks the first layout and not one
        // reached by switching.
        EditorRig rig (simple);
        for (const auto& c : cases)
        {
            const auto expected = simple ? c.simple : c.pro;
            if (! expected.isEmpty())
                EXPECT_EQ (boundsOf (*rig.editor, c.child), expected) << c.child << (simple ? " SIMPLE" : " PRO");
        }

        if (simple)
        {
            EXPECT_TRUE (rig.editor->getKnobPanelArea().isEmpty());
            EXPECT_TRUE (rig.editor->getKnobCaptionArea().isEmpty());
            EXPECT_TRUE (juce::Rectangle<int> (40, 182, 1240, 358).contains (rig.editor->getHeroDial().getBounds()));
        }
        EXPECT_EQ (rig.editor->getVeil().getBounds(), rig.editor->getLocalBounds());
    }
}

// At the minimum size the input and output knobs narrow so the output knob stays whole beside
// the A/B row (it used to be squeezed to 12 px and vanish).
TEST (Dabro4TrackEditorLayout, MinimumSizeKeepsTheOutputKnob)
{
    EditorRig rig (false, Dabro4TrackEditor::minWidth, Dabro4TrackEditor::minHeight);
    EXPECT_GE (rig.editor->getOutKnob().getWidth(), 56);
    EXPECT_GE (rig.editor->getOutKnob().getSlider().getHeight(), 24);
    // Rectangles that only share an edge do not intersect, so the knob may touch the A/B row, as
    // it does at the design size.
    EXPECT_FALSE (rig.editor->getOutKnob().getBounds().intersects (rig.editor->getAbControls().getBounds()));
    EXPECT_EQ (rig.editor->getKnob (3).getWidth(), 95);
    EXPECT_EQ (rig.editor->getKnob (3).getHeight(), 124);
    EXPECT_EQ (rig.editor->getHitButton().getWidth(), 130);
    EXPECT_GE (rig.editor->getStatusArea().getWidth(), Dabro4TrackEditor::taglineWidth());
}

// With limits of 1080 to 1800 by 640 to 1040, the steps of 61 and 67 give 12 widths and 6 heights,
// so 72 sizes in each view, the last being 1751 x 975.
TEST (Dabro4TrackEditorLayout, EverySizeInTheLimitsKeepsChildrenInside)
{
    for (bool simple : { false, true })
    {
        EditorRig rig (simple);
        for (int w = Dabro4TrackEditor::minWidth; w <= Dabro4TrackEditor::maxWidth; w += 61)
        {
            for (int h = Dabro4TrackEditor::minHeight; h <= Dabro4TrackEditor::maxHeight; h += 67)
            {
                rig.editor->setSize (w, h);
                const auto local = rig.editor->getLocalBounds();
                for (auto* child : rig.editor->getChildren())
                {
                    const auto b = child->getBounds();
                    EXPECT_GE (b.getWidth(), 0);
                    EXPECT_GE (b.getHeight(), 0);
                    if (child->isVisible() && ! b.isEmpty())
                        EXPECT_TRUE (local.contains (b)) << w << "x" << h << " " << child->getName() << " " << b.toString();
                }
                // These are plain rectangles, so the loop over child components does not cover
                // them. An empty area passes, which SIMPLE needs for its knob panel.
                for (auto area : { rig.editor->getKnobPanelArea(), rig.editor->getStatusArea() })
                    EXPECT_TRUE (area.isEmpty() || local.contains (area)) << w << "x" << h;
            }
        }
    }
}

// The limits are written as numbers, while the sweep above reads the editor's constants, so a
// changed limit has to be confirmed here.
TEST (Dabro4TrackEditorLayout, ResizeLimitsAndDesignSize)
{
    EditorRig rig (false);
    auto* constrainer = rig.editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 1080);
    EXPECT_EQ (constrainer->getMinimumHeight(), 640);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1800);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1040);
    EXPECT_TRUE (rig.editor->isResizable());
}
