/*
 * Pins the editor's geometry and the visibility of its widgets in SIMPLE and PRO. Each test opens
 * an EditorRig with a view flag, a tools flag and sometimes a window size, then compares bounds
 * read through the probe with fixed numbers. Rectangles are x, y, width, height in editor pixels,
 * so a deliberate layout change means updating them here. Later tests cover which widgets show,
 * how tool values open the tools row and how a mode change lays out an open window again.
 */
#include "EditorRig.h"

using namespace dovetone_test;
using R = juce::Rectangle<int>;

namespace
{

// The name only labels a failure; the bounds are what is compared.
struct Expected
{
    const char* what;
    R bounds;
};

// Pairs the two lists by position and does not compare their names, so both must keep the same
// order. The size check comes first because a shorter expected list would be read past its end; on
// a mismatch it leaves this helper, not the calling test.
void expectBounds (const std::vector<std::pair<const char*, R>>& actual, const std::vector<Expected>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ (actual[i].second, expected[i].bounds) << expected[i].what;
}

} // namespace

// Every rectangle of the design-size layout, PRO with all thirteen knobs.
TEST (DovetoneFixEditorLayout, ProAtDesignSize)
{
    EditorRig rig (false, true);
    DovetoneFixEditorProbe p (*rig.editor);

    // The top row can be checked by adding up: presets end at 44 + 760 = 804, proof runs from 812
    // to 908, auto from 916 to 1026, and mode starts at 1036.
    expectBounds ({ { "ab", p.ab().getBounds() }, { "in", p.inMeter().getBounds() }, { "out", p.outMeter().getBounds() },
                    { "mode", p.mode().getBounds() }, { "auto", p.autoButton().getBounds() },
                    { "proof", p.proofButton().getBounds() }, { "presets", p.presets().getBounds() },
                    { "cell", p.cellButton().getBounds() }, { "tools", p.toolsButton().getBounds() },
                    { "micPanel", p.micPanelArea() }, { "targetPanel", p.targetPanelArea() },
                    { "micLabel", p.micLabel().getBounds() }, { "micBox", p.micBox().getBounds() },
                    { "targetLabel", p.targetLabel().getBounds() }, { "targetBox", p.targetBox().getBounds() },
                    { "caption", p.knobCaptionArea() }, { "knobPanel", p.knobPanelArea() },
                    { "tubes", p.tubes().getBounds() }, { "vu", p.vu().getBounds() },
                    { "spectrum", p.spectrum().getBounds() }, { "traces", p.traces().getBounds() },
                    { "tagline", p.tagline().getBounds() }, { "veil", p.veil().getBounds() } },
                  { { "ab", { 656, 60, 430, 44 } }, { "in", { 1086, 44, 30, 76 } }, { "out", { 1126, 44, 30, 76 } },
                    { "mode", { 1036, 139, 140, 30 } }, { "auto", { 916, 134, 110, 40 } },
                    { "proof", { 812, 132, 96, 44 } }, { "presets", { 44, 132, 760, 44 } },
                    { "cell", { 1006, 190, 160, 40 } }, { "tools", { 850, 190, 140, 40 } },
                    { "micPanel", { 54, 186, 382, 48 } }, { "targetPanel", { 452, 186, 382, 48 } },
                    { "micLabel", { 70, 196, 110, 28 } }, { "micBox", { 180, 195, 240, 30 } },
                    { "targetLabel", { 468, 196, 110, 28 } }, { "targetBox", { 578, 195, 240, 30 } },
                    { "caption", { 56, 250, 1108, 24 } }, { "knobPanel", { 48, 278, 1124, 239 } },
                    { "tubes", { 62, 294, 1092, 52 } }, { "vu", { 1016, 537, 150, 64 } },
                    { "spectrum", { 54, 537, 316, 64 } }, { "traces", { 382, 537, 260, 64 } },
                    { "tagline", { 654, 537, 348, 64 } }, { "veil", { 0, 0, 1220, 720 } } });

    // Thirteen cells of 84 px make 1092, the width of the tubes above them. The last starts at 62
    // + 84 * 12 = 1070 and ends at 1154, where the tubes end too.
    for (int i = 0; i < DovetoneFixEditor::numKnobs; ++i)
    {
        EXPECT_EQ (p.knob (i).getBounds(), R (62 + 84 * i, 356, 84, 145)) << i;
        EXPECT_TRUE (p.knob (i).isVisible()) << i;
    }
}

