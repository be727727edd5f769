/*
 * Declares the page that joins the engine buttons, the two instrument panels and the drop zone,
 * with accessors that hand out references to controls the page owns. The controls act on the
 * processor passed in, which is held by reference and must outlive the page.
 */
#pragma once

#include "PageWidgets.h"
#include "RavikProcessor.h"

#include "NeonKnob.h"
#include "WavetableDropZone.h"

#include <array>

/** The INSTRUMENT page: the engine choice, the plucked-string (LUTHIER) and hammered-string
    (PIANO BENCH) controls, and CAPTURE-LITE's drop zone that turns one note into a wavetable. */
class InstrumentPage : public juce::Component
{
public:
    explicit InstrumentPage (RavikProcessor& processorToEdit);
    ~InstrumentPage() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** Lights the engine button of the engine that plays. */
    void setEngine (int engine);

    /* The index is clamped, so -1 gives the first button and 9 the last. */
    juce::TextButton& getEngineButton (int engine) noexcept { return engineButtons[(size_t) juce::jlimit (0, 3, engine)]; }
    WavetableDropZone& getDropZone() noexcept { return dropZone; }
    juce::ComboBox& getBodyWood() noexcept { return bodyWood; }
    nui::NeonKnob& getPickPosition() noexcept { return pickPosition; }
    nui::NeonKnob& getSoundboard() noexcept { return soundboard; }
    juce::TextButton& getPedal() noexcept { return pedal; }
    juce::TextButton& getUnaCorda() noexcept { return unaCorda; }

    juce::Rectangle<int> getPluckPanel() const noexcept { return pluckPanel; }
    juce::Rectangle<int> getHammerPanel() const noexcept { return hammerPanel; }
    juce::Rectangle<int> getCaptureLiteArea() const noexcept { return captureLiteArea; }

private:
    RavikProcessor& processor;
    /* Declared before the controls, so it is destroyed after them; the destructor therefore has to
       clear it explicitly. */
    ravik_editor::PageAttachments attachments { processor.apvts };

    juce::Label engineTitle;
    /* Indexed by the value of the engine parameter. */
    std::array<juce::TextButton, 4> engineButtons;

    juce::Label pluckTitle;
    nui::NeonKnob pickPosition, pickHardness, stringAge, bodySize;
    juce::ComboBox bodyWood;
    nui::NeonKnob palmMute, strum;

    juce::Label hammerTitle;
    nui::NeonKnob felt, threeString, stiffness, soundboard, sympathy;
    juce::TextButton pedal { "PEDAL" }, unaCorda { "UNA CORDA" };

    juce::Label captureLiteTitle;
    WavetableDropZone dropZone;

    /* Written by resized and read by paint; empty until the first layout. */
    juce::Rectangle<int> pluckPanel, hammerPanel, captureLiteArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentPage)
};
