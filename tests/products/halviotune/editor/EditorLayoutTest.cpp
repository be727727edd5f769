/*
 * Checks the editor's layout against fixed pixel rectangles: the pro view with knobs or with the
 * graph, the simple view, and other window sizes and switch states. The tests open an editor
 * through the fixture, then compare the bounds of its children and of its painted areas with the
 * expected values. No message loop runs in between, so the layout has to be complete as soon as a
 * call returns.
 */
#include "EditorFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    using R = juce::Rectangle<int>;

    // The widget is reached through a getter that takes the editor, so a row holds no reference
    // into a particular editor. The expected bounds are in the coordinates of the widget's parent.
    struct Placement
    {
        const char* what;
        std::function<juce::Component& (HalvioTuneLiteEditor&)> widget;
        R expected;
    };

    // EXPECT rather than ASSERT lets one run report every misplaced widget, named by view and row.
    void expectPlacements (HalvioTuneLiteEditor& e, const std::vector<Placement>& table, const char* view)
    {
        for (const auto& row : table)
            EXPECT_EQ (row.widget (e).getBounds(), row.expected) << view << ": " << row.what;
    }
}

using EditorLayout = EditorFixture;

TEST_F (EditorLayout, ProViewAtTheDesignSizeMatchesTheTable)
{
    auto& e = open (false, false, false, 1);

    const std::vector<Placement> table {
        { "inputMeter", [] (auto& e) -> juce::Component& { return e.getInputMeter(); }, { 1166, 44, 30, 76 } },
        { "outputMeter", [] (auto& e) -> juce::Component& { return e.getOutputMeter(); }, { 1206, 44, 30, 76 } },
        { "abControls", [] (auto& e) -> juce::Component& { return e.getAbControls(); }, { 696, 60, 470, 44 } },
        { "modeToggle", [] (auto& e) -> juce::Component& { return e.getModeToggle(); }, { 1116, 139, 140, 30 } },
        { "autoButton", [] (auto& e) -> juce::Component& { return e.getAutoButton(); }, { 1032, 132, 76, 44 } },
        { "hardButton", [] (auto& e) -> juce::Component& { return e.getHardButton(); }, { 954, 132, 72, 44 } },
        { "graphButton", [] (auto& e) -> juce::Component& { return e.getGraphButton(); }, { 870, 132, 78, 44 } },
        { "presetBrowser", [] (auto& e) -> juce::Component& { return e.getPresetBrowser(); }, { 44, 132, 818, 44 } },
        { "vuMeter", [] (auto& e) -> juce::Component& { return e.getVuMeter(); }, { 1116, 484, 140, 48 } },
        { "noirButton", [] (auto& e) -> juce::Component& { return e.getNoirButton(); }, { 998, 484, 104, 48 } },
        { "midiButton", [] (auto& e) -> juce::Component& { return e.getMidiButton(); }, { 892, 484, 96, 48 } },
        { "liveButton", [] (auto& e) -> juce::Component& { return e.getLiveButton(); }, { 788, 484, 96, 48 } },
        { "keyLabel", [] (auto& e) -> juce::Component& { return e.getKeyLabel(); }, { 44, 496, 34, 24 } },
        { "keyBox", [] (auto& e) -> juce::Component& { return e.getKeyBox(); }, { 82, 494, 64, 28 } },
        { "scaleLabel", [] (auto& e) -> juce::Component& { return e.getScaleLabel(); }, { 158, 496, 46, 24 } },
        { "scaleBox", [] (auto& e) -> juce::Component& { return e.getScaleBox(); }, { 208, 494, 110, 28 } },
        { "tunerReadout", [] (auto& e) -> juce::Component& { return e.getTunerReadout(); }, { 332, 493, 170, 30 } },
        { "taglineLabel", [] (auto& e) -> juce::Component& { return e.getTaglineLabel(); }, { 516, 484, 264, 48 } },
        { "tubeBank", [] (auto& e) -> juce::Component& { return e.getTubeBank(); }, { 62, 230, 1166, 54 } },
        { "bypassVeil", [] (auto& e) -> juce::Component& { return e.getBypassVeil(); }, { 0, 0, 1300, 640 } },
    };
    expectPlacements (e, table, "pro");

    // The knobs stand side by side without gaps, starting at the tube bank's left edge (x 62) and
    // 10 px below it: the bank ends at y 230 + 54 = 284. Its width of 1166 px equals eleven knob
    // widths of 106.
    for (int i = 0; i < HalvioTuneLiteEditor::numKnobs; ++i)
        EXPECT_EQ (e.getKnob (i).getBounds(), R (62 + 106 * i, 294, 106, 154)) << "knob " << i;

    EXPECT_EQ (e.getSauceHeaderArea(), R (56, 186, 1188, 24));
    EXPECT_EQ (e.getFaceplateArea(), R (48, 214, 1204, 250));
}

