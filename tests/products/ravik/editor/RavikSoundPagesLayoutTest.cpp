/*
 * Pins where the controls and painted panels of the synth, modulation, effects and instrument
 * pages sit in the Pro-mode editor. At the default size, each block selects its tab, gathers
 * actual and expected rectangles into rows, and has one helper compare them. Painted panels are
 * shifted from page to editor coordinates, while components go through inEditor, so both kinds
 * share one origin. A second test walks the pages' children at a small and a large window size.
 */
#include "SoundPageTestSupport.h"

using namespace ravik_test;

namespace
{
using R = juce::Rectangle<int>;

// One expected placement, with both rectangles in the editor's coordinates. The actual one is a
// copy taken when the table is built, so the tab must be selected and laid out before that.
struct Row
{
    const char* what;
    R actual;
    R expected;
};

// Uses EXPECT rather than ASSERT, so one moved control does not hide the others: a single run
// lists every row that differs.
void expectRows (const std::vector<Row>& rows)
{
    for (const auto& row : rows)
        EXPECT_EQ (row.actual, row.expected) << row.what << ": " << row.actual.toString();
}

/** A page's own rectangle (panel, strip) in the editor's coordinates. */
R onPage (const juce::Component& page, R r)
{
    // Adds the page's position within its parent, so it holds only while the page is a direct
    // child of the editor. A frame at (0, 0) on the default page becomes (54, 220).
    return r + page.getPosition();
}
} // namespace

