#include "KindoraLabEditor.h"
#include "NuiLayoutAudit.h"

#include <gtest/gtest.h>

// Both views at the minimum, default, maximum and two sizes between pass the layout audit, the
// lists open inside the window and the BYPASSED badge covers no control; screenshots land in the
// build tree.
TEST (KindoraLabEditorLayoutAudit, EveryViewAtEverySize)
{
    KindoraLabProcessor processor;
    KindoraLabEditor editor (processor);
    auto& bypass = *dynamic_cast<juce::RangedAudioParameter*> (processor.apvts.getParameter ("bypass"));
    const auto findings = layout_audit::auditSimpleAndProEditor (editor, bypass, "KindoraLab");
    EXPECT_TRUE (findings.empty()) << layout_audit::joined (findings);
}

// The VU meter keeps a face a user can read in the PRO view's low bottom row (it was squashed
// to 150 x 40 at the design size).
TEST (KindoraLabEditorLayoutAudit, VuMeterIsNotSquashed)
{
    KindoraLabProcessor processor;
    KindoraLabEditor editor (processor);
    editor.setDisplayQuery ([] { return std::optional<nui::FittedEditor::DisplayArea>(); });
    editor.applyFitScale();
    for (const auto& size : layout_audit::auditSizes (editor))
    {
        editor.setSize (size.width, size.height);
        if (auto* toggle = layout_audit::findModeToggle (editor))
            toggle->setSimple (false);
        layout_audit::pump();
        const auto& vu = editor.getVuMeter();
        EXPECT_GE ((float) vu.getHeight(), 0.38f * (float) vu.getWidth()) << size.width << "x" << size.height << " " << vu.getBounds().toString();
    }
}
