/*
 * Declares the editor window as one component that owns its widgets by value or through
 * unique_ptr, and that reaches the processor by reference and its parameters through the
 * AudioProcessorValueTreeState. Attachments tie the key and scale boxes and the twelve note
 * toggles to parameters in that tree. The static helpers work from plain values, so they can be
 * called without an editor. Getters hand out references to owned children, which stay valid only
 * while the editor lives. Declaration order matters here, because members are destroyed in
 * reverse: whatever a widget or an attachment refers to has to be declared before it.
 */
#pragma once

#include "AbControls.h"
#include "BypassVeil.h"
#include "FittedEditor.h"
#include "HeroDial.h"
#include "LevelMeter.h"
#include "MacroButton.h"
#include "ModeToggle.h"
#include "NeonKnob.h"
#include "NeonLookAndFeel.h"
#include "PitchGraph.h"
#include "PresetBrowser.h"
#include "SpectrumView.h"
#include "TubeBank.h"
#include "TunerReadout.h"
#include "VuMeter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

// The class holds only a reference to the processor, so a forward declaration is enough and files
// that include this header do not pull in the processor's own header.
class HalvioTuneLiteProcessor;

/** The HalvioTune window: a simple view (one hero dial, two spectra and a pitch graph strip) and
    a pro view (eleven knobs over a faceplate, or the full pitch graph, key and scale selectors
    and the mode buttons), switched by the "simple" parameter. A 125 ms timer keeps the status
    texts in step with the parameters. Message thread only. */