// Rectangles at the default page (54, 220, 1252, 348), in the editor's coordinates.
TEST (RavikSoundPagesLayout, PagesAtTheDefaultSize)
{
    EditorRig rig (false);
    auto& e = *rig.editor;
    // Every number below is derived from this page rectangle, so a mismatch ends the test here
    // instead of failing row after row.
    ASSERT_EQ (e.getPageBounds(), R (54, 220, 1252, 348));

    e.selectTab (RavikEditor::synthTab);
    auto& synth = e.getSynthPage();
    ASSERT_EQ (synth.getBounds(), e.getPageBounds());
    // These controls disappear when another engine is chosen. Adding one to the set means raising
    // this count.
    EXPECT_EQ (synth.getWavetableOnly().size(), 34u);
    auto& oscA = synth.getOscillator (0);
    const auto rings = synth.getRingKnobs();
    // The rows tile the page: OSC A ends at 54 + 621 = 675, a gap of 10 leads to OSC B at 685, and
    // that ends at 1306, the page's right edge. Indices differ by getter: the oscillators, wave
    // views and envelope curves count from 0, the macros and envelope knobs from 1.
    expectRows ({
        { "OSC A panel", onPage (synth, synth.getOscAPanel()), R (54, 220, 621, 185) },
        { "OSC B panel", onPage (synth, synth.getOscBPanel()), R (685, 220, 621, 185) },
        { "A ON", inEditor (e, oscA.on), R (66, 248, 44, 24) },
        { "A table", inEditor (e, oscA.table), R (118, 248, 232, 24) },
        { "A warp", inEditor (e, oscA.warp), R (358, 248, 305, 24) },
        { "wave view A", inEditor (e, synth.getWaveView (0)), R (66, 279, 161, 114) },
        { "A POSITION", inEditor (e, oscA.position), R (237, 275, 78, 61) },
        { "A DETUNE", inEditor (e, oscA.detune), R (237, 336, 78, 61) },
        { "EDIT ON THE INSTRUMENT TAB", inEditor (e, synth.getEditOnInstrumentButton()), R (540, 325, 280, 34) },
        { "SUB + NOISE panel", onPage (synth, synth.getSubNoisePanel()), R (54, 413, 225, 155) },
        { "FILTER panel", onPage (synth, synth.getFilterPanel()), R (287, 413, 363, 155) },
        { "envelope panel", onPage (synth, synth.getEnvelopePanel()), R (658, 413, 648, 155) },
        { "CUTOFF", inEditor (e, synth.getCutoff()), R (299, 468, 63, 92) },
        { "first chip", inEditor (e, *synth.getChips()[0]), R (920, 416, 27, 24) },
        { "voice mode", inEditor (e, synth.getVoiceMode()), R (1174, 416, 120, 24) },
        { "GLIDE", inEditor (e, synth.getGlide()), R (1103, 440, 93, 60) },
        { "MACRO 1", inEditor (e, synth.getMacro (1)), R (1103, 500, 93, 60) },
        { "ENV 1 curve", inEditor (e, synth.getEnvelopeCurve (0)), R (670, 444, 69, 52) },
        { "ENV 1 ATTACK", inEditor (e, synth.getEnvelopeKnob (1, 0)), R (745, 440, 75, 60) },
        { "SUB line", inEditor (e, synth.getSubLine()), R (123, 420, 144, 14) },
    });
    EXPECT_EQ (rings[8], &synth.getCutoff());

    e.selectTab (RavikEditor::modTab);
    auto& mod = e.getModPage();
    // Routes run down the left column first, so route 7 is back at route 1's height, 395, and
    // starts 8 after route 1's amount ends (855 + 88 = 943, then 951).
    expectRows ({
        { "envelope strip", onPage (mod, mod.getEnvelopeStrip()), R (54, 220, 1252, 125) },
        { "ENV 3 curve", inEditor (e, mod.getEnvelope (3).curve), R (66, 255, 110, 74) },
        { "ENV 3 ATTACK", inEditor (e, *mod.getEnvelope (3).stages[0]), R (184, 247, 90, 90) },
        { "ENV 4 curve", inEditor (e, mod.getEnvelope (4).curve), R (580, 255, 110, 74) },
        { "LFO panel", onPage (mod, mod.getLfoPanel()), R (54, 355, 525, 213) },
        { "LFO 1 label", inEditor (e, mod.getLfo (1).title), R (66, 401, 44, 24) },
        { "LFO 1 scope", inEditor (e, mod.getLfo (1).scope), R (110, 401, 96, 24) },
        { "LFO 1 RATE", inEditor (e, mod.getLfo (1).rate), R (212, 401, 110, 24) },
        { "LFO 1 SYNC", inEditor (e, mod.getLfo (1).sync), R (328, 401, 116, 24) },
        { "LFO 1 SHAPE", inEditor (e, mod.getLfo (1).shape), R (450, 401, 117, 24) },
        { "matrix panel", onPage (mod, mod.getMatrixPanel()), R (589, 355, 717, 213) },
        { "MACRO 1 (in the envelope strip)", inEditor (e, mod.getMacro (1)), R (1094, 247, 96, 90) },
        { "MACRO 2 (in the envelope strip)", inEditor (e, mod.getMacro (2)), R (1198, 247, 96, 90) },
        { "route 1 source", inEditor (e, mod.getRoute (1).source), R (605, 395, 117, 24) },
        { "route 1 destination", inEditor (e, mod.getRoute (1).destination), R (730, 395, 117, 24) },
        { "route 1 amount", inEditor (e, mod.getRoute (1).amount), R (855, 395, 88, 24) },
        { "route 7 source", inEditor (e, mod.getRoute (7).source), R (951, 395, 117, 24) },
    });

    e.selectTab (RavikEditor::fxTab);
    auto& fx = e.getFxPage();
    // Sections are listed by effect, not by place in the rack; the two agree here because the
    // order is still the default.
    const auto& first = *fx.getSections().front();
    // Three columns with gaps of 10: (1252 - 20) / 3 gives 410, so the fourth strip starts the
    // second row, at 220 + 109 + 10 = 339.
    expectRows ({
        { "DISTORT panel", onPage (fx, first.frame), R (54, 220, 410, 109) },
        { "DISTORT up", inEditor (e, first.upButton), R (66, 271, 28, 26) },
        { "DISTORT down", inEditor (e, first.downButton), R (98, 271, 28, 26) },
        { "second strip", onPage (fx, fx.getSections()[1]->frame), R (474, 220, 410, 109) },
        { "fourth strip", onPage (fx, fx.getSections()[3]->frame), R (54, 339, 410, 109) },
    });
    // Switch over choice in one column, then knobs whose dials have room to be seen and dragged.
    EXPECT_EQ (first.onButton->getX(), first.choice->getX());
    // Both are children of the page, so their coordinates compare directly. The strict test
    // demands at least one pixel between them.
    EXPECT_LT (first.onButton->getBottom(), first.choice->getY());
    for (const auto& knob : first.knobs)
    {
        EXPECT_GE (knob->getX(), first.choice->getRight());
        // The shorter side limits a round dial, so that is the one measured.
        EXPECT_GE (juce::jmin (knob->getSlider().getWidth(), knob->getSlider().getHeight()), 40);
    }

    e.selectTab (RavikEditor::instrumentTab);
    auto& inst = e.getInstrumentPage();
    expectRows ({
        { "first engine button", inEditor (e, inst.getEngineButton (0)), R (58, 239, 305, 34) },
        { "last engine button", inEditor (e, inst.getEngineButton (3)), R (997, 239, 305, 34) },
        { "PLUCK panel", onPage (inst, inst.getPluckPanel()), R (54, 286, 621, 174) },
        { "HAMMER panel", onPage (inst, inst.getHammerPanel()), R (685, 286, 621, 174) },
        { "body wood", inEditor (e, inst.getBodyWood()), R (513, 290, 150, 24) },
        { "PICK POS", inEditor (e, inst.getPickPosition()), R (66, 319, 94, 133) },
        { "PEDAL", inEditor (e, inst.getPedal()), R (1046, 290, 120, 24) },
        { "UNA CORDA", inEditor (e, inst.getUnaCorda()), R (1174, 290, 120, 24) },
        { "SOUNDBOARD", inEditor (e, inst.getSoundboard()), R (1057, 319, 114, 133) },
        { "CAPTURE-LITE area", onPage (inst, inst.getCaptureLiteArea()), R (54, 470, 1252, 98) },
        { "drop zone", inEditor (e, inst.getDropZone()), R (66, 494, 1228, 50) },
    });
}

TEST (RavikSoundPagesLayout, EveryPageStaysNonNegativeAtTheSizeLimits)
{
    for (const auto size : { juce::Point<int> (1200, 700), juce::Point<int> (1900, 1100) })
    {
        // A new rig for each size, so no layout or selected tab carries over from the previous
        // one.
        EditorRig rig (false, size.x, size.y);
        for (int tab = 0; tab < 4; ++tab)
        {
            rig.editor->selectTab (tab);
            for (auto* child : rig.editor->getPage (tab).getChildren())
            {
                EXPECT_GE (child->getWidth(), 0) << tab;
                EXPECT_GE (child->getHeight(), 0) << tab;
            }
        }
    }
}
