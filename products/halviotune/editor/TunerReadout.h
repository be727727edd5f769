#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class HalvioTuneLiteProcessor;

/** Compact tuner strip: the note the corrector steers to and a needle for how many cents the
    sung pitch lies off it, smoothed over 50 ms ticks. Reads the corrector's published values
    without locks; click-through. Message thread only. */
class TunerReadout : public juce::Component,
                     public juce::Timer
{
public:
    static constexpr int timerIntervalMs = 50;
    static constexpr float confidenceThreshold = 0.35f;
    /** What the strip shows where the cents go while no voice is heard. */
    static constexpr const char* idleCaption = "TUNER";

    struct Layout
    {
        juce::Rectangle<float> noteText, bar, centsText;
    };

    TunerReadout (HalvioTuneLiteProcessor* processor, juce::Colour accent);
    ~TunerReadout() override;

    /** Where paint puts the note text, the bar and the cents text for a strip of this size. */
    static Layout layoutFor (float width, float height);
    /** The needle's centre x on a bar for a deviation in cents (clamped to +-60 by the caller). */
    static float needleX (juce::Rectangle<float> bar, float cents) noexcept;
    /** The cents text: rounded half to even, a minus sign only when flat. */
    static juce::String centsText (float cents);

    /** One tick on a given reading; the timer feeds it the corrector's values. */
    void update (bool voiced, float confidence, float detected, float target);

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    bool isShown() const noexcept       { return shown; }
    float getCents() const noexcept     { return cents; }
    float getTargetNote() const noexcept { return targetNote; }
    /** The note text as painted: "--" while nothing is shown. */
    juce::String noteText() const;

private:
    HalvioTuneLiteProcessor* processor;
    juce::Colour accent;
    bool shown = false;
    float detectedNote = 60.0f;
    float targetNote = 60.0f;
    float cents = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerReadout)
};