// With the tools folded away the nine remaining knobs share the row; the tool knobs are hidden.
TEST (DovetoneFixEditorLayout, ProWithToolsHiddenUsesNineWiderCells)
{
    EditorRig rig (false, false);
    DovetoneFixEditorProbe p (*rig.editor);
    ASSERT_FALSE (rig.editor->areToolsVisible());

    // 1092 px shared by nine knobs gives whole cells of 121 px, and 9 * 121 = 1089, so the tubes
    // shrink by 3 px to stay in line with the knobs.
    EXPECT_EQ (p.tubes().getBounds(), R (62, 294, 1089, 52));
    EXPECT_EQ (p.tubes().colours.size(), 9u);
    EXPECT_EQ (p.tubes().levels.size(), 9u);

    // Counts shown knobs only, so the row closes up over the hidden ones: knob 0 is at x = 62,
    // knob 5 follows at 183 and knob 12 ends up in column 8 at 1030.
    int column = 0;
    for (int i = 0; i < DovetoneFixEditor::numKnobs; ++i)
    {
        const bool tool = i >= 1 && i <= 4;
        EXPECT_EQ (p.knob (i).isVisible(), ! tool) << i;
        if (! tool)
        {
            EXPECT_EQ (p.knob (i).getBounds(), R (62 + 121 * column++, 356, 121, 145)) << i;
        }
    }
}

TEST (DovetoneFixEditorLayout, SimpleAtDesignSizeWithAndWithoutProof)
{
    EditorRig rig (true);
    DovetoneFixEditorProbe p (*rig.editor);

    EXPECT_EQ (p.ab().getBounds(), R (1124, 68, 52, 28));
    EXPECT_EQ (p.mode().getBounds(), R (1036, 139, 140, 30));
    EXPECT_EQ (p.autoButton().getBounds(), R (926, 134, 100, 40));
    EXPECT_EQ (p.proofButton().getBounds(), R (918, 553, 84, 40));
    EXPECT_EQ (p.presets().getBounds(), R (44, 132, 874, 44));
    // Here the label sits above its box instead of beside it: 483 to 497 for the label, a 4 px
    // gap, then 501 to 529, the bottom of the panel.
    EXPECT_EQ (p.micPanelArea(), R (56, 483, 1108, 46));
    EXPECT_EQ (p.micLabel().getBounds(), R (56, 483, 1108, 14));
    EXPECT_EQ (p.micBox().getBounds(), R (56, 501, 1108, 28));
    // Areas that belong to PRO must be emptied, not left with old bounds.
    EXPECT_TRUE (p.targetPanelArea().isEmpty());
    EXPECT_TRUE (p.knobPanelArea().isEmpty());
    EXPECT_TRUE (p.knobCaptionArea().isEmpty());
    EXPECT_EQ (p.traces().getBounds(), R (54, 549, 220, 48));
    EXPECT_EQ (p.tagline().getBounds(), R (286, 545, 624, 56));

    // The dial is placed inside (38, 182, 1144, 293), the area the kit is handed.
    nui::HeroDial reference (rig.processor.apvts, "FIX", "MIC REPAIR", juce::Colour (DovetoneFixEditor::accent), {});
    // The expected bounds come from a second dial given the same area and window, so this checks
    // the area the editor hands over and not the dial's own geometry.
    reference.placeIn ({ 38, 182, 1144, 293 }, { 0, 0, 1220, 720 });
    EXPECT_EQ (p.dial().getBounds(), reference.getBounds());

    // The spectrum takes 285 px and a 12 px gap at the left, so traces and tagline move right by
    // 297. The traces keep their width; the tagline gives up the 297 (624 to 327) and still ends
    // at 910.
    rig.editor->toggleProof();
    EXPECT_EQ (p.spectrum().getBounds(), R (54, 545, 285, 56));
    EXPECT_EQ (p.traces().getBounds(), R (351, 549, 220, 48));
    EXPECT_EQ (p.tagline().getBounds(), R (583, 545, 327, 56));
}

// The extremes of the resize range: the preset bar's width and the knob cells (at the minimum
// the tubes give way, so the knobs keep 93 px of their cells' height).
TEST (DovetoneFixEditorLayout, ResizeLimits)
{
    {
        EditorRig rig (false, true, 1060, 640);
        DovetoneFixEditorProbe p (*rig.editor);
        // At the three window widths tested, the PRO bar is the window less 460 px: 1060 gives
        // 600, 1220 gives 760 and 1700 gives 1240.
        EXPECT_EQ (p.presets().getWidth(), 600);
        // Packs width and height into one number, 72093, so a single comparison checks both; it
        // stays unambiguous while heights are below 1000.
        for (int i = 0; i < DovetoneFixEditor::numKnobs; ++i)
            EXPECT_EQ (p.knob (i).getBounds().getWidth() * 1000 + p.knob (i).getBounds().getHeight(), 72 * 1000 + 93) << i;
    }
    {
        EditorRig rig (false, false, 1700, 1000);
        DovetoneFixEditorProbe p (*rig.editor);
        EXPECT_EQ (p.presets().getWidth(), 1240);
        // Knobs 0 and 12 are the first and last of the nine shown with the tools hidden.
        EXPECT_EQ (p.knob (0).getWidth(), 175);
        EXPECT_EQ (p.knob (12).getWidth(), 175);
    }
}

