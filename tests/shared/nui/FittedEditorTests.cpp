/*
 * Checks how an editor of fixed design size is shrunk to suit the display it opens on. The two
 * static functions, one computing the fit and one choosing a display, are tested directly on
 * made-up displays. The other tests build an editor, mostly feed it a display through
 * setDisplayQuery, and read back the fit or the transform, which is the fit multiplied by the
 * host's scale. The base bounds must be set before a fit is applied, because an empty base gives a
 * fit of 1.
 */
#include "FittedEditor.h"

#include "KitTestProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Display = nui::FittedEditor::DisplayArea;

// The first rectangle is the whole display, the second its usable part. The task bar comes off the
// bottom of the second only: height 720 with a bar of 40 leaves 680.
Display makeDisplay (int x, int y, int width, int height, double scale, int taskBar = 0)
{
    return { { x, y, width, height }, { x, y, width, height - taskBar }, scale };
}

/** A product editor in miniature: sizes itself, then fits, as real editors do. */
struct DesignSizedEditor : public nui::FittedEditor
{
    DesignSizedEditor (juce::AudioProcessor& p, int width, int height, std::optional<Display> display)
        : nui::FittedEditor (p)
    {
        // Set before the fit is applied, so that the result depends on the given display and not
        // on the machine running the tests.
        setDisplayQuery ([display] { return display; });
        setSize (width, height);
        // Must follow setSize: taken earlier, the local bounds would be empty and the fit would
        // stay at 1.
        baseBounds = getLocalBounds();
        applyFitScale();
    }

    void resized() override { ++resizeCount; }

    // Already above zero once the constructor ends, since setSize calls resized, so compare it
    // with an earlier reading and not with zero.
    int resizeCount = 0;
};

