#pragma once

#include "KindoraLabProcessor.h"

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

/** The window of Kindora Lab. The Simple view is built around the THROW dial and its live
    receipt, with FREEZE, sync and the duck trace beside it; the Pro view lays every control out as
    a knob with its glowing tube, adds the level meters and opens the whole header strip (which
    has no HQ switch here: the product does not oversample).

    The backdrop (scene, card, frame, throw arcs, titles) is rendered once into an image at the
    display's pixel scale and copied on each paint; the 83 ms timer re-renders it only when the
    throw's open level has moved. Message thread only. */
class KindoraLabEditor : public nui::FittedEditor,
                         private juce::Timer
{
public:
    static constexpr int timerIntervalMs = 83;
    static constexpr int designWidth = 1280, designHeight = 620;

    /** The engine values the readout and the backdrop follow. */
    struct StatusReadings
    {
        float inputPeak = 0.0f;
        float throwOpen = 1.0f;
        float throwDuckDb = 0.0f;
        float throwDelayMs = 0.0f;
        double tempoBpm = 120.0;
    };

    explicit KindoraLabEditor (KindoraLabProcessor& processorToEdit);
    ~KindoraLabEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    void updateSimpleView();
    void updateStatusReadout();
    /** Runs after the button's binding has flipped "freeze": shows the new state. */
    void onFreezeClicked();
    /** One timer step: readout, the FREEZE text when "freeze" moved, then a backdrop refresh
        when the open level has moved. */
    void tick();

    /** The receipt for a set of readings (the idle text below the input gate). */
    static juce::String statusText (const StatusReadings& readings);

    void setReadingsSource (std::function<StatusReadings()> source);
    void paintBackdrop (juce::Graphics& g, float openLevel) const;
    juce::Rectangle<int> levelArea() const noexcept;

    bool isSimpleView() const noexcept { return simpleView; }
    float getPaintedOpenLevel() const noexcept { return paintedOpenLevel; }
    int getBackdropRenderCount() const noexcept { return backdropRenders; }
    /** How often a tick found the level moved and asked for the content area to be repainted. */
    int getLevelRepaintCount() const noexcept { return levelRepaints; }
    int getFreezeTextWrites() const noexcept { return freezeTextWrites; }

    nui::LevelMeter& getInMeter() noexcept { return inMeter; }
    nui::LevelMeter& getOutMeter() noexcept { return outMeter; }
    nui::PresetBrowser& getPresetBrowser() noexcept { return *presetBrowser; }
    juce::Label& getTagLabel() noexcept { return tagLabel; }
    nui::NeonKnob& getKnob (int index) noexcept { return *knobs[index]; }
    int getNumKnobs() const noexcept { return knobs.size(); }
    nui::TubeBank& getTubes() noexcept { return tubes; }
    nui::AbControls& getAbControls() noexcept { return *abControls; }
    nui::HeroDial& getHeroDial() noexcept { return *heroDial; }
    nui::ModeToggle& getModeToggle() noexcept { return *modeToggle; }
    nui::MacroButton& getFreezeButton() noexcept { return *freezeButton; }
    juce::Label& getSyncLabel() noexcept { return syncLabel; }
    juce::ComboBox& getSyncBox() noexcept { return syncBox; }
    nui::VuMeter& getVuMeter() noexcept { return *vuMeter; }
    nui::GrTraceView& getGrTrace() noexcept { return *grTrace; }
    nui::BypassVeil& getVeil() noexcept { return *veil; }
    juce::Rectangle<int> getKnobPanelArea() const noexcept { return knobPanelArea; }
    juce::Rectangle<int> getKnobCaptionArea() const noexcept { return knobCaptionArea; }

private:
    /** Calls back whenever a slider moves (SIZE, for DECAY's reading). */
    struct SliderFollower : public juce::Slider::Listener
    {
        std::function<void()> onChange;
        void sliderValueChanged (juce::Slider*) override
        {
            if (onChange)
                onChange();
        }
    };

    void setUpSpaceReadouts();
    void timerCallback() override;
    StatusReadings currentReadings() const;
    /** Renders the backdrop image at a pixel scale: all of it, or (when only the level moved)
        just the content area. */
    void renderBackdrop (float scale, bool levelOnly);
    void handleModeChange (bool isSimple);
    bool freezeIsOn() const;
    void showFreezeState (bool on);

    KindoraLabProcessor& processor;
    nui::NeonLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow;
    juce::Image logo;
    nui::LevelMeter inMeter;
    nui::LevelMeter outMeter;
    std::unique_ptr<nui::PresetBrowser> presetBrowser;
    juce::Label tagLabel;
    SliderFollower sizeFollower; // before the knobs, so it outlives the slider it listens to
    juce::OwnedArray<nui::NeonKnob> knobs;
    nui::TubeBank tubes;
    std::unique_ptr<nui::AbControls> abControls;
    std::unique_ptr<nui::HeroDial> heroDial;
    std::unique_ptr<nui::ModeToggle> modeToggle;
    std::unique_ptr<nui::MacroButton> freezeButton;
    juce::Label syncLabel;
    juce::ComboBox syncBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> syncAttachment;
    std::unique_ptr<nui::VuMeter> vuMeter;
    std::unique_ptr<nui::GrTraceView> grTrace;
    std::unique_ptr<nui::BypassVeil> veil;
    bool simpleView = true;
    bool freezeShown = false;
    juce::Rectangle<int> knobPanelArea, knobCaptionArea;

    std::function<StatusReadings()> readingsSource;

    juce::Image backdrop;
    float backdropScale = 0.0f;
    bool backdropSimple = false;
    float backdropLevel = -1.0f;
    float paintedOpenLevel = 1.0f;
    int backdropRenders = 0;
    int levelRepaints = 0;
    int freezeTextWrites = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KindoraLabEditor)
};