// Who is shown in which view: the SIMPLE / PRO matrix.
TEST (DovetoneFixEditorViews, VisibilityMatrix)
{
    struct Row
    {
        bool simple, tools;
    };
    // The SIMPLE row has the tools flag set on purpose: the tool knobs must stay hidden there all
    // the same.
    for (const auto row : { Row { true, true }, Row { false, true }, Row { false, false } })
    {
        EditorRig rig (row.simple, row.tools);
        DovetoneFixEditorProbe p (*rig.editor);
        const bool pro = ! row.simple;
        // Adds the view's name to any failure in this pass of the loop.
        SCOPED_TRACE (row.simple ? "SIMPLE" : (row.tools ? "PRO" : "PRO, tools hidden"));

        EXPECT_EQ (p.dial().isVisible(), row.simple);
        // Knobs 0 and 12 stand for those outside the tools group; knobs 1 to 4 also depend on the
        // tools flag and are checked separately.
        for (auto* c : std::initializer_list<juce::Component*> { &p.knob (0), &p.knob (12), &p.tubes(), &p.toolsButton(),
                                                                 &p.cellButton(), &p.inMeter(), &p.outMeter(), &p.vu(),
                                                                 &p.targetLabel(), &p.targetBox(), &p.spectrum() })
            EXPECT_EQ (c->isVisible(), pro) << c->getName();
        for (int i = 1; i <= 4; ++i)
            EXPECT_EQ (p.knob (i).isVisible(), pro && row.tools) << i;
        // These show in both views; only their bounds differ.
        for (auto* c : std::initializer_list<juce::Component*> { &p.autoButton(), &p.proofButton(), &p.traces(),
                                                                 &p.tagline(), &p.micLabel(), &p.micBox(), &p.mode() })
            EXPECT_TRUE (c->isVisible());

        EXPECT_EQ (p.presets().searchBox.isVisible(), pro);
        EXPECT_EQ (p.presets().moreButton.isVisible(), pro);
        EXPECT_FALSE (p.presets().saveButton.isVisible());
        // The bar lays out its star and RND by its own width (760 px in PRO).
        EXPECT_EQ (p.presets().rndButton.isVisible(), pro);
        EXPECT_EQ (p.presets().favButton.isVisible(), pro);

        // SIMPLE keeps just the A/B button of this strip, which fits its narrow 52 px there.
        EXPECT_TRUE (p.ab().abButton.isVisible());
        EXPECT_EQ (p.ab().matchButton.isVisible(), pro);
        EXPECT_EQ (p.ab().hqButton.isVisible(), pro);
        EXPECT_EQ (p.ab().readout.isVisible(), pro);
        EXPECT_FALSE (p.veil().isVisible());
    }
}

// A bar narrower than 720 px never shows the star and RND, however often the view is applied.
TEST (DovetoneFixEditorViews, NarrowBarKeepsStarAndRandomHidden)
{
    EditorRig narrow (false, true, 1060, 640);
    DovetoneFixEditorProbe q (*narrow.editor);
    // The rig opens with the tools shown, so each pass really changes the state and lays the
    // window out again.
    for (bool tools : { false, true })
    {
        narrow.editor->setToolsVisible (tools);
        EXPECT_FALSE (q.presets().rndButton.isVisible());
        EXPECT_FALSE (q.presets().favButton.isVisible());
        EXPECT_TRUE (q.presets().moreButton.isVisible());
    }
}

TEST (DovetoneFixEditorViews, ToolsOpenByTheirValues)
{
    struct Case
    {
        const char* id;
        float value;
        bool shown;
    };
    // Pins the limit from both sides: 0.5 still counts as unused, 0.6 opens the tools. Any one of
    // the four tool values is enough.
    for (const auto c : { Case { "nr", 0.0f, false }, Case { "nr", 0.5f, false }, Case { "declick", 0.6f, true },
                          Case { "declip", 3.0f, true }, Case { "hum", 0.5f, false }, Case { "hum", 0.7f, true } })
    {
        EditorRig rig (false, false);
        setPlain (rig.processor.apvts, c.id, c.value);
        // The value is set first because the editor decides on the tools as it opens. The probe is
        // made afterwards so that it looks at the editor opened here.
        rig.open();
        DovetoneFixEditorProbe p (*rig.editor);
        EXPECT_EQ (rig.editor->areToolsVisible(), c.shown) << c.id << " " << c.value;
        EXPECT_EQ (p.toolsButton().getDisplayText(), c.shown ? "HIDE TOOLS" : "SHOW TOOLS") << c.id;
    }
}

TEST (DovetoneFixEditorViews, ModeSwitchRelaysTheWindow)
{
    EditorRig rig (true);
    DovetoneFixEditorProbe p (*rig.editor);
    setPlain (rig.processor.apvts, "simple", 0.0f);
    // Lets the parameter change reach the open editor before its layout is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_FALSE (rig.editor->isSimpleView());
    EXPECT_FALSE (p.dial().isVisible());
    // The same bounds as in an editor opened directly in PRO. At 760 px the bar is also wide
    // enough for RND, which must appear without a resize.
    EXPECT_EQ (p.presets().getBounds(), R (44, 132, 760, 44));
    EXPECT_TRUE (p.presets().rndButton.isVisible());
}