TEST (FittedEditor, FitScaleArithmetic)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> base;
        float hostScale;
        std::optional<Display> display;
        float expected;
    };

    // The expected values agree with a limit of 85 % of the usable width and 80 % of the usable
    // height less 40 px, the tighter one winning, held within 0.5..1. On 1280 x 680 the width
    // gives 1088 / 1320 = 0.82 and the height 504 / 720 = 0.7. A host scale of 2 doubles the base:
    // 792 / 1440 = 0.55.
    const Case cases[] = {
        { "host 1 on a 1.5 display takes the display scale", { 0, 0, 1220, 720 }, 1.0f, makeDisplay (0, 0, 1920, 1040, 1.5), 1.0f },
        { "small display limits by height", { 0, 0, 1320, 720 }, 1.0f, makeDisplay (0, 0, 1280, 680, 1.0), 0.7f },
        { "narrow display limits by width", { 0, 0, 1000, 400 }, 1.0f, makeDisplay (0, 0, 1000, 1000, 1.0), 0.85f },
        { "host scale 2 on a scale-1 display", { 0, 0, 1220, 720 }, 2.0f, makeDisplay (0, 0, 1920, 1040, 1.0), 0.55f },
        { "never below half", { 0, 0, 1320, 720 }, 1.0f, makeDisplay (0, 0, 400, 300, 1.0), 0.5f },
        { "task bar counts against the height", { 0, 0, 1320, 720 }, 1.0f, makeDisplay (0, 0, 1280, 720, 1.0, 40), 0.7f },
        { "no display", { 0, 0, 1320, 720 }, 1.0f, std::nullopt, 1.0f },
        { "display without a usable area", { 0, 0, 1320, 720 }, 1.0f, Display { {}, {}, 1.0 }, 1.0f },
        { "empty base", { 0, 0, 0, 720 }, 1.0f, makeDisplay (0, 0, 400, 300, 1.0), 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (nui::FittedEditor::fitScaleFor (c.base, c.hostScale, c.display), c.expected, 1.0e-5f) << c.name;
}

TEST (FittedEditor, PicksTheDisplayUnderThePointerElseTheNearest)
{
    // The displays meet at x = 1920 and differ in scale, so the scale alone tells which one was
    // picked.
    const std::vector<Display> displays { makeDisplay (0, 0, 1920, 1080, 1.0), makeDisplay (1920, 0, 1280, 720, 2.0) };

    EXPECT_EQ (nui::FittedEditor::displayForPoint (displays, { 100, 100 })->scale, 1.0);
    EXPECT_EQ (nui::FittedEditor::displayForPoint (displays, { 2000, 100 })->scale, 2.0);
    EXPECT_EQ (nui::FittedEditor::displayForPoint (displays, { 3500, 300 })->scale, 2.0);   // right of both
    EXPECT_EQ (nui::FittedEditor::displayForPoint (displays, { -500, 900 })->scale, 1.0);   // left of both
    EXPECT_FALSE (nui::FittedEditor::displayForPoint ({}, { 0, 0 }).has_value());
}

TEST (FittedEditor, ShrinksTheWholeEditorOnASmallDisplay)
{
    nuitest::KitTestProcessor processor;
    DesignSizedEditor editor (processor, 1320, 720, makeDisplay (0, 0, 1280, 680, 1.0));

    EXPECT_NEAR (editor.getFitScale(), 0.7f, 1.0e-5f);
    EXPECT_NEAR (editor.getTransform().mat00, 0.7f, 1.0e-5f);
    EXPECT_NEAR (editor.getTransform().mat11, 0.7f, 1.0e-5f);
    EXPECT_EQ (editor.getTransform().mat01, 0.0f);
    EXPECT_EQ (editor.getWidth(), 1320);       // children keep design coordinates
    // Screen bounds include the transform: 1320 * 0.7 = 924.
    EXPECT_EQ (editor.getScreenBounds().getWidth(), 924);

    // The host reports 1.5: the fit is recomputed for it ((544 - 40) / 1080 = 0.47, held at
    // half) and multiplied in.
    editor.setScaleFactor (1.5f);
    EXPECT_FLOAT_EQ (editor.getFitScale(), 0.5f);
    // Fit times host scale: 0.5 * 1.5.
    EXPECT_NEAR (editor.getTransform().mat00, 0.75f, 1.0e-5f);
}

TEST (FittedEditor, FittingEditorStaysUntransformedAndRepeatsAreStable)
{
    nuitest::KitTestProcessor processor;
    DesignSizedEditor editor (processor, 1220, 720, makeDisplay (0, 0, 1920, 1040, 1.5));

    EXPECT_TRUE (editor.getTransform().isIdentity());
    // The baseline for the repeated calls below, which must not lay the editor out again.
    const int resizes = editor.resizeCount;

    editor.applyFitScale();
    editor.applyFitScale();
    EXPECT_TRUE (editor.getTransform().isIdentity());
    EXPECT_EQ (editor.resizeCount, resizes);

    // Back from a scaled state to 1 the transform is reset, not left behind.
    editor.setScaleFactor (0.8f);
    EXPECT_NEAR (editor.getTransform().mat00, 0.8f, 1.0e-5f);
    editor.setScaleFactor (1.0f);
    EXPECT_TRUE (editor.getTransform().isIdentity());
}

TEST (FittedEditor, WithoutBaseBoundsTheHostScaleAloneApplies)
{
    nuitest::KitTestProcessor processor;
    nui::FittedEditor editor (processor);
    // An 800 x 600 base on this display would be held at 0.5, so a fit of 1 shows that the unset
    // base bounds switched fitting off.
    editor.setDisplayQuery ([] { return std::optional<Display> (makeDisplay (0, 0, 400, 300, 1.0)); });
    editor.setSize (800, 600);

    editor.setScaleFactor (2.0f);

    EXPECT_FLOAT_EQ (editor.getFitScale(), 1.0f);
    EXPECT_FLOAT_EQ (editor.getHostScale(), 2.0f);
    EXPECT_NEAR (editor.getTransform().mat00, 2.0f, 1.0e-6f);
}

TEST (FittedEditor, DefaultDisplayQueryGivesAUsableFit)
{
    // Headless there is no display (fit 1); under a virtual display the fit stays within 0.5..1.
    nuitest::KitTestProcessor processor;
    nui::FittedEditor editor (processor);
    const float fit = editor.computeFitScale ({ 0, 0, 1220, 720 }, 1.0f);
    EXPECT_GE (fit, 0.5f);
    EXPECT_LE (fit, 1.0f);

    if (! nui::FittedEditor::displayUnderMouse().has_value())
    {
        EXPECT_FLOAT_EQ (fit, 1.0f);
    }
}

} // namespace
