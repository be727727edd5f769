#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "FineSlider.h"
#include "FrameTimer.h"

#include <vector>

namespace nui
{

/** The one large dial of a product's Simple view: an amount of 0..100 that sweeps several
    parameters (targets) at once, each from its own low to its high value. A title sits above the
    dial, the amount under it and an optional status line (the receipt) between them; a soft glow
    behind the dial breathes on an 83 ms timer, which also follows the parameters (except while the
    user holds the dial). Only what can change on screen is repainted. Message thread only. */
class HeroDial : public juce::Component,
                 public FrameTimer
{
public:
    struct Target
    {
        juce::String parameterId;
        float lo = 0.0f; // parameter value, in its own units, at amount 0
        float hi = 0.0f; // at amount 100; may be below lo
    };

    static constexpr int timerIntervalMs = 83;

    HeroDial (juce::AudioProcessorValueTreeState& state, juce::String title, juce::String receipt,
              juce::Colour accent, std::vector<Target>&& targets);
    ~HeroDial() override;

    /** Sets the dial to the mean position of the target parameters between their lo and hi. */
    void syncFromParameters();
    /** Re-centres every target on its parameter's current value, keeping its span; call it after a
        preset or another bulk change of the target parameters. */
    void rebaseTargets();

    /** Open / close one change gesture on every target parameter; nested calls do nothing. */
    void beginGestures();
    void endGestures();

    /** Takes the value label's text as a new amount (0..100, clamped). */
    void applyTypedValue();
    /** Shows the amount as a whole percentage, unless the amount is being typed. */
    void updateValueText();

    /** Replaces the status line and repaints; the layout is not redone. */
    void setReceipt (const juce::String& text);
    /** Recolours the glow, the dial arc and the editing outline; title and amount keep the accent. */
    void setAccent (juce::Colour colour);

    /** Bounds inside an effect editor's free area, centred on the editor and 60 % down it. */
    void placeIn (juce::Rectangle<int> area, juce::Rectangle<int> editorBounds);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One timer step: advances the glow, repaints around the dial and follows the parameters. */
    void timerCallback() override;

    const std::vector<Target>& getTargets() const noexcept  { return targets; }
    const juce::String& getReceipt() const noexcept          { return receipt; }
    float getGlowPhase() const noexcept                      { return glowPhase; }
    bool isGestureOpen() const noexcept                      { return gestureOpen; }
    FineSlider& getDial() noexcept                           { return dial; }
    juce::Label& getValueLabel() noexcept                    { return valueLabel; }
    /** The status line's rectangle from the last layout; empty when it had no receipt. */
    juce::Rectangle<int> getReceiptBounds() const;
    /** Whether any of the breathing glow can be seen: the hero look's opaque plate hides all
        of it on a dial of ordinary size, and then the glow's steps repaint nothing. */
    bool isGlowVisible() const;

private:
    void sendDialToParameters();
    static float currentRealValue (const juce::RangedAudioParameter& parameter);
    void showValueEditor();
    /** The box the status line's text is fitted into. */
    juce::Rectangle<int> receiptTextArea() const;
    /** Where paint draws the status line (both the shadow and the text), in local pixels. */
    juce::Rectangle<int> receiptArea() const;
    /** The glow's radius at the top of a breath. */
    float widestGlowRadius() const;
    /** The square the glow may cover at its widest. */
    juce::Rectangle<int> glowArea() const;

    juce::AudioProcessorValueTreeState& state;
    juce::String title;
    juce::String receipt;
    juce::Colour accent;
    juce::Colour glowColour;
    float glowPhase = 0.0f;
    std::vector<Target> targets;
    std::vector<float> spans;
    std::vector<juce::RangedAudioParameter*> params;
    FineSlider dial;
    juce::Label valueLabel;
    bool syncing = false;
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeroDial)
};

} // namespace nui