TEST_F (EditorLayout, ProViewWithTheGraphGivesItTheFaceplateAndShowsSnap)
{
    auto& e = open (false, true);

    // The same rectangle that the faceplate has in the knob view; the two never share it, so the
    // faceplate's area must be empty here.
    EXPECT_EQ (e.getPitchGraph().getBounds(), R (48, 214, 1204, 250));
    EXPECT_TRUE (e.getFaceplateArea().isEmpty());
    EXPECT_EQ (e.getSauceHeaderArea(), R (56, 186, 1188, 24)) << "the section header stays";
    EXPECT_EQ (e.getSnapButton().getBounds(), R (708, 484, 72, 48));
    // The tagline loses 72 px for the button and 8 px for the gap: 264 - 72 - 8 = 184. It then
    // ends at x 700, and snap ends at 780, where the full tagline ended.
    EXPECT_EQ (e.getTaglineLabel().getBounds(), R (516, 484, 184, 48)) << "snap and its gap come off the tagline";
}

TEST_F (EditorLayout, SimpleViewAtTheDesignSizeMatchesTheTable)
{
    auto& e = open (true);

    // The tagline and the pitch graph overlap in this table because both are laid out in the strip
    // between tuner and LIVE. That works only while the tagline is hidden, which the last check of
    // this test covers.
    const std::vector<Placement> table {
        { "abControls", [] (auto& e) -> juce::Component& { return e.getAbControls(); }, { 1204, 68, 52, 28 } },
        { "modeToggle", [] (auto& e) -> juce::Component& { return e.getModeToggle(); }, { 1116, 139, 140, 30 } },
        { "autoButton", [] (auto& e) -> juce::Component& { return e.getAutoButton(); }, { 1040, 132, 68, 44 } },
        { "hardButton", [] (auto& e) -> juce::Component& { return e.getHardButton(); }, { 970, 132, 64, 44 } },
        { "presetBrowser", [] (auto& e) -> juce::Component& { return e.getPresetBrowser(); }, { 44, 132, 920, 44 } },
        { "vuMeter", [] (auto& e) -> juce::Component& { return e.getVuMeter(); }, { 1116, 446, 140, 72 } },
        { "liveButton", [] (auto& e) -> juce::Component& { return e.getLiveButton(); }, { 1006, 454, 96, 56 } },
        { "tunerReadout", [] (auto& e) -> juce::Component& { return e.getTunerReadout(); }, { 44, 467, 260, 30 } },
        { "taglineLabel", [] (auto& e) -> juce::Component& { return e.getTaglineLabel(); }, { 318, 432, 680, 100 } },
        { "pitchGraph", [] (auto& e) -> juce::Component& { return e.getPitchGraph(); }, { 318, 428, 680, 106 } },
        { "drySpectrum", [] (auto& e) -> juce::Component& { return e.getDrySpectrum(); }, { 44, 235, 388, 120 } },
        { "tunedSpectrum", [] (auto& e) -> juce::Component& { return e.getTunedSpectrum(); }, { 868, 235, 388, 120 } },
    };
    expectPlacements (e, table, "simple");

    // The hero area is centred at x 650, with a 16 px gap to the spectrum on either side: 432 to
    // 448 and 852 to 868.
    EXPECT_EQ (e.getHeroArea(), R (448, 178, 404, 234));
    EXPECT_TRUE (e.getFaceplateArea().isEmpty());
    EXPECT_TRUE (e.getSauceHeaderArea().isEmpty());
    EXPECT_FALSE (e.getTaglineLabel().isVisible());
}

