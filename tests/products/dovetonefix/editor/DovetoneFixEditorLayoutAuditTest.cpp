#include "DovetoneFixEditor.h"
#include "HeroOverlay.h"
#include "NuiLayoutAudit.h"

#include <gtest/gtest.h>

// Both views at the minimum, default, maximum and two sizes between pass the layout audit, the
// lists open inside the window and the BYPASSED badge covers no control; screenshots land in the
// build tree.
TEST (DovetoneFixEditorLayoutAudit, EveryViewAtEverySize)
{
    DovetoneFixProcessor processor;
    DovetoneFixEditor editor (processor);
    auto& bypass = *dynamic_cast<juce::RangedAudioParameter*> (processor.apvts.getParameter ("bypass"));
    const auto findings = layout_audit::auditSimpleAndProEditor (editor, bypass, "DovetoneFix");
    EXPECT_TRUE (findings.empty()) << layout_audit::joined (findings);
}

// Everything on the handset's screen ends above the bottom of its glass at every size: the
// bottom row of readouts and the VU meter used to run under the bezel.
TEST (DovetoneFixEditorLayoutAudit, ControlsStayOnTheHandsetGlass)
{
    DovetoneFixProcessor processor;
    DovetoneFixEditor editor (processor);
    editor.setDisplayQuery ([] { return std::optional<nui::FittedEditor::DisplayArea>(); });
    editor.applyFitScale();
    for (const auto& view : layout_audit::simpleAndProViews (editor))
    {
        for (const auto& size : layout_audit::auditSizes (editor))
        {
            editor.setSize (size.width, size.height);
            view.show();
            const auto glass = art::heroHandsetGlass (editor.getLocalBounds().toFloat(), 96.0f).getSmallestIntegerContainer();
            for (auto* child : editor.getChildren())
            {
                // The header band above the screen holds the logo row; the veil covers all, the
                // window's resize corner sits on the frame.
                if (! child->isVisible() || child->getY() < glass.getY() || dynamic_cast<nui::BypassVeil*> (child) != nullptr
                    || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                    continue;
                EXPECT_LE (child->getBottom(), glass.getBottom())
                    << view.name << " " << size.width << "x" << size.height << ": " << layout_audit::describe (*child)
                    << " " << child->getBounds().toString() << " outside the glass " << glass.toString();
            }
        }
    }
}
