#include "FineSlider.h"

namespace nui
{

FineSlider::FineSlider() = default;
FineSlider::~FineSlider() = default;

int FineSlider::dragPixelsFor (const juce::ModifierKeys& mods) noexcept
{
    return (int) (mods.isShiftDown() ? fineDragPixels : normalDragPixels);
}

bool FineSlider::isAbsoluteDrag (const juce::ModifierKeys& mods) const noexcept
{
    // Same rule as the framework: velocity mode when it is on, or when Ctrl/Alt/Cmd swap it in.
    const bool swapped = getVelocityModeIsSwappable() && mods.testFlags (juce::ModifierKeys::ctrlAltCommandModifiers);
    return getVelocityBasedMode() == swapped;
}

bool FineSlider::isRelativeRotaryDrag() const noexcept
{
    const auto style = getSliderStyle();
    return style == RotaryHorizontalDrag || style == RotaryVerticalDrag || style == RotaryHorizontalVerticalDrag;
}

float FineSlider::dragDistance (juce::Point<float> from, juce::Point<float> to) const noexcept
{
    // As the framework measures it: rightwards and upwards count forwards.
    switch (getSliderStyle())
    {
        case RotaryHorizontalDrag: return to.x - from.x;
        case RotaryVerticalDrag:   return from.y - to.y;
        default:                   return (to.x - from.x) + (from.y - to.y);
    }
}

juce::Point<float> FineSlider::shiftedPosition (juce::Point<float> p) const noexcept
{
    return getSliderStyle() == RotaryVerticalDrag ? p.translated (0.0f, -dragOffset)
                                                  : p.translated (dragOffset, 0.0f);
}

void FineSlider::mouseDown (const juce::MouseEvent& e)
{
    currentDragPixels = dragPixelsFor (e.mods);
    dragOffset = 0.0f;
    mouseDownPosition = lastPosition = e.position;
    setMouseDragSensitivity (currentDragPixels);

    juce::Slider::mouseDown (e);

    proportionOnMouseDown = valueToProportionOfLength (getValue());
}

void FineSlider::mouseDrag (const juce::MouseEvent& e)
{
    const int pixels = dragPixelsFor (e.mods);

    if (pixels != currentDragPixels)
    {
        if (isRelativeRotaryDrag() && isAbsoluteDrag (e.mods))
        {
            // Re-anchor: the framework computes proportionOnMouseDown + distance / pixels, so pick the
            // offset that makes the last position give the current value at the new rate; the
            // movement of this event then counts at the new rate.
            const double now = valueToProportionOfLength (getValue());
            dragOffset = (float) ((now - proportionOnMouseDown) * pixels)
                         - dragDistance (mouseDownPosition, lastPosition);
        }

        currentDragPixels = pixels;
    }

    lastPosition = e.position;
    setMouseDragSensitivity (currentDragPixels);
    juce::Slider::mouseDrag (e.withNewPosition (shiftedPosition (e.position)));
}

} // namespace nui
