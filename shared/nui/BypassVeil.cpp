/*
 * Dims the editor and shows a badge while a parameter reads as bypassed. A parameter change goes
 * through parameterChanged() to handleAsyncUpdate() on the message thread, which reads the value
 * again and starts the timer; timerCallback() then moves opacity towards the end that bypassed
 * selects, and paint() scales its colours by it. Badge placement is separate: it searches for a
 * spot clear of the visible controls and stores it for paint().
 */
#include "BypassVeil.h"

#include "MacroButton.h"
#include "NeonLookAndFeel.h"

#include <functional>

namespace nui
{

namespace
{
const juce::Colour veilGrey (0xff8a8f9a);
const juce::Colour messageColour (0xffc9ccd4);
} // namespace

BypassVeil::BypassVeil (juce::AudioProcessorValueTreeState& stateToUse, const juce::String& id)
    : state (stateToUse), parameterId (id)
{
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);

    if (state.getParameter (parameterId) != nullptr)
    {
        state.addParameterListener (parameterId, this);
        // Remembered so that the destructor removes the listener only if it was added.
        listening = true;
    }

    // An editor opened while bypassed shows the veil at full strength at once, with no fade.
    bypassed = readBypass();
    opacity = bypassed ? 1.0f : 0.0f;
    setVisible (bypassed);
}

BypassVeil::~BypassVeil()
{
    // The listener goes first, so no later parameter change can queue an update after the pending
    // one is cancelled below.
    if (listening)
        state.removeParameterListener (parameterId, this);

    stopTimer();
    cancelPendingUpdate();
}

bool BypassVeil::readBypass() const
{
    if (auto* raw = state.getRawParameterValue (parameterId))
        return raw->load() > 0.5f;

    return false;
}

void BypassVeil::parameterChanged (const juce::String&, float)
{
    // The passed value is ignored: several quick changes may merge into one update, which then
    // reads the latest value.
    triggerAsyncUpdate();
}

void BypassVeil::handleAsyncUpdate()
{
    bypassed = readBypass();
    if (bypassed)
        placeBadge();
    // Shown for both directions, since a fade-out has to stay visible until timerCallback()
    // reaches zero and hides it.
    setVisible (true);
    startTimer (timerIntervalMs);
}

void BypassVeil::timerCallback()
{
    constexpr float step = 1.0f / (float) fadeSteps;
    // A change in mid-fade turns round from the current opacity: switched off after four steps, at
    // 4/9, the veil needs four steps back.
    opacity = juce::jlimit (0.0f, 1.0f, opacity + (bypassed ? step : -step));

    // Nine float steps of 1/9 need not land exactly on the ends.
    if (opacity < 1.0e-4f)
        opacity = 0.0f;
    else if (opacity > 1.0f - 1.0e-4f)
        opacity = 1.0f;

    repaint();

    if (opacity <= 0.0f || opacity >= 1.0f)
    {
        stopTimer();

        if (! bypassed)
            setVisible (false);
    }
}

juce::Rectangle<float> BypassVeil::badgeBounds (int width)
{
    return { (float) width * 0.5f - 150.0f, 159.0f, 300.0f, 26.0f };
}

juce::Rectangle<float> BypassVeil::badgeBoundsAvoiding (int width, int height, const juce::Array<juce::Rectangle<int>>& controls)
{
    const auto usual = badgeBounds (width);
    const auto isFree = [&controls] (juce::Rectangle<float> place)
    {
        // Rounded outwards to whole pixels, so a badge on a fractional position cannot overlap a
        // control by part of a pixel.
        const auto area = place.getSmallestIntegerContainer();
        for (const auto& c : controls)
            if (c.intersects (area))
                return false;
        return true;
    };

    const float lowest = (float) height - usual.getHeight();
    // Tries each distance downwards first, then upwards, so a tie goes down. With a control across
    // y 150 to 190 and enough height, 187 still overlaps and offset 32 gives 191, which is free.
    for (float offset = 0.0f; offset <= (float) height; offset += 4.0f)
    {
        for (const float sign : { 1.0f, -1.0f })
        {
            const float y = usual.getY() + sign * offset;
            if (y < 0.0f || y > lowest)
                continue;
            const auto place = usual.withY (y);
            if (isFree (place))
                return place;
        }
    }
    return usual;
}

juce::Array<juce::Rectangle<int>> BypassVeil::controlsUnderneath() const
{
    juce::Array<juce::Rectangle<int>> areas;
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return areas;

    // Walks the tree below the parent; a std::function lets the lambda call itself. A hidden
    // component is skipped with all its children, and a recognised control counts as one area
    // without a look inside it.
    std::function<void (const juce::Component&)> collect = [&] (const juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (child == this || ! child->isVisible())
                continue;
            const bool control = dynamic_cast<const juce::Button*> (child) != nullptr
                              || dynamic_cast<const juce::Slider*> (child) != nullptr
                              || dynamic_cast<const juce::ComboBox*> (child) != nullptr
                              || dynamic_cast<const juce::TextEditor*> (child) != nullptr
                              || dynamic_cast<const MacroButton*> (child) != nullptr;
            // Controls may sit at different depths, so each area is converted to the veil's own
            // coordinates, as badgeBoundsAvoiding() expects.
            if (control)
                areas.add (getLocalArea (child, child->getLocalBounds()));
            else
                collect (*child);
        }
    };
    collect (*parent);
    return areas;
}

void BypassVeil::placeBadge()
{
    const auto placed = badgeBoundsAvoiding (getWidth(), getHeight(), controlsUnderneath());
    if (placed != badge)
    {
        badge = placed;
        repaint();
    }
}

void BypassVeil::resized()
{
    placeBadge();
    // The editor may place its other children after this one; look again once it is done.
    if (isVisible())
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<BypassVeil> (this)]
        {
            // The veil may be deleted before this message runs; the SafePointer then reads null.
            if (safeThis != nullptr)
                safeThis->placeBadge();
        });
}

void BypassVeil::paint (juce::Graphics& g)
{
    const float o = opacity;
    const float width = (float) getWidth();

    g.fillAll (juce::Colours::black.withAlpha (0.42f * o));
    g.fillAll (veilGrey.withAlpha (0.08f * o));

    g.setColour (juce::Colours::black.withAlpha (0.72f * o));
    g.fillRoundedRectangle (badge, 13.0f);
    g.setColour (veilGrey.withAlpha (0.7f * o));
    g.drawRoundedRectangle (badge, 13.0f, 1.1f);

    g.setColour (messageColour.withAlpha (o));
    // The 276 px text box shares the badge's centre line and leaves 12 px at each side; 7 px above
    // and below the 12 px line make up the badge's 26.
    drawTrackedText (g, message, { width * 0.5f - 138.0f, badge.getY() + 7.0f, 276.0f, 12.0f },
                     juce::Font (9.5f, juce::Font::bold), juce::Justification::centred, 1.5f);
}

} // namespace nui
