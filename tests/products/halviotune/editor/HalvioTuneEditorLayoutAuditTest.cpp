#include "HalvioTuneLiteEditor.h"
#include "HalvioTuneLiteProcessor.h"
#include "NuiLayoutAudit.h"

#include <gtest/gtest.h>

// Every view (SIMPLE, PRO with its knobs, PRO with the pitch graph) at the minimum, default,
// maximum and two sizes between passes the layout audit, its lists open inside the window and the
// BYPASSED badge covers no control; screenshots land in the build tree.
TEST (HalvioTuneEditorLayoutAudit, EveryViewAtEverySize)
{
    HalvioTuneLiteProcessor processor;
    HalvioTuneLiteEditor editor (processor);
    layout_audit::ShownEditor shown (editor);
    auto& state = processor.getValueTreeState();
    const auto set = [&state] (const char* id, float normalised) { state.getParameter (id)->setValueNotifyingHost (normalised); };

    const auto view = [&] (bool simple, bool graph)
    {
        return [&, simple, graph]
        {
            set ("graph", graph ? 1.0f : 0.0f);
            if (auto* toggle = layout_audit::findModeToggle (editor))
                toggle->setSimple (simple);
            // The GRAPH button's own reaction to its switch: the views change, then the layout.
            if (editor.getGraphButton().onClick)
                editor.getGraphButton().onClick();
            layout_audit::pump();
        };
    };
    const std::vector<layout_audit::View> views { { "SIMPLE", view (true, false) }, { "PRO", view (false, false) },
                                                  { "PRO-GRAPH", view (false, true) } };
    const auto options = layout_audit::nuiOptions();
    auto findings = layout_audit::auditEditor (editor, "HalvioTune", views, options);

    // The tagline is shown on one line or not at all (it used to wrap onto three at the minimum),
    // and the simple view's pitch graph strip has a plot of some height.
    for (const auto& v : views)
    {
        for (const auto& size : layout_audit::auditSizes (editor))
        {
            editor.setSize (size.width, size.height);
            v.show();
            const auto where = v.name + " " + juce::String (size.width) + "x" + juce::String (size.height);
            auto& tagline = editor.getTaglineLabel();
            if (tagline.isVisible() && tagline.getText().isNotEmpty())
                EXPECT_LE (tagline.getFont().getStringWidthFloat (tagline.getText()), (float) tagline.getWidth() - 10.0f) << where;
            if (v.name == "SIMPLE")
                EXPECT_GE (editor.getPitchGraph().plotHeight(), 60.0f) << where;
        }
    }

    for (const auto& v : views)
    {
        v.show();
        set ("bypass", 1.0f);
        layout_audit::pump (60);
        for (auto& f : layout_audit::auditBypassBadge (editor, options, "[" + v.name + "]"))
            findings.push_back (f);
        set ("bypass", 0.0f);
        layout_audit::pump (60);
    }

    EXPECT_TRUE (findings.empty()) << layout_audit::joined (findings);
}

// The frame carries no gold bar down its left edge any more: the pixels beside the screen are
// the frame's own dark, not a yellow no one could explain.
TEST (HalvioTuneEditorLayoutAudit, NoUnexplainedBarOnTheLeftEdge)
{
    HalvioTuneLiteProcessor processor;
    HalvioTuneLiteEditor editor (processor);
    editor.setDisplayQuery ([] { return std::optional<nui::FittedEditor::DisplayArea>(); });
    editor.applyFitScale();
    editor.setSize (HalvioTuneLiteEditor::designWidth, HalvioTuneLiteEditor::designHeight);
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    for (int y = 100; y < 500; y += 50)
    {
        for (int x = 14; x <= 26; x += 2)
        {
            const auto c = image.getPixelAt (x, y);
            EXPECT_FALSE (c.getRed() > 120 && c.getRed() > c.getBlue() + 60 && c.getGreen() > c.getBlue() + 40)
                << "yellow at " << x << "," << y << ": " << c.toDisplayString (false);
        }
    }
}

// The pitch graph's time axis names the bars.
TEST (HalvioTuneEditorLayoutAudit, PitchGraphBarLabels)
{
    EXPECT_EQ (htune::PitchGraph::barLabel (0.0), "BAR 1");
    EXPECT_EQ (htune::PitchGraph::barLabel (4.0), "2");
    EXPECT_EQ (htune::PitchGraph::barLabel (12.0), "4");
}
