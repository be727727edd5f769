#pragma once

#include "PageWidgets.h"
#include "RavikProcessor.h"

#include "AdsrCurve.h"
#include "ModRingKnob.h"
#include "ModSourceChip.h"
#include "NeonKnob.h"
#include "WaveView.h"

#include <array>
#include <functional>
#include <memory>

/** The SYNTH page: both wavetable oscillators, SUB + NOISE, the filter, envelopes 1 and 2 with
    the voice settings and macros, and the modulation chips. With another engine than the
    wavetable the oscillator and sub controls hide and a button leads to the INSTRUMENT page. */
class SynthPage : public juce::Component
{
public:
    explicit SynthPage (RavikProcessor& processorToEdit);
    ~SynthPage() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** Shows the wavetable-only controls for engine 0, the INSTRUMENT hint for the others. */
    void setEngine (int engine);

    /** Rewrites the SUB line from the sounding note (only while it can be seen). */
    void updateSubLine();

    /** The SUB line for a sub level, a sub-octave choice and a note frequency. */
    static juce::String subLineText (float subLevel, float subOctave, float noteHz);

    /** EDIT ON THE INSTRUMENT TAB was clicked. */
    std::function<void()> onEditOnInstrument;

    /** One wavetable oscillator's strip. */
    struct Oscillator
    {
        Oscillator (RavikProcessor& processor, ravik_editor::PageAttachments& attachments, int index);

        juce::Label title;
        juce::ComboBox table, warp;
        ModRingKnob position, level, pan;
        nui::NeonKnob warpAmount, unison, detune, width, octave, semitone, fine;
        ravik_editor::OnOffButton on;
        WaveView view;

        std::vector<juce::Component*> all();
    };

    Oscillator& getOscillator (int index) noexcept { return index == 0 ? oscA : oscB; }
    WaveView& getWaveView (int index) noexcept { return getOscillator (index).view; }
    juce::Label& getSubLine() noexcept { return subLine; }
    juce::ComboBox& getFilterMode() noexcept { return filterMode; }
    ModRingKnob& getCutoff() noexcept { return cutoff; }
    nui::NeonKnob& getMacro (int n) noexcept { return n == 1 ? macro1 : macro2; }
    juce::ComboBox& getVoiceMode() noexcept { return voiceMode; }
    nui::NeonKnob& getGlide() noexcept { return glide; }
    nui::NeonKnob& getEnvelopeKnob (int envelope, int stage) noexcept;
    juce::TextButton& getEditOnInstrumentButton() noexcept { return editOnInstrumentButton; }

    /** Every ring knob in the order of their destinations' appearance on the page. */
    std::vector<ModRingKnob*> getRingKnobs();
    /** Everything that only the wavetable engine shows. */
    std::vector<juce::Component*> getWavetableOnly();
    const std::array<std::unique_ptr<ModSourceChip>, 8>& getChips() const noexcept { return chips; }
    AdsrCurve& getEnvelopeCurve (int index) noexcept { return index == 0 ? envelope1Curve : envelope2Curve; }

    juce::Rectangle<int> getOscAPanel() const noexcept { return oscAPanel; }
    juce::Rectangle<int> getOscBPanel() const noexcept { return oscBPanel; }
    juce::Rectangle<int> getSubNoisePanel() const noexcept { return subNoisePanel; }
    juce::Rectangle<int> getFilterPanel() const noexcept { return filterPanel; }
    juce::Rectangle<int> getEnvelopePanel() const noexcept { return envelopePanel; }

private:
    RavikProcessor& processor;
    ravik_editor::PageAttachments attachments { processor.apvts };

    Oscillator oscA, oscB;

    juce::Label subNoiseTitle;
    ModRingKnob subLevel, noiseLevel;
    juce::ComboBox subOctave, subShape;
    nui::NeonKnob noiseColour;
    juce::Label subLine;

    juce::Label filterTitle;
    juce::ComboBox filterMode;
    ModRingKnob cutoff, resonance;
    nui::NeonKnob drive, filterEnvelope, keyTrack;

    juce::Label envelope1Title, envelope2Title, voiceTitle;
    std::array<std::unique_ptr<nui::NeonKnob>, 4> envelope1, envelope2;
    juce::ComboBox voiceMode;
    nui::NeonKnob glide, output, macro1, macro2;
    AdsrCurve envelope1Curve, envelope2Curve;

    std::array<std::unique_ptr<ModSourceChip>, 8> chips;
    juce::TextButton editOnInstrumentButton { "EDIT ON THE INSTRUMENT TAB" };

    int engine = 0;
    int chipsStart = 0;   // the left end of the chips in the envelope panel's caption band
    juce::Rectangle<int> oscAPanel, oscBPanel, subNoisePanel, filterPanel, envelopePanel;

    void layoutOscillator (Oscillator& osc, juce::Rectangle<int> panel);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthPage)
};