TEST_F (EditorLayout, NoteTogglesStartAndStepAsDesignedInBothViews)
{
    // Both views leave 3 px between toggles: 22 - 19 in pro and 34 - 31 in simple. Toggle n sits n
    // steps right of the first, so the last pro toggle starts at 517 + 11 * 22 = 759.
    struct Case { bool simple; R first; int step; };
    for (const auto& c : { Case { false, { 517, 495, 19, 26 }, 22 }, Case { true, { 319, 469, 31, 26 }, 34 } })
    {
        auto& e = open (c.simple, false, false, 3);
        // Scale 3 is the setting that brings up the toggles. If they stay hidden their bounds mean
        // nothing, so the test stops here.
        ASSERT_TRUE (e.getNoteToggle (0).isVisible());
        for (int n = 0; n < 12; ++n)
            EXPECT_EQ (e.getNoteToggle (n).getBounds(), c.first.translated (n * c.step, 0)) << "simple " << c.simple << " toggle " << n;
    }
}

TEST_F (EditorLayout, SimpleStripWidthFollowsLiveAndTheCustomToggles)
{
    // Without the toggles the strip starts after the tuner; with them, after the twelve cells.
    // LIVE on widens its button by 32 px, which the strip gives up. With the toggles and LIVE
    // off the strip is 272 px wide: 240 px holds only while LIVE is on.
    struct Case { bool live; int scale; R live_; R graph; };
    // The LIVE button keeps its right edge at x 1102 and grows to the left, and the strip ends 8
    // px before it. Off, that is 1006 - 8 = 998, so the strip is 998 - 318 = 680 px wide; on, it
    // ends at 966 and has 648. The twelve cells of 34 px move the start from 318 to 726.
    const Case cases[] {
        { false, 1, { 1006, 454, 96, 56 }, { 318, 428, 680, 106 } },
        { true, 1, { 974, 454, 128, 56 }, { 318, 428, 648, 106 } },
        { false, 3, { 1006, 454, 96, 56 }, { 726, 428, 272, 106 } },
        { true, 3, { 974, 454, 128, 56 }, { 726, 428, 240, 106 } },
    };

    for (const auto& c : cases)
    {
        auto& e = open (true, false, c.live, c.scale);
        EXPECT_EQ (e.getLiveButton().getBounds(), c.live_) << "live " << c.live << " scale " << c.scale;
        EXPECT_EQ (e.getPitchGraph().getBounds(), c.graph) << "live " << c.live << " scale " << c.scale;
    }
}

// At the minimum the tubes give way, so the knobs keep 96 px of height.
TEST_F (EditorLayout, KnobsScaleWithTheWindowAtBothLimits)
{
    // The height above the design size goes entirely to the knobs: at 920 they get 154 + 280 =
    // 434. At 560 the same sum would leave 154 - 80 = 74, which is below the 96 expected here.
    struct Case { int w, h, knobW, knobH; };
    for (const auto& c : { Case { 1800, 920, 152, 434 }, Case { 1120, 560, 90, 96 } })
    {
        auto& e = open (false);
        // The editor was already laid out at the design size, so this also checks that a later
        // resize replaces the old bounds.
        e.setSize (c.w, c.h);
        for (int i = 0; i < HalvioTuneLiteEditor::numKnobs; ++i)
        {
            EXPECT_EQ (e.getKnob (i).getWidth(), c.knobW) << c.w << " knob " << i;
            EXPECT_EQ (e.getKnob (i).getHeight(), c.knobH) << c.w << " knob " << i;
            // The left margin of 62 px stays fixed; only the knob width follows the window.
            EXPECT_EQ (e.getKnob (i).getX(), 62 + i * c.knobW);
        }
    }
}

TEST_F (EditorLayout, SwitchingViewsThroughTheToggleRelaysOut)
{
    auto& e = open (true);
    // The switch goes through the control itself, not the parameter, and the bounds are read
    // straight after it. The view change and the new layout therefore both have to happen inside
    // this call.
    e.getModeToggle().setSimple (false);
    EXPECT_FALSE (e.isSimpleView());
    EXPECT_EQ (e.getAutoButton().getBounds(), R (1032, 132, 76, 44));
    EXPECT_EQ (e.getFaceplateArea(), R (48, 214, 1204, 250));

    // Going back must also undo the pro layout: the graph returns to the strip and the faceplate
    // area is emptied again.
    e.getModeToggle().setSimple (true);
    EXPECT_TRUE (e.isSimpleView());
    EXPECT_EQ (e.getPitchGraph().getBounds(), R (318, 428, 680, 106));
    EXPECT_TRUE (e.getFaceplateArea().isEmpty());
}
