/*
 * Feeds the layout audit components and rectangles whose faults are known in advance, then checks
 * the findings that come back. The tree tests build a fresh panel each, so one test can hide or
 * skip parts of it without touching another. Findings are matched by fragments of their text, so a
 * change of wording in the audit breaks these tests too. Popup placement is tried on a real
 * desktop window, which needs a running message loop, while the text, popup area and size rules
 * are checked on plain values.
 */
#include "LayoutAudit.h"

#include <gtest/gtest.h>

using namespace layout_audit;

namespace
{

bool anyContains (const Findings& findings, const juce::String& part)
{
    return std::any_of (findings.begin(), findings.end(), [&part] (const juce::String& f) { return f.contains (part); });
}

/** A window with one fault of each kind the tree walk looks for, and one control that is fine. */
struct FaultyPanel : public juce::Component
{
    FaultyPanel()
    {
        for (auto* c : std::initializer_list<juce::Component*> { &tiny, &fine, &left, &right, &cut, &inner, &escaping })
            addAndMakeVisible (c);
        inner.addAndMakeVisible (insideInner);
        // Names are set apart from the button texts, so a finding's path shows "tiny" while the
        // button still reads "X".
        tiny.setName ("tiny");
        fine.setName ("fine");
        left.setName ("left");
        right.setName ("right");
        cut.setName ("cut");
        escaping.setName ("escaping");
        insideInner.setName ("insideInner");
        cut.setText ("A LABEL TEXT FAR TOO LONG FOR ITS BOX", juce::dontSendNotification);
        // Without a text box the slider has no value label as a child, so the walk meets the bare
        // dial.
        left.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        left.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        right.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        right.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        setSize (400, 200);
        tiny.setBounds (10, 10, 18, 18);
        fine.setBounds (40, 10, 80, 30);
        left.setBounds (10, 60, 60, 60);
        // Left spans x 10 to 70 and right starts at 50 with the same top and height, which gives
        // the 20x60 px overlap the test expects.
        right.setBounds (50, 60, 60, 60);
        // At 20 px high the label is below the 24 px minimum, but it is not editable, so only its
        // text counts as a fault.
        cut.setBounds (130, 10, 60, 20);
        inner.setBounds (200, 100, 100, 50);
        insideInner.setBounds (60, 10, 60, 30); // sticks out of inner on the right
        escaping.setBounds (360, 150, 60, 30);  // sticks out of the window
    }

    juce::TextButton tiny { "X" }, fine { "OK" };
    juce::Slider left, right;
    juce::Label cut;
    juce::Component inner;
    juce::TextButton insideInner { "IN" }, escaping { "OUT" };
};

} // namespace

TEST (LayoutAuditRules, TreeWalkReportsEachFaultOnceAndLeavesGoodControlsAlone)
{
    FaultyPanel panel;
    const auto findings = auditTree (panel, {}, "[test]");

    EXPECT_TRUE (anyContains (findings, "[test] FaultyPanel/tiny: 18x18 px < 24 px")) << joined (findings);
    EXPECT_TRUE (anyContains (findings, "left: overlaps FaultyPanel/right by 20x60 px")) << joined (findings);
    EXPECT_TRUE (anyContains (findings, "cut: text \"A LABEL TEXT FAR TOO LONG FOR ITS BOX\"")) << joined (findings);
    EXPECT_TRUE (anyContains (findings, "insideInner: (60,10 60x30) lies outside its parent 100x50")) << joined (findings);
    EXPECT_TRUE (anyContains (findings, "escaping: (360,150 60x30) lies outside its parent 400x200")) << joined (findings);
    EXPECT_FALSE (anyContains (findings, "/fine")) << joined (findings);
    // The exact count catches duplicates: the panel is both parent and root for "escaping", yet
    // that must give one finding, and the overlapping pair must be reported from one side only.
    EXPECT_EQ (findings.size(), 5u) << joined (findings);
}

TEST (LayoutAuditRules, HiddenChildrenAndSkippedSubtreesAreNotAudited)
{
    FaultyPanel panel;
    panel.tiny.setVisible (false);
    Options options;
    // Skipping one dial of the overlapping pair is enough to remove the overlap finding.
    options.skip = [] (const juce::Component& c) { return c.getName() == "left"; };
    const auto findings = auditTree (panel, options);
    EXPECT_FALSE (anyContains (findings, "tiny")) << joined (findings);
    EXPECT_FALSE (anyContains (findings, "overlaps")) << joined (findings);
}

