#pragma once

#include "Dabro4TrackProcessor.h"

#include "AbControls.h"
#include "BypassVeil.h"
#include "FittedEditor.h"
#include "GainReductionTraceView.h"
#include "HeroDial.h"
#include "LevelMeter.h"
#include "MacroButton.h"
#include "ModeToggle.h"
#include "NeonKnob.h"
#include "NeonLookAndFeel.h"
#include "PresetBrowser.h"
#include "TubeBank.h"
#include "VuMeter.h"

#include <functional>
#include <memory>
#include <vector>

/** The window of Dabro4Track (standalone and plug-in). Two views on the "simple" switch: SIMPLE
    shows one SAUCE dial, HIT and 808; PRO shows the ten knobs with their tubes, input and output,
    the voicing and note-value pickers and the HIT PACK menu. A 125 ms timer writes the kick /
    snare status line and the 808 note readout from the engine's published values. The painted
    backdrop does not depend on the audio, so it is rendered once per size, view and scale into an
    image that every later paint copies. Message thread only. */
class Dabro4TrackEditor : public nui::FittedEditor,
                          private juce::Timer
{
public:
    static constexpr int designWidth = 1320, designHeight = 720;
    static constexpr int minWidth = 1080, minHeight = 640;
    static constexpr int maxWidth = 1800, maxHeight = 1040;
    static constexpr int timerIntervalMs = 125;

    static constexpr juce::uint32 accent = 0xffff5560;
    static constexpr juce::uint32 secondary = 0xffa066ff;

    explicit Dabro4TrackEditor (Dabro4TrackProcessor& processorToEdit);
    ~Dabro4TrackEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** Shows, hides and relabels the children for the current view. */
    void updateSimpleView();
    /** Refreshes the hero dial's status line (SIMPLE only). */
    void updateReadouts();
    /** Rewrites the 808 button's second line from the sub pitch; no call when unchanged. */
    void updateSubReadout();

    /** The featured packs, then the other "Hit" and "Drums" factory presets, in menu order. */
    static std::vector<const Preset*> makeHitPackList();
    /** The menu item text of a pack: name, "  /  ", tag. */
    static juce::String hitPackItemText (const Preset& pack);
    /** The HIT PACKS menu: a section header and one item per pack, ids from 1. */
    static juce::PopupMenu makeHitPackMenu();
    /** The menu's result handler; it does nothing once this editor is gone. */
    std::function<void (int)> makeHitPackMenuHandler();
    void showHitPackMenu();
    /** Loads pack `result` (1-based, as the menu returns it); anything out of range does nothing. */
    void loadHitPack (int result);

    /** The status line for the published values; limiterGain is linear. */
    static juce::String statusLine (float kick, float snare, float balance, float boostDb, float punchMs,
                                    float limiterGain);
    /** The 808 button text for a pitch (0 or below 20 Hz: no note). */
    static juce::String subReadoutText (float hz, bool simple);
    /** 20 log10 of a linear gain, -60 for a gain of 0 or less, never below -60. */
    static float limiterReductionDb (float gain) noexcept;

    /** The width the "MAKE YOUR BEATS HIT" tagline takes at its font and tracking. */
    static int taglineWidth();

    /** Paints the backdrop directly (what the cached image holds). */
    void paintBackdrop (juce::Graphics& g) const;
    /** How often the backdrop image has been rendered (it should follow size and view only). */
    int getBackdropRenderCount() const noexcept { return backdropRenders; }

    // Children, for tests and the lifetime of the window.
    bool isSimpleView() const noexcept                      { return simpleView; }
    nui::NeonKnob& getInKnob() noexcept                     { return *inKnob; }
    nui::NeonKnob& getOutKnob() noexcept                    { return *outKnob; }
    nui::LevelMeter& getInMeter() noexcept                  { return inMeter; }
    nui::LevelMeter& getOutMeter() noexcept                 { return outMeter; }
    nui::PresetBrowser& getPresetBrowser() noexcept         { return *presetBrowser; }
    nui::NeonKnob& getKnob (int index) noexcept             { return *knobs[index]; }
    int getNumKnobs() const noexcept                        { return knobs.size(); }
    nui::MacroButton& getHitButton() noexcept               { return *hitButton; }
    nui::MacroButton& getHitPackButton() noexcept           { return *hitPackButton; }
    nui::MacroButton& getSubButton() noexcept               { return *subButton; }
    nui::TubeBank& getTubes() noexcept                      { return tubes; }
    nui::AbControls& getAbControls() noexcept               { return *abControls; }
    nui::HeroDial& getHeroDial() noexcept                   { return *heroDial; }
    nui::ModeToggle& getModeToggle() noexcept               { return *modeToggle; }
    nui::VuMeter& getVuMeter() noexcept                     { return *vuMeter; }
    nui::GrTraceView& getGrTrace() noexcept                 { return *grTrace; }
    nui::BypassVeil& getVeil() noexcept                     { return *veil; }
    juce::Label& getSaturationLabel() noexcept              { return saturationLabel; }
    juce::ComboBox& getSaturationBox() noexcept             { return saturationBox; }
    juce::Label& getSyncLabel() noexcept                    { return syncLabel; }
    juce::ComboBox& getSyncBox() noexcept                   { return syncBox; }
    juce::Rectangle<int> getKnobPanelArea() const noexcept   { return knobPanelArea; }
    juce::Rectangle<int> getKnobCaptionArea() const noexcept { return knobCaptionArea; }
    juce::Rectangle<int> getStatusArea() const noexcept      { return statusArea; }
    const juce::String& getSoloText() const noexcept        { return soloText; }
    int getSubTextUpdates() const noexcept                  { return subTextUpdates; }

private:
    Dabro4TrackProcessor& processor;
    nui::NeonLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow { this, 600 };
    juce::Image logo;
    std::unique_ptr<nui::NeonKnob> inKnob, outKnob;
    nui::LevelMeter inMeter, outMeter;
    std::unique_ptr<nui::PresetBrowser> presetBrowser;
    juce::OwnedArray<nui::NeonKnob> knobs;
    std::unique_ptr<nui::MacroButton> hitButton, hitPackButton, subButton;
    nui::TubeBank tubes;
    std::unique_ptr<nui::AbControls> abControls;
    std::unique_ptr<nui::HeroDial> heroDial;
    std::unique_ptr<nui::ModeToggle> modeToggle;
    std::unique_ptr<nui::VuMeter> vuMeter;
    std::unique_ptr<nui::GrTraceView> grTrace;
    std::unique_ptr<nui::BypassVeil> veil;
    bool simpleView = true;
    juce::Label saturationLabel;
    juce::ComboBox saturationBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> saturationAttachment;
    juce::Label syncLabel;
    juce::ComboBox syncBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> syncAttachment;
    juce::Rectangle<int> knobPanelArea, knobCaptionArea, statusArea;
    juce::String soloText;

    juce::Image backdrop;
    float backdropScale = 0.0f;
    bool backdropSimple = false;
    int backdropRenders = 0;
    int subTextUpdates = 0;

    void timerCallback() override;
    void handleModeChanged (bool isSimple);
    void layoutAction (juce::Rectangle<int>& content);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dabro4TrackEditor)
};
