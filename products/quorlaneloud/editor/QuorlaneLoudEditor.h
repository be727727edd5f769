#pragma once

#include "QuorlaneLoudProcessor.h"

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
#include "SpectrumView.h"
#include "TubeBank.h"
#include "VuMeter.h"

#include <functional>
#include <memory>
#include <vector>

/** The window of Quorlane Loud. Two views chosen by the "simple" parameter: Simple shows one hero
    dial with a live receipt, the air-pack button, a bus readout and the gain-reduction trace; Pro
    shows nine knobs over a tube row, the voicing box, meters, the spectrum and the full A/B strip.

    Everything behind the children (scene, card, device frame, air glow, titles) is rendered once
    into an image at the display's pixel scale and copied on each paint; the 100 ms timer
    re-renders it only when the engine's air level has moved, so children that repaint often
    cost one image copy. Message thread only. */
class QuorlaneLoudEditor : public nui::FittedEditor,
                           private juce::Timer
{
public:
    static constexpr int timerIntervalMs = 100;
    static constexpr int designWidth = 1140, designHeight = 660;

    /** The engine values the status readout and the backdrop follow. */
    struct StatusReadings
    {
        float inputPeak = 0.0f;
        float airLevel = 1.0f;
        float busReductionDb = 0.0f;
        float shortTermLufs = -100.0f;
        float truePeakDb = -100.0f;
        float ceilingDb = -1.0f;
    };

    explicit QuorlaneLoudEditor (QuorlaneLoudProcessor& processorToEdit);
    ~QuorlaneLoudEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** Shows and hides the children of the current view, then refreshes the readout. */
    void updateSimpleView();
    /** The receipt under the hero dial and the bus readout's second line (Simple view only). */
    void updateStatusReadout();
    /** One timer step: readout, then a backdrop refresh when the air level has moved. */
    void tick();

    /** The receipt and the bus line for a set of readings (the idle texts below the input gate). */
    static std::pair<juce::String, juce::String> statusTexts (const StatusReadings& readings);

    /** The featured packs that exist, in their order, then the other Air, Bright and Pack presets
        in factory order. Points into a copy of the factory presets kept for the program's life. */
    static std::vector<const Preset*> makeAirPackList();
    void showAirPackMenu();
    /** Loads entry r - 1 of the air-pack list; anything outside 1..size is ignored. */
    void loadAirPack (int menuResult);

    /** Replaces where the readout and the backdrop read the engine (tests). */
    void setReadingsSource (std::function<StatusReadings()> source);

    /** Renders the backdrop (everything paint draws behind the children) at the given level. */
    void paintBackdrop (juce::Graphics& g, float airLevel) const;

    bool isSimpleView() const noexcept { return simpleView; }
    float getPaintedAirLevel() const noexcept { return paintedAirLevel; }
    int getBackdropRenderCount() const noexcept { return backdropRenders; }
    /** How often a tick found the level moved and asked for the content area to be repainted. */
    int getLevelRepaintCount() const noexcept { return levelRepaints; }

    // Children, for layout and behaviour checks.
    nui::LevelMeter& getInMeter() noexcept { return inMeter; }
    nui::LevelMeter& getOutMeter() noexcept { return outMeter; }
    nui::PresetBrowser& getPresetBrowser() noexcept { return *presetBrowser; }
    nui::NeonKnob& getKnob (int index) noexcept { return *knobs[index]; }
    int getNumKnobs() const noexcept { return knobs.size(); }
    nui::MacroButton& getAirPackButton() noexcept { return *airPackButton; }
    nui::TubeBank& getTubes() noexcept { return tubes; }
    nui::AbControls& getAbControls() noexcept { return *abControls; }
    nui::HeroDial& getHeroDial() noexcept { return *heroDial; }
    nui::ModeToggle& getModeToggle() noexcept { return *modeToggle; }
    nui::MacroButton& getBusReadout() noexcept { return *busReadout; }
    nui::SpectrumView& getSpectrum() noexcept { return *spectrum; }
    nui::GrTraceView& getGrTrace() noexcept { return *grTrace; }
    nui::VuMeter& getVuMeter() noexcept { return *vuMeter; }
    nui::BypassVeil& getVeil() noexcept { return *veil; }
    juce::Label& getVoicingLabel() noexcept { return voicingLabel; }
    juce::ComboBox& getVoicingBox() noexcept { return voicingBox; }
    juce::Rectangle<int> getKnobPanelArea() const noexcept { return knobPanelArea; }
    juce::Rectangle<int> getKnobCaptionArea() const noexcept { return knobCaptionArea; }
    juce::Rectangle<int> getSimpleCaptionArea() const noexcept { return simpleCaptionArea; }

    /** The part of the window the air level changes: the screen opening. */
    juce::Rectangle<int> levelArea() const noexcept;

private:
    void timerCallback() override;
    StatusReadings currentReadings() const;
    /** Renders the backdrop image at a pixel scale: all of it, or (when only the level moved)
        just the content area. */
    void renderBackdrop (float scale, bool levelOnly);
    void handleModeChange (bool isSimple);

    QuorlaneLoudProcessor& processor;
    nui::NeonLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow;
    juce::Image logo;
    nui::LevelMeter inMeter;
    nui::LevelMeter outMeter;
    std::unique_ptr<nui::PresetBrowser> presetBrowser;
    juce::OwnedArray<nui::NeonKnob> knobs;
    std::unique_ptr<nui::MacroButton> airPackButton;
    nui::TubeBank tubes;
    std::unique_ptr<nui::AbControls> abControls;
    std::unique_ptr<nui::HeroDial> heroDial;
    std::unique_ptr<nui::ModeToggle> modeToggle;
    std::unique_ptr<nui::MacroButton> busReadout;
    std::unique_ptr<nui::SpectrumView> spectrum;
    std::unique_ptr<nui::GrTraceView> grTrace;
    std::unique_ptr<nui::VuMeter> vuMeter;
    std::unique_ptr<nui::BypassVeil> veil;
    bool simpleView = true;
    juce::Label voicingLabel;
    juce::ComboBox voicingBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> voicingAttachment;
    juce::Rectangle<int> knobPanelArea, knobCaptionArea, simpleCaptionArea;

    std::function<StatusReadings()> readingsSource;

    // The cached backdrop and what it was rendered for.
    juce::Image backdrop;
    float backdropScale = 0.0f;
    bool backdropSimple = false;
    float backdropLevel = -1.0f;
    float paintedAirLevel = 1.0f;
    int backdropRenders = 0;
    int levelRepaints = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorlaneLoudEditor)
};
