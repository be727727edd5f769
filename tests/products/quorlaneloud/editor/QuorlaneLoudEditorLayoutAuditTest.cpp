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
    auto& bypass = *dynamic_cast<juce::RangedAudioParameter*> (processor.apvts.getParameter ("bypass"));
    const auto findings = layout_audit::auditSimpleAndProEditor (editor, bypass, "QuorlaneLoud");
    EXPECT_TRUE (findings.empty()) << layout_audit::joined (findings);
}
