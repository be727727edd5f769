#pragma once

#include "LayoutAudit.h"

#include "BypassVeil.h"
#include "FittedEditor.h"
#include "MacroButton.h"
#include "ModeToggle.h"
#include "VuMeter.h"

#include <optional>

/** The kit's additions to the layout audit: which of its own widgets take clicks, the SIMPLE /
    PRO views of an editor and an editor shown on the desktop as a plug-in window. Header only,
    for test binaries that link the kit's widgets. */
namespace layout_audit
{

/** The audit's options with the kit's clickable widgets that are not framework controls. */
inline Options nuiOptions()
{
    Options options;
    options.isAlsoInteractive = [] (const juce::Component& c)
    {
        return dynamic_cast<const nui::MacroButton*> (&c) != nullptr || dynamic_cast<const nui::VuMeter*> (&c) != nullptr;
    };
    // A macro button paints its caption and second line itself, each shrunk to fit its row.
    options.paintedTexts = [] (const juce::Component& c)
    {
        std::vector<PaintedText> texts;
        if (auto* button = dynamic_cast<const nui::MacroButton*> (&c))
        {
            const auto layout = nui::MacroButton::layoutFor (button->getWidth(), button->getHeight());
            const auto& caption = button->getCaption();
            const auto& second = button->getDisplayText();
            if (second.isEmpty())
            {
                texts.push_back ({ caption, nui::MacroButton::fittedFont (caption, layout.singleLineFontSize, layout.textArea.getWidth()),
                                   layout.textArea.toFloat(), 1 });
            }
            else
            {
                texts.push_back ({ caption, nui::MacroButton::fittedFont (caption, layout.captionFontSize, layout.captionRow.getWidth()),
                                   layout.captionRow.toFloat(), 1 });
                texts.push_back ({ second, nui::MacroButton::fittedFont (second, layout.secondFontSize, layout.secondRow.getWidth()),
                                   layout.secondRow.toFloat(), 1 });
            }
        }
        return texts;
    };
    return options;
}

/** The first mode switch under root, or nullptr. */
inline nui::ModeToggle* findModeToggle (juce::Component& root)
{
    if (auto* toggle = dynamic_cast<nui::ModeToggle*> (&root))
        return toggle;
    for (auto* child : root.getChildren())
        if (auto* found = findModeToggle (*child))
            return found;
    return nullptr;
}

/** The SIMPLE and PRO views, switched through the editor's mode switch as a click would. */
inline std::vector<View> simpleAndProViews (juce::Component& editor)
{
    const auto show = [&editor] (bool simple)
    {
        return [&editor, simple]
        {
            if (auto* toggle = findModeToggle (editor))
                toggle->setSimple (simple);
            pump();
        };
    };
    return { { "SIMPLE", show (true) }, { "PRO", show (false) } };
}

/** The bypass veil's badge against every control under root (the veil must be placed; the
    caller turns the bypass on). Nothing is found when root has no veil. */
inline Findings auditBypassBadge (juce::Component& root, const Options& options, const juce::String& context = {})
{
    Findings findings;
    nui::BypassVeil* veil = nullptr;
    std::function<void (juce::Component&)> find = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* v = dynamic_cast<nui::BypassVeil*> (child))
                veil = v;
            else
                find (*child);
        }
    };
    find (root);
    if (veil == nullptr)
        return findings;

    const auto badge = root.getLocalArea (veil, veil->getBadgeBounds().getSmallestIntegerContainer());
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (child == veil || ! child->isVisible())
                continue;
            if (isInteractive (*child, options))
            {
                const auto area = root.getLocalArea (child, child->getLocalBounds());
                if (area.intersects (badge))
                    findings.push_back ((context.isNotEmpty() ? context + " " : juce::String())
                                        + "the BYPASSED badge covers " + pathOf (*child, &root));
                continue;
            }
            visit (*child);
        }
    };
    visit (root);
    return findings;
}

/** Shows a fitted editor on the desktop at scale 1 (no display consulted), as a plug-in's
    window, so popups open as they would for a user; takes it off again when destroyed. */
class ShownEditor
{
public:
    explicit ShownEditor (nui::FittedEditor& editorToShow) : editor (editorToShow)
    {
        editor.setDisplayQuery ([] { return std::optional<nui::FittedEditor::DisplayArea>(); });
        editor.applyFitScale();
        editor.setTopLeftPosition (10, 10);
        editor.addToDesktop (0);
        editor.setVisible (true);
        pump (50);
    }

    ~ShownEditor()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editor.removeFromDesktop();
    }

private:
    nui::FittedEditor& editor;

    JUCE_DECLARE_NON_COPYABLE (ShownEditor)
};

/** The audit every SIMPLE/PRO effect editor takes: both views at every audit size (screenshots
    under `product`), then in each view the BYPASSED badge against the controls with the host's
    bypass switched on through `bypass`. */
inline Findings auditSimpleAndProEditor (nui::FittedEditor& editor, juce::RangedAudioParameter& bypass,
                                         const juce::String& product, const Options& options = nuiOptions())
{
    ShownEditor shown (editor);
    const auto views = simpleAndProViews (editor);
    auto findings = auditEditor (editor, product, views, options);

    for (const auto& v : views)
    {
        v.show();
        bypass.setValueNotifyingHost (1.0f);
        pump (60);
        for (auto& f : auditBypassBadge (editor, options, "[" + v.name + "]"))
            findings.push_back (f);
        bypass.setValueNotifyingHost (0.0f);
        pump (60);
    }
    return findings;
}

} // namespace layout_audit