TEST (LayoutAuditRules, TextFitAllowsSlightSquashAndGivenWrappingOnly)
{
    const juce::Font font (14.0f);
    // Areas are derived from the measured width, so the cases do not depend on which typeface the
    // machine supplies.
    const float width = font.getStringWidthFloat ("FREQUENCY");
    struct Case
    {
        const char* text;
        juce::Rectangle<float> area;
        int maxLines;
        bool fits;
    };
    // The default squash limit is 0.85, so 0.9 of the width passes and 0.6 fails.
    const Case cases[] = {
        { "FREQUENCY", { 0, 0, width + 1.0f, 16 }, 1, true },
        { "FREQUENCY", { 0, 0, width * 0.9f, 16 }, 1, true },   // squashed a little
        { "FREQUENCY", { 0, 0, width * 0.6f, 16 }, 1, false },  // squashed beyond reading
        { "FREQUENCY FREQUENCY", { 0, 0, width + 4.0f, 40 }, 2, true }, // wraps into room it has
        { "FREQUENCY FREQUENCY", { 0, 0, width + 4.0f, 16 }, 2, false }, // no room for a second line
        { "FREQUENCY FREQUENCY", { 0, 0, width + 4.0f, 40 }, 1, false }, // not meant to wrap
        { "FREQUENCY", { 0, 0, width + 1.0f, 6 }, 1, false },   // too low for the font
        { "", { 0, 0, 1, 1 }, 1, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (checkTextFit (c.text, font, c.area, c.maxLines).isEmpty(), c.fits)
            << c.text << " in " << c.area.toString() << " lines " << c.maxLines;
}

TEST (LayoutAuditRules, PopupAreaInsideWindowOrScreen)
{
    // The window covers y 100 to 700, so a popup at y 50 starts 50 px above it. One at y 900 and
    // 300 high ends at 1200, past the screen's 1080 as well.
    const juce::Rectangle<int> window (100, 100, 800, 600), screen (0, 0, 1920, 1080);
    EXPECT_TRUE (checkPopupArea ({ 150, 200, 200, 300 }, window, screen).isEmpty());
    EXPECT_TRUE (checkPopupArea ({ 150, 50, 200, 300 }, window, screen).contains ("50 px above"));
    EXPECT_TRUE (checkPopupArea ({ 150, 50, 200, 300 }, window, screen, true).isEmpty());
    EXPECT_TRUE (checkPopupArea ({ 150, 900, 200, 300 }, window, screen, true).contains ("and the screen"));
    // An empty popup rectangle must give a finding, not pass as fitting.
    EXPECT_FALSE (checkPopupArea ({}, window, screen).isEmpty());
}

TEST (LayoutAuditRules, ComboPopupPlacementIsMeasuredOnScreen)
{
    // A long list in a small window: the framework's default places it on the screen, below the
    // window's edge, which the audit must see.
    juce::Component window;
    juce::ComboBox box;
    for (int i = 1; i <= 40; ++i)
        box.addItem ("Item " + juce::String (i), i);
    window.addAndMakeVisible (box);
    window.setSize (300, 200);
    // The box ends at y 178 of 200, leaving 22 px below it, far too little for forty items.
    box.setBounds (20, 150, 200, 28);
    window.setTopLeftPosition (100, 100);
    window.addToDesktop (0);
    window.setVisible (true);
    pump (50);

    const auto findings = auditComboPopups (window);
    // Done before the assertions, because a failing ASSERT_EQ leaves the test at once.
    window.removeFromDesktop();
    ASSERT_EQ (findings.size(), 1u) << joined (findings);
    EXPECT_TRUE (findings[0].contains ("ComboBox")) << findings[0];
    EXPECT_TRUE (findings[0].contains ("runs outside the window")) << findings[0];
}

TEST (LayoutAuditRules, AuditSizesSpanMinimumToMaximum)
{
    const auto sizes = auditSizes (100, 50, 200, 100, 400, 300);
    ASSERT_EQ (sizes.size(), 5u);
    EXPECT_EQ (sizes[0].width, 100);
    // Halfway between minimum 100 and default 200; the height of the fourth size is likewise
    // halfway between 100 and 300.
    EXPECT_EQ (sizes[1].width, 150);
    EXPECT_EQ (sizes[2].height, 100);
    EXPECT_EQ (sizes[3].height, 200);
    EXPECT_EQ (sizes[4].width, 400);
    EXPECT_EQ (std::count_if (sizes.begin(), sizes.end(), [] (const AuditSize& s) { return s.screenshot; }), 3);
}

TEST (LayoutAuditRules, ScreenshotIsWrittenAsPng)
{
    FaultyPanel panel;
    const auto file = saveScreenshot (panel, "layout-audit-self-test/panel");
    ASSERT_TRUE (file.existsAsFile());
    auto image = juce::ImageFileFormat::loadFrom (file);
    EXPECT_EQ (image.getWidth(), 400);
    EXPECT_EQ (image.getHeight(), 200);
    // Removes just this test's own subfolder, so other screenshots stay.
    file.getParentDirectory().deleteRecursively();
}
