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
