#pragma once

#include "DovetoneFixProcessor.h"

#include "AbControls.h"
#include "BypassVeil.h"
#include "FittedEditor.h"
#include "FrameTimer.h"
#include "GainReductionTraceView.h"
#include "HeroDial.h"
#include "LevelMeter.h"
#include "MacroButton.h"
#include "ModeToggle.h"
#include "NeonKnob.h"
#include "NeonLookAndFeel.h"
#include "PresetBrowser.h"
#include "SpectrumView.h"
#include "TubeBank.h"
#include "VuMeter.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The Dovetone Fix window: a phone handset whose screen holds the controls. SIMPLE shows one
    hero dial and the essentials, PRO every module; the four repair tools can be folded away.
    Message thread only; the engine is read through its published atomics. */
class DovetoneFixEditor : public nui::FittedEditor,
                          private nui::FrameTimer
{
public:
    static constexpr juce::uint32 accent = 0xff2fdcc6;
    static constexpr juce::uint32 secondary = 0xff32baff;
    static constexpr juce::uint32 signalGreen = 0xff54e08a;
    static constexpr juce::uint32 panelBase = 0xff1c1c29;

    static constexpr int designWidth = 1220, designHeight = 720;
    static constexpr int numKnobs = 13;

    explicit DovetoneFixEditor (DovetoneFixProcessor& processorToEdit);
    ~DovetoneFixEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** Whether knob i is shown by the current tools state (the four tools fold away). */
    bool isKnobIndexVisible (int index) const noexcept;
    int visibleKnobCount() const noexcept;

    bool isSimpleView() const noexcept { return simpleView; }
    bool areToolsVisible() const noexcept { return toolsVisible; }
    bool isProofOn() const noexcept { return proof; }

    /** On (the default), the backdrop is painted once per size, view, tools state and display
        scale into an image that later paints copy: the meters repaint 30 times a second and each
        would otherwise redraw the handset under them. Off paints it afresh every time. */
    void setBackdropCaching (bool shouldCache);

    void setToolsVisible (bool shouldShow);
    void toggleProof();
    void applyAutoSuggest();

private:
    friend struct DovetoneFixEditorProbe;

    void timerCallback() override;
    void applyViewMode();
    void pauseHiddenWidgets();
    void updateToolKnobs (bool proView);
    void layoutLabelAndCombo (juce::Rectangle<int> area, juce::Label& label, juce::ComboBox& box);
    void handleModeChange (bool nowSimple);
    void onPresetSelected();
    void setupGrTraces();
    void paintPanelCard (juce::Graphics& g, juce::Rectangle<int> area) const;
    void paintBackdrop (juce::Graphics& g) const;

    struct BackdropKey
    {
        int width = 0, height = 0;
        float scale = 0.0f;
        bool simple = false, tools = false;
        bool operator== (const BackdropKey& other) const noexcept
        {
            return width == other.width && height == other.height && juce::approximatelyEqual (scale, other.scale)
                   && simple == other.simple && tools == other.tools;
        }
    };

    juce::String autoText;
    juce::uint32 autoTime = 0;
    bool proof = false;
    DovetoneFixProcessor& processor;
    nui::NeonLookAndFeel lookAndFeel { juce::Colour (accent), juce::Colour (secondary) };
    juce::TooltipWindow tooltips { this, 600 };
    juce::Image logo;
    nui::LevelMeter inMeter { juce::Colour (accent), "IN" };
    nui::LevelMeter outMeter { juce::Colour (secondary), "OUT" };
    juce::Label micLabel;
    juce::ComboBox micBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> micAttachment;
    juce::Label targetLabel;
    juce::ComboBox targetBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> targetAttachment;
    juce::OwnedArray<nui::NeonKnob> knobs;
    nui::TubeBank tubes;
    std::vector<juce::Colour> knobColours;
    std::unique_ptr<nui::AbControls> abControls;
    std::unique_ptr<nui::PresetBrowser> presetBrowser;
    juce::Label tagline;
    std::unique_ptr<nui::HeroDial> heroDial;
    std::unique_ptr<nui::ModeToggle> modeToggle;
    std::unique_ptr<nui::MacroButton> autoButton;
    std::unique_ptr<nui::MacroButton> cellButton;
    std::unique_ptr<nui::MacroButton> toolsButton;
    std::unique_ptr<nui::MacroButton> proofButton;
    std::unique_ptr<nui::SpectrumView> spectrum;
    std::unique_ptr<nui::GrTraceView> grTraces;
    std::unique_ptr<nui::VuMeter> vuMeter;
    std::unique_ptr<nui::BypassVeil> bypassVeil;
    bool simpleView = true;
    bool toolsVisible = false;
    juce::Rectangle<int> knobPanelArea, micPanelArea, targetPanelArea, knobCaptionArea;
    bool cacheBackdrop = true;
    juce::Image backdropCache;
    BackdropKey backdropKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DovetoneFixEditor)
};
