/*
 * Wraps a parameter knob with modulation routing kept entirely in the processor's parameters. A
 * dropped chip goes through itemDropped to routeSource, which fills a free route; a right press
 * goes through mouseDown to clearRoutes. paintOverChildren reads the routes again on each paint,
 * and the timer watches countRoutes to pick up routes added or removed elsewhere. A route is live
 * when its source is nonzero, and it belongs to this knob when its destination matches.
 */
#include "ModRingKnob.h"

#include "ParameterGesture.h"
#include "ParameterIds.h"

namespace
{
const juce::Colour negativeArc { 0xFFFF2E9A };

int truncatedValue (const juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    return (int) ravik_editor::rawParameterValue (state, id);
}
} // namespace

ModRingKnob::ModRingKnob (RavikProcessor& processorToUse, const juce::String& parameterId, const juce::String& label,
                          juce::Colour knobColour, int destinationIndex)
    : processor (processorToUse),
      innerKnob (processorToUse.apvts, parameterId, label, knobColour),
      colour (knobColour),
      destination (destinationIndex)
{
    addAndMakeVisible (innerKnob);
    // The inner knob covers the whole component; listening to it (and its parts) lets a right
    // click anywhere on the knob reach the route clearing below.
    innerKnob.addMouseListener (this, true);
    startTimer (timerIntervalMs);
}

ModRingKnob::~ModRingKnob()
{
    // The inner knob holds a pointer to this listener, so it is withdrawn while both objects still
    // exist.
    innerKnob.removeMouseListener (this);
}

void ModRingKnob::resized()
{
    innerKnob.setBounds (getLocalBounds());
}

int ModRingKnob::countRoutes() const
{
    const auto& state = processor.apvts;
    int count = 0;
    for (int n = 1; n <= ravik::numModSlots; ++n)
        if (truncatedValue (state, ravik::modDestId (n)) == destination
            && truncatedValue (state, ravik::modSourceId (n)) != 0)
            ++count;
    return count;
}

bool ModRingKnob::routeSource (int source)
{
    auto& state = processor.apvts;
    for (int n = 1; n <= ravik::numModSlots; ++n)
    {
        // The source alone decides whether a route is free; a destination left over in a free
        // route is overwritten. A source already routed here is not looked for, so dropping it
        // again takes another route.
        if (truncatedValue (state, ravik::modSourceId (n)) != 0)
            continue;

        ravik_editor::writeParameterGesture (state, ravik::modSourceId (n), (float) source);
        ravik_editor::writeParameterGesture (state, ravik::modDestId (n), (float) destination);
        // The amount is always written, because clearRoutes leaves the old one behind and a reused
        // route would otherwise start with it.
        ravik_editor::writeParameterGesture (state, ravik::modAmountId (n), 30.0f);
        return true;
    }
    return false;
}

void ModRingKnob::clearRoutes()
{
    auto& state = processor.apvts;
    for (int n = 1; n <= ravik::numModSlots; ++n)
    {
        // Matching on destination alone also resets a route that points here with its source
        // already OFF.
        if (truncatedValue (state, ravik::modDestId (n)) != destination)
            continue;
        ravik_editor::writeParameterGesture (state, ravik::modSourceId (n), 0.0f);
        ravik_editor::writeParameterGesture (state, ravik::modDestId (n), 0.0f);
    }
}

void ModRingKnob::mouseDown (const juce::MouseEvent& event)
{
    // Presses arrive from this component and, through the listener, from the inner knob and its
    // parts. The position is not used, so it does not matter whose coordinates the event carries.
    if (! event.mods.isRightButtonDown())
        return;

    clearRoutes();
    repaint();
}

void ModRingKnob::paintOverChildren (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The ring follows the largest circle that fits once 26 px of height are set aside. At 60 x
    // 80, a is 54, the centre is (30, 39) and the radius 29.5.
    const float a = juce::jmin (h - 26.0f, w);
    const juce::Point<float> centre (w * 0.5f, 12.0f + a * 0.5f);
    const float radius = a * 0.5f + 2.5f;

    const auto& state = processor.apvts;
    int k = 0;
    for (int n = 1; n <= ravik::numModSlots; ++n)
    {
        if (truncatedValue (state, ravik::modDestId (n)) != destination
            || truncatedValue (state, ravik::modSourceId (n)) == 0)
            continue;

        const float amount = ravik_editor::rawParameterValue (state, ravik::modAmountId (n)) * 0.01f;
        // k counts arcs drawn, not route numbers, so unused routes leave no gap between starting
        // angles.
        const float start = -2.4f + 0.35f * (float) k;
        // An amount of 30 sweeps 0.72 radians clockwise and -30 the same anticlockwise. The limit
        // of 2.2 is reached at about 92.
        const float sweep = juce::jlimit (-2.2f, 2.2f, amount * 2.4f);

        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, start, start + sweep, true);
        g.setColour ((amount >= 0.0f ? colour : negativeArc).withAlpha ((juce::uint8) 217));
        g.strokePath (arc, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        ++k;
    }

    if (dragHover)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 76));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);
        g.setColour (colour.withAlpha ((juce::uint8) 255));
        g.drawRoundedRectangle (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 8.0f, 1.6f);
    }
}

bool ModRingKnob::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString().startsWith ("modsrc:");
}

void ModRingKnob::itemDragEnter (const SourceDetails&)
{
    dragHover = true;
    repaint();
}

void ModRingKnob::itemDragExit (const SourceDetails&)
{
    dragHover = false;
    repaint();
}

void ModRingKnob::itemDropped (const SourceDetails& details)
{
    // itemDragExit may not follow a drop, so the highlight has to be cleared here too.
    dragHover = false;
    const auto text = details.description.toString();
    // "modsrc:5" gives 5, the format ModSourceChip::dragDescription writes.
    const int source = text.fromFirstOccurrenceOf (":", false, false).getIntValue();
    routeSource (source);
    repaint();
}

void ModRingKnob::timerCallback()
{
    const int count = countRoutes();
    if (count != lastRouteCount)
    {
        lastRouteCount = count;
        repaint();
    }
}