class HalvioTuneLiteEditor : public nui::FittedEditor,
                             public juce::Timer
{
public:
    static constexpr int designWidth = 1300;
    static constexpr int designHeight = 640;
    // 125 ms gives eight ticks a second.
    static constexpr int timerIntervalMs = 125;
    // Also the size of the knobs array, so a valid index for getKnob() runs from 0 to 10.
    static constexpr int numKnobs = 11;
    static constexpr const char* tagline = "MAKE THE TUNE SOUND EXPENSIVE";

    // The reference is kept for the editor's whole life, so the processor has to outlive the
    // editor.
    explicit HalvioTuneLiteEditor (HalvioTuneLiteProcessor& processor);
    ~HalvioTuneLiteEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    // JUCE delivers timer callbacks on the message thread, so components can be touched here
    // without a lock.
    void timerCallback() override;

    /** The status line for these values; simple cuts it before " / SNAP". */
    static juce::String statusLine (float correct, float rspeed, float humanize, int snap, int latencyMs, bool simple);
    /** Latency in whole milliseconds, at 48 kHz when the rate is unknown. */
    static int latencyMs (int samples, double sampleRate);
    /** The AUTO button's second line for a key index and a scale index. */
    static juce::String keyText (float key, float scale);
    /** The SNAP value that follows s in the cycle -20, -10, 0, 10, 20. */
    static int nextSnapOffset (int s);

    // What tests and the idle benchmark look at.
    bool isSimpleView() const noexcept                     { return simpleView; }
    juce::Rectangle<int> getFaceplateArea() const noexcept { return faceplateArea; }
    juce::Rectangle<int> getSauceHeaderArea() const noexcept { return sauceHeaderArea; }
    juce::Rectangle<int> getHeroArea() const noexcept      { return heroArea; }
    nui::LevelMeter& getInputMeter() noexcept              { return inputMeter; }
    nui::LevelMeter& getOutputMeter() noexcept             { return outputMeter; }
    juce::Label& getTaglineLabel() noexcept                { return taglineLabel; }
    nui::TubeBank& getTubeBank() noexcept                  { return tubeBank; }
    // The index is not checked: a value outside 0 to 10 reads past the array, and the slot must
    // already hold a knob.
    nui::NeonKnob& getKnob (int i) noexcept                { return *knobs[(size_t) i]; }
    // This getter and the others that dereference a unique_ptr do so without a null test, so they
    // are only valid once the widget has been created.
    nui::PresetBrowser& getPresetBrowser() noexcept        { return *presetBrowser; }
    nui::AbControls& getAbControls() noexcept              { return *abControls; }
    nui::HeroDial& getHeroDial() noexcept                  { return *heroDial; }
    nui::ModeToggle& getModeToggle() noexcept              { return *modeToggle; }
    nui::MacroButton& getAutoButton() noexcept             { return *autoButton; }
    nui::MacroButton& getHardButton() noexcept             { return *hardButton; }
    nui::MacroButton& getSnapButton() noexcept             { return *snapButton; }
    nui::MacroButton& getNoirButton() noexcept             { return *noirButton; }
    nui::MacroButton& getLiveButton() noexcept             { return *liveButton; }
    nui::MacroButton& getMidiButton() noexcept             { return *midiButton; }
    nui::MacroButton& getGraphButton() noexcept            { return *graphButton; }
    htune::PitchGraph& getPitchGraph() noexcept            { return *pitchGraph; }
    nui::SpectrumView& getDrySpectrum() noexcept           { return *drySpectrum; }
    nui::SpectrumView& getTunedSpectrum() noexcept         { return *tunedSpectrum; }
    nui::VuMeter& getVuMeter() noexcept                    { return *vuMeter; }
    nui::BypassVeil& getBypassVeil() noexcept              { return *bypassVeil; }
    juce::Label& getKeyLabel() noexcept                    { return keyLabel; }
    juce::Label& getScaleLabel() noexcept                  { return scaleLabel; }
    juce::ComboBox& getKeyBox() noexcept                   { return keyBox; }
    juce::ComboBox& getScaleBox() noexcept                 { return scaleBox; }
    TunerReadout& getTunerReadout() noexcept               { return *tunerReadout; }
    // Takes 0 to 11, unchecked, for the twelve slots of noteToggles.
    juce::TextButton& getNoteToggle (int i) noexcept       { return *noteToggles[(size_t) i]; }

    // The click handlers of the macro buttons, callable directly.
    void cycleSnapOffset();
    void applyHardTune();
    void autoDetectKey();

private:
    void updateStatusLine();
    void updateLatencyLabel();
    void updateKeyLabel();
    void updateSnapLabel();
    void updateNoteToggles();
    void updateVisibility();
    void pauseHiddenWidgets();
    void styleCaptionLabel (juce::Label& label, const juce::String& text, juce::Colour colour);
    // Ownership of the new button passes to the caller, which has to store the pointer for the
    // button to survive.
    std::unique_ptr<nui::MacroButton> makeMacroButton (const juce::String& caption, const juce::String& second,
                                                      juce::Colour colour, const juce::String& boundParameter,
                                                      std::function<void()> onClick);

    float realValue (const juce::String& id, float fallback = 0.0f) const;
    void setRealValue (const juce::String& id, float value);
    int currentLatencyMs() const;

    void layoutHeader (int W);
    void layoutPresetRow (int W);
    juce::Rectangle<int> layoutBottomBar (int W, int H);
    void layoutMiddle (int W, juce::Rectangle<int> middle, juce::Rectangle<int> graphStrip);

    // Members are initialised in the order they are declared, so this reference is bound before
    // state, and state can be taken from it.
    HalvioTuneLiteProcessor& processor;
    juce::AudioProcessorValueTreeState& state;
    juce::String lastKeyText;
    // Stands ahead of the widgets so that it is destroyed after them. JUCE requires that no
    // component still uses a LookAndFeel when it is deleted.
    nui::NeonLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow;
    juce::Image logoImage;
    nui::LevelMeter inputMeter, outputMeter;
    juce::Label taglineLabel;
    nui::TubeBank tubeBank;
    // The slots start out null and each knob is owned by its slot.
    std::array<std::unique_ptr<nui::NeonKnob>, numKnobs> knobs;
    std::unique_ptr<nui::PresetBrowser> presetBrowser;
    std::unique_ptr<nui::AbControls> abControls;
    std::unique_ptr<nui::HeroDial> heroDial;
    std::unique_ptr<nui::MacroButton> autoButton, hardButton, snapButton;
    std::unique_ptr<nui::ModeToggle> modeToggle;
    std::unique_ptr<nui::MacroButton> noirButton, liveButton, midiButton, graphButton;
    std::unique_ptr<htune::PitchGraph> pitchGraph;
    std::unique_ptr<nui::SpectrumView> drySpectrum, tunedSpectrum;
    std::unique_ptr<nui::VuMeter> vuMeter;
    std::unique_ptr<nui::BypassVeil> bypassVeil;
    bool simpleView = true;
    juce::String lastLiveText;
    juce::Label keyLabel, scaleLabel;
    juce::ComboBox keyBox, scaleBox;
    // Declared after the boxes so that the attachments go first on destruction. Each one keeps a
    // reference to its box and unregisters from it when it is deleted.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> keyAttachment, scaleAttachment;
    std::unique_ptr<TunerReadout> tunerReadout;
    std::array<std::unique_ptr<juce::TextButton>, 12> noteToggles;
    // Follows noteToggles for the same reason: an attachment must be gone before the button it
    // listens to.
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>, 12> noteAttachments;
    juce::Rectangle<int> faceplateArea, sauceHeaderArea, heroArea;

    // The painted backdrop and what it was painted for.
    void paintBackdrop (juce::Graphics&, bool noir) const;
    // Keeps the rendered backdrop as an image. The fields below record the view, the noir state
    // and the two areas it was painted for, so a difference in one of them marks the image as out
    // of date. Anything new that the backdrop depends on needs a field here too.
    juce::Image backdrop;
    bool backdropSimple = false, backdropNoir = false;
    juce::Rectangle<int> backdropFaceplate, backdropHeader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvioTuneLiteEditor)
};
