#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "FrameTimer.h"

#include <functional>

namespace nui
{

/** The large two-line push button of the editors: a fixed caption and a status line that the
    editor sets, which a flash message can replace for a moment. Bound to a switch parameter it
    toggles the parameter on click and is lit while the parameter is on. Hover and press raise a
    soft glow on a 33 ms timer that repaints only when what the button shows has moved. Message thread only. */
class MacroButton : public juce::Component,
                    public FrameTimer
{
public:
    static constexpr int timerIntervalMs = 33;

    /** Where paint puts things for a given size; the font sizes are the sizes fitting starts at. */
    struct Layout
    {
        juce::Rectangle<float> face;
        float cornerRadius = 0.0f;
        juce::Rectangle<float> lamp;
        juce::Rectangle<int> textArea;
        float singleLineFontSize = 0.0f;
        juce::Rectangle<int> captionRow, secondRow;
        float captionFontSize = 0.0f, secondFontSize = 0.0f;
    };

    MacroButton (juce::String caption, juce::Colour accent);
    ~MacroButton() override;

    std::function<void()> onClick;

    /** Replaces the first line (editors relabel the button when their view changes). */
    void setCaption (const juce::String& newCaption);
    /** The second line; during a flash it waits and shows when the flash ends. */
    void setText (const juce::String& text);
    /** Shows `text` in place of the second line for `milliseconds` (at least one timer step). */
    void flash (const juce::String& text, int milliseconds);
    /** Binds the button to a switch parameter; an unknown id leaves it unbound. */
    void bindParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);

    bool isOn() const noexcept;
    const juce::String& getDisplayText() const noexcept { return displayText; }
    const juce::String& getCaption() const noexcept     { return caption; }
    float getGlow() const noexcept                      { return glow; }
    bool isFlashing() const noexcept                    { return flashRemainingMs > 0; }

    static Layout layoutFor (int width, int height);
    /** The bold font of `size` shrunk in half-point steps (not below about 7) until `text` fits in `width`. */
    static juce::Font fittedFont (const juce::String& text, float size, int width);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

private:
    juce::String caption;
    juce::String displayText;
    juce::String normalText;
    juce::Colour accent;
    bool pressed = false;
    bool hovered = false;
    float glow = 0.0f;
    /** The colours the glow sets on an unlit face: its top, the hover outline and the lamp ring. */
    struct GlowShades
    {
        juce::Colour faceTop, outline, lampRing;
        bool operator== (const GlowShades& o) const noexcept
        {
            return faceTop == o.faceTop && outline == o.outline && lampRing == o.lampRing;
        }
    };
    GlowShades glowShades() const;

    // What the last paint showed of the state the timer moves (the lit face ignores the glow).
    bool paintedOn = false;
    GlowShades paintedShades;
    int flashRemainingMs = 0;
    juce::RangedAudioParameter* param = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroButton)
};

} // namespace nui
