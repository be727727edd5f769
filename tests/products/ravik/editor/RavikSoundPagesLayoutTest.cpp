#include "SoundPageTestSupport.h"

using namespace ravik_test;

namespace
{
using R = juce::Rectangle<int>;

R boundsOf (const RavikEditor::PageList& list, size_t i)
{
    return list.at (i)->getBounds();
}

struct Row
{
    const char* what;
    R actual;
    R expected;
};

void expectRows (const std::vector<Row>& rows)
{
    for (const auto& row : rows)
        EXPECT_EQ (row.actual, row.expected) << row.what;
}
} // namespace

// Rectangles at the default page (54, 220, 1252, 348); they also pin the list orders, since the
// layout finds every widget by its position.
TEST (RavikSoundPagesLayout, PagesAtTheDefaultSize)
{
    EditorRig rig (false);
    auto& e = *rig.editor;
    ASSERT_EQ (e.getPageBounds(), R (54, 220, 1252, 348));

    ASSERT_EQ (e.getSynthMain().size(), 48u);
    ASSERT_EQ (e.getSynthRingKnobs().size(), 10u);
    ASSERT_EQ (e.getSynthWavetableOnly().size(), 37u);
    ASSERT_EQ (e.getSynthChips().size(), 8u);

    e.selectTab (RavikEditor::synthTab);
    const auto& main = e.getSynthMain();
    const auto& rings = e.getSynthRingKnobs();
    expectRows ({
        { "OSC A panel", e.getOscAPanel(), R (54, 220, 621, 200) },
        { "OSC B panel", e.getOscBPanel(), R (685, 220, 621, 200) },
        { "A ON", boundsOf (main, 10), R (66, 248, 44, 24) },
        { "A table", boundsOf (main, 1), R (118, 248, 232, 24) },
        { "A warp", boundsOf (main, 2), R (358, 248, 305, 24) },
        { "wave view A", e.getWaveView (0).getBounds(), R (66, 283, 161, 125) },
        { "A POSITION", boundsOf (rings, 0), R (237, 279, 78, 66) },
        { "A DETUNE", boundsOf (main, 5), R (237, 345, 78, 67) },
        { "EDIT ON THE INSTRUMENT TAB", e.getEditOnInstrumentButton().getBounds(), R (540, 333, 280, 34) },
        { "SUB + NOISE panel", e.getSubNoisePanel(), R (54, 430, 300, 138) },
        { "FILTER panel", e.getFilterPanel(), R (364, 430, 433, 138) },
        { "envelope panel", e.getEnvelopePanel(), R (807, 430, 499, 138) },
        { "CUTOFF", boundsOf (rings, 8), R (376, 485, 75, 75) },
        { "first chip", boundsOf (e.getSynthChips(), 0), R (821, 457, 48, 20) },
        { "voice mode", boundsOf (main, 42), R (1118, 481, 172, 24) },
        { "GLIDE", boundsOf (main, 43), R (1114, 507, 88, 26) },
        { "MACRO 1", boundsOf (main, 45), R (1114, 533, 88, 27) },
        { "ENV 1 curve", boundsOf (e.getSynthEnvelopeCurves(), 0), R (819, 489, 71, 23) },
        { "ENV 1 ATTACK", boundsOf (main, 32), R (896, 481, 49, 39) },
        { "SUB line", e.getSubLine().getBounds(), R (198, 437, 144, 14) },
    });

    e.selectTab (RavikEditor::modTab);
    const auto& mod = e.getModMain();
    ASSERT_EQ (mod.size(), 66u);
    expectRows ({
        { "envelope strip", e.getModEnvelopeStrip(), R (54, 220, 1252, 125) },
        { "ENV 3 curve", boundsOf (e.getModEnvelopeCurves(), 0), R (66, 255, 110, 74) },
        { "ENV 3 ATTACK", boundsOf (mod, 1), R (184, 247, 116, 90) },
        { "ENV 4 curve", boundsOf (e.getModEnvelopeCurves(), 1), R (686, 255, 110, 74) },
        { "LFO panel", e.getLfoPanel(), R (54, 355, 525, 213) },
        { "LFO 1 label", boundsOf (mod, 10), R (66, 385, 44, 36) },
        { "LFO 1 scope", boundsOf (e.getModLfoScopes(), 0), R (110, 387, 96, 32) },
        { "LFO 1 RATE", boundsOf (mod, 11), R (212, 385, 86, 36) },
        { "LFO 1 SYNC", boundsOf (mod, 12), R (304, 391, 128, 24) },
        { "LFO 1 SHAPE", boundsOf (mod, 13), R (438, 391, 129, 24) },
        { "matrix panel", e.getMatrixPanel(), R (589, 355, 717, 213) },
        { "matrix MACRO 1", boundsOf (mod, 27), R (611, 382, 326, 44) },
        { "matrix MACRO 2", boundsOf (mod, 28), R (957, 382, 327, 44) },
        { "route 1 source", boundsOf (mod, 30), R (607, 429, 110, 24) },
        { "route 1 destination", boundsOf (mod, 31), R (725, 429, 110, 24) },
        { "route 1 amount", boundsOf (mod, 32), R (841, 433, 102, 15) },
        { "route 7 source", boundsOf (mod, 30 + 3 * 6), R (953, 429, 110, 24) },
    });

    e.selectTab (RavikEditor::fxTab);
    const auto& first = e.getFxSections().front();
    expectRows ({
        { "DISTORT panel", first.frame, R (54, 223, 1252, 37) },
        { "DISTORT up", first.upButton->getBounds(), R (68, 231, 26, 8) },
        { "DISTORT down", first.downButton->getBounds(), R (68, 243, 26, 9) },
        { "second strip", e.getFxSections()[1].frame, R (54, 266, 1252, 37) },
    });
    EXPECT_EQ (first.widgets.front()->getX(), 206 + (150 - 120) / 2); // ON box centred in the first cell
    EXPECT_EQ (first.widgets.back()->getBounds(), R (206 + 3 * 150 + 2, 229, 146, 25)); // MIX knob

    e.selectTab (RavikEditor::instrumentTab);
    const auto& inst = e.getInstrumentMain();
    ASSERT_EQ (inst.size(), 18u);
    expectRows ({
        { "first engine button", e.getEngineButton (0).getBounds(), R (58, 239, 305, 34) },
        { "last engine button", e.getEngineButton (3).getBounds(), R (997, 239, 305, 34) },
        { "PLUCK panel", e.getPluckPanel(), R (54, 286, 621, 174) },
        { "HAMMER panel", e.getHammerPanel(), R (685, 286, 621, 174) },
        { "body wood", boundsOf (inst, 6), R (66, 313, 199, 24) },
        { "PICK POS", boundsOf (inst, 2), R (66, 341, 193, 55) },
        { "PEDAL", boundsOf (inst, 15), R (701, 313, 290, 24) },
        { "UNA CORDA", boundsOf (inst, 16), R (999, 313, 291, 24) },
        { "SOUNDBOARD", boundsOf (inst, 13), R (697, 396, 294, 56) },
        { "CAPTURE-LITE area", e.getCaptureLiteArea(), R (54, 470, 1252, 98) },
        { "drop zone", e.getDropZone().getBounds(), R (66, 494, 1228, 50) },
    });
}

TEST (RavikSoundPagesLayout, EveryPageStaysNonNegativeAtTheSizeLimits)
{
    for (const auto size : { juce::Point<int> (1200, 700), juce::Point<int> (1900, 1100) })
    {
        EditorRig rig (false, size.x, size.y);
        for (int tab = 0; tab < 4; ++tab)
        {
            rig.editor->selectTab (tab);
            for (auto* child : rig.editor->getChildren())
            {
                EXPECT_GE (child->getWidth(), 0) << tab;
                EXPECT_GE (child->getHeight(), 0) << tab;
            }
        }
    }
}
