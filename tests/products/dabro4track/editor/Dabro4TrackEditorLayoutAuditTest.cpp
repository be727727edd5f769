#include "Dabro4TrackEditorRig.h"
#include "NuiLayoutAudit.h"

using dabro_editor_test::setNormalised;

namespace
{

layout_audit::Options dabroOptions (Dabro4TrackEditor& editor)
{
    auto options = layout_audit::nuiOptions();
    // The tagline is painted into the backdrop; it must fit the status area it is given.
    options.paintedTexts = [&editor] (const juce::Component& c)
    {
        std::vector<layout_audit::PaintedText> texts;
        if (&c == &editor && ! editor.getStatusArea().isEmpty() && ! editor.isSimpleView())
            texts.push_back ({ "MAKE YOUR BEATS HIT", juce::Font (12.0f, juce::Font::bold).withExtraKerningFactor (1.0f / 12.0f),
                               editor.getStatusArea().toFloat(), 1 });
        return texts;
    };
    return options;
}

} // namespace

// Every view at the minimum, default, maximum and two sizes between passes the layout audit, its
// menus open inside the window and the BYPASSED badge covers no control; screenshots of each view
// at three sizes land in the build tree.
TEST (Dabro4TrackEditorLayoutAudit, EveryViewAtEverySize)
{
    Dabro4TrackProcessor processor;
    Dabro4TrackEditor editor (processor);
    layout_audit::ShownEditor shown (editor);
    const auto options = dabroOptions (editor);

    auto findings = layout_audit::auditEditor (editor, "Dabro4Track", layout_audit::simpleAndProViews (editor), options);

    // PRO at its extremes: the HIT PACK menu, the preset bar's "..." menu, the bypass badge.
    for (const auto& size : layout_audit::auditSizes (editor))
    {
        if (! size.screenshot)
            continue;
        editor.setSize (size.width, size.height);
        editor.getModeToggle().setSimple (false);
        layout_audit::pump();
        const auto context = "[PRO " + juce::String (size.width) + "x" + juce::String (size.height) + "]";
        for (auto& f : layout_audit::auditPopup (editor, context + " HIT PACK menu", [&editor] { editor.showHitPackMenu(); }))
            findings.push_back (f);
        for (auto& f : layout_audit::auditPopup (editor, context + " preset menu",
                                                 [&editor] { editor.getPresetBrowser().moreButton.onClick(); }))
            findings.push_back (f);

        setNormalised (processor.apvts, "bypass", 1.0f);
        layout_audit::pump (60);
        for (auto& f : layout_audit::auditBypassBadge (editor, options, context))
            findings.push_back (f);
        if (size.name == "default")
            layout_audit::saveScreenshot (editor, "Dabro4Track/PRO-bypassed-default");
        setNormalised (processor.apvts, "bypass", 0.0f);
        layout_audit::pump (60);
    }

    EXPECT_TRUE (findings.empty()) << layout_audit::joined (findings);
}
