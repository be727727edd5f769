/*
 * Paints a small named tag and, when dragged, hands its source number as text to the enclosing
 * drag container, from which a ModRingKnob under the pointer can take it.
 */
#include "ModSourceChip.h"

ModSourceChip::ModSourceChip (int sourceNumber, const juce::String& sourceName, juce::Colour chipColour)
    : source (sourceNumber), name (sourceName), colour (chipColour)
{
    setTooltip ("Drag onto a ringed knob to route " + name + " to it.");
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

ModSourceChip::~ModSourceChip() = default;

void ModSourceChip::mouseDrag (const juce::MouseEvent&)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    // Drag events keep coming while the mouse moves, so a drag already under way must not be
    // started again. Without a container among the parents the chip does nothing.
    if (container == nullptr || container->isDragAndDropActive())
        return;

    // The empty image makes JUCE use a snapshot of the chip as the drag picture.
    container->startDragging (dragDescription(), this, juce::ScaledImage(), false);
}

juce::Rectangle<float> ModSourceChip::getNameArea() const noexcept
{
    return { 1.0f, 1.0f, juce::jmax ((float) getWidth() - 2.0f, 0.0f), juce::jmax ((float) getHeight() - 2.0f, 0.0f) };
}

juce::Font ModSourceChip::nameFont()
{
    return juce::Font (9.0f, juce::Font::bold);
}

void ModSourceChip::paint (juce::Graphics& g)
{
    const auto r = getNameArea();
    g.setColour (juce::Colour (0xFF0A0A10).withAlpha ((juce::uint8) 230));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (colour.withAlpha ((juce::uint8) 178));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    // Each channel moves a fifth of the way toward white, alpha kept.
    const auto lift = [] (juce::uint8 c) { return (juce::uint8) (int) (255.0f - (float) (255 - c) / 1.2f); };
    // A channel at 0 becomes 42 and one at 255 stays, so the name reads lighter than the outline.
    g.setColour (juce::Colour (lift (colour.getRed()), lift (colour.getGreen()), lift (colour.getBlue()),
                               colour.getAlpha()));
    g.setFont (nameFont());
    g.drawText (name, r, juce::Justification::centred, false);
}
