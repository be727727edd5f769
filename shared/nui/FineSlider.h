#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nui
{

/** The framework slider with a Shift-held fine mode: a full sweep takes 240 px of drag, or 1400 px
    while Shift is held. Shift is checked on every event, and a change in mid-drag carries on from
    the current value at the new rate instead of jumping. */
class FineSlider : public juce::Slider
{
public:
    static constexpr double normalDragPixels = 240.0;
    static constexpr double fineDragPixels = 1400.0;

    FineSlider();
    ~FineSlider() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    static int dragPixelsFor (const juce::ModifierKeys& mods) noexcept;
    bool isAbsoluteDrag (const juce::ModifierKeys& mods) const noexcept;
    bool isRelativeRotaryDrag() const noexcept;
    float dragDistance (juce::Point<float> from, juce::Point<float> to) const noexcept;
    juce::Point<float> shiftedPosition (juce::Point<float> p) const noexcept;

    // The framework measures an absolute drag from the mouse-down point; when the rate changes we
    // shift the positions it sees so that the value continues from where it is.
    float dragOffset = 0.0f;
    int currentDragPixels = (int) normalDragPixels;
    double proportionOnMouseDown = 0.0;
    juce::Point<float> mouseDownPosition, lastPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FineSlider)
};

} // namespace nui
