#include "QuorlaneLoudEditor.h"
#include "NuiLayoutAudit.h"

#include <gtest/gtest.h>

// Both views at the minimum, default, maximum and two sizes between pass the layout audit, the
// lists open inside the window and the BYPASSED badge covers no control; screenshots land in the
// build tree.
TEST (QuorlaneLoudEditorLayoutAudit, EveryViewAtEverySize)
{
    QuorlaneLoudProcessor processor;
    QuorlaneLoudEditor editor (processor);
    layout_audit::ShownEditor shown (editor);
    const auto options = layout_audit::nuiOptions();
    const auto views = layout_audit::simpleAndProViews (editor);
    auto findings = layout_audit::auditEditor (editor, "QuorlaneLoud", views, options);

    for (const auto& v : views)
    {
        v.show();
        processor.apvts.getParameter ("bypass")->setValueNotifyingHost (1.0f);
        layout_audit::pump (60);
        for (auto& f : layout_audit::auditBypassBadge (editor, options, "[" + v.name + "]"))
            findings.push_back (f);
        processor.apvts.getParameter ("bypass")->setValueNotifyingHost (0.0f);
        layout_audit::pump (60);
    }

    EXPECT_TRUE (findings.empty()) << layout_audit::joined (findings);
}
