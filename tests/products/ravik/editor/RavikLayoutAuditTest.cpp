// The layout audit of Ravik's editor: both modes, every Pro tab (and the views a tab changes
// into), at the minimum, default and maximum sizes and two between. Screenshots of every view at
// three sizes go to <build>/screenshots/ravik.
#include "SoundPageTestSupport.h"
#include "LayoutAudit.h"
#include "PianoRoll.h"

#include <iostream>

using namespace ravik_test;

namespace
{

layout_audit::Options ravikAuditOptions()
{
    layout_audit::Options options;
    // Controls that are neither plain buttons nor sliders but take the mouse. A knob is one
    // control: its dial and its value field are its parts, so the knob as a whole must be big
    // enough, and its texts must fit.
    options.isAlsoInteractive = [] (const juce::Component& c) {
        return dynamic_cast<const ModSourceChip*> (&c) != nullptr
               || dynamic_cast<const juce::MidiKeyboardComponent*> (&c) != nullptr
               || dynamic_cast<const ravik::PianoRoll*> (&c) != nullptr
               || dynamic_cast<const WavetableDropZone*> (&c) != nullptr
               || dynamic_cast<const nui::NeonKnob*> (&c) != nullptr
               || dynamic_cast<const nui::PresetBrowser*> (&c) != nullptr
               || dynamic_cast<const nui::ModeToggle*> (&c) != nullptr;
    };
    // The modulation chips paint their names: each must be readable in its chip.
    options.paintedTexts = [] (const juce::Component& c) {
        std::vector<layout_audit::PaintedText> texts;
        if (auto* chip = dynamic_cast<const ModSourceChip*> (&c))
            texts.push_back ({ chip->getName(), ModSourceChip::nameFont(), chip->getNameArea() });
        return texts;
    };
    return options;
}

/** The kit's own header widgets (preset browser, mode switch) are audited, inside and out, with
    the kit; here only where Ravik places them counts. */
layout_audit::Findings withoutKitInternals (const layout_audit::Findings& findings)
{
    layout_audit::Findings kept;
    for (const auto& f : findings)
        if (! f.contains ("/PresetBrowser/") && ! f.contains ("/ModeToggle/"))
            kept.push_back (f);
    return kept;
}

/** Every editor view at every audit size, then the combo lists at the minimum size (where they
    have least room): each must open inside the window or the screen. */
layout_audit::Findings auditRavik (RavikEditor& e, const std::vector<layout_audit::View>& views)
{
    auto findings = layout_audit::auditEditor (e, "ravik", views, ravikAuditOptions(), false);
    e.setSize (RavikEditor::minWidth, RavikEditor::minHeight);
    // Where the virtual screen is smaller than the window, lists opened from off-screen boxes
    // cannot be judged; the suite's display is large enough (1920 x 1080).
    if (! layout_audit::screenAreaOf (e).contains (e.getScreenBounds()))
    {
        std::cout << "layout audit: screen too small for the popup check\n";
        e.setSize (RavikEditor::defaultWidth, RavikEditor::defaultHeight);
        return withoutKitInternals (findings);
    }
    for (const auto& view : views)
    {
        view.show();
        layout_audit::pump();
        for (auto& f : layout_audit::auditComboPopups (e, true, "[" + view.name + " popups]"))
            findings.push_back (f);
    }
    e.setSize (RavikEditor::defaultWidth, RavikEditor::defaultHeight);
    return withoutKitInternals (findings);
}

void setEngine (RavikProcessor& p, int engine)
{
    auto* parameter = p.apvts.getParameter ("engine");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) engine));
}

} // namespace

TEST (RavikLayoutAudit, SimpleModeBeforeAndAfterACapture)
{
    EditorRig rig (true);
    auto& e = *rig.editor;
    OnDesktop shown (e);

    const std::vector<layout_audit::View> views {
        { "simple", [] {} },
        { "simple-capture-result", [&] {
              if (! e.hasSongLanes())
              {
                  rig.publishLanes ({ "LEAD", "BASS", "MID REGISTER" });
                  e.markSongCaptureStarted();
                  e.showCaptureResult ("FIT SCORE 82 / 100 / ACCEPTED / 3 instruments ready / keys play the capture");
              }
          } },
        { "simple-lanes", [&] {
              if (e.isSummaryShown())
                  e.closeNotice();
          } },
    };
    const auto findings = auditRavik (e, views);
    EXPECT_TRUE (findings.empty()) << layout_audit::joined (findings);
}

TEST (RavikLayoutAudit, ProModeEveryTab)
{
    EditorRig rig (false);
    auto& e = *rig.editor;
    rig.publishLanes ({ "LEAD", "BASS", "MID REGISTER" });
    OnDesktop shown (e);

    static const char* const names[] = { "synth", "mod", "fx", "instrument", "capture", "song" };
    std::vector<layout_audit::View> views;
    for (int tab = 0; tab < RavikEditor::tabCount; ++tab)
        views.push_back ({ juce::String ("pro-") + names[tab], [&e, &rig, tab] {
                              setEngine (rig.processor, 0);
                              e.timerCallback();
                              e.selectTab (tab);
                          } });
    views.push_back ({ "pro-synth-hammer", [&] {
                          e.selectTab (RavikEditor::synthTab);
                          setEngine (rig.processor, 2);
                          e.timerCallback();
                      } });
    views.push_back ({ "pro-capture-models", [&] {
                          setEngine (rig.processor, 0);
                          e.timerCallback();
                          e.selectTab (RavikEditor::captureTab);
                          e.getCapturePage().setAdvancedModelsShown (true);
                      } });

    const auto findings = auditRavik (e, views);
    EXPECT_TRUE (findings.empty()) << layout_audit::joined (findings);
}
