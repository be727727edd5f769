#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A small named tag for one modulation source; dragging it onto a ModRingKnob routes that
    source to the knob's destination. The drag carries "modsrc:" + the source number. */
class ModSourceChip : public juce::Component,
                      public juce::SettableTooltipClient
{
public:
    ModSourceChip (int sourceNumber, const juce::String& name, juce::Colour colour);
    ~ModSourceChip() override;

    void mouseDrag (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    /** The drag description of this chip. */
    juce::String dragDescription() const { return "modsrc:" + juce::String (source); }

    /** Where the name is drawn, and at which font (for layout checks). */
    juce::Rectangle<float> getNameArea() const noexcept;
    static juce::Font nameFont();

    int getSource() const noexcept { return source; }
    const juce::String& getName() const noexcept { return name; }

private:
    int source = 0;
    juce::String name;
    juce::Colour colour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModSourceChip)
};
