#include "BypassVeil.h"

#include "NeonLookAndFeel.h"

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
        listening = true;
    }

    bypassed = readBypass();
    opacity = bypassed ? 1.0f : 0.0f;
    setVisible (bypassed);
}

BypassVeil::~BypassVeil()
{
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
    triggerAsyncUpdate();
}

void BypassVeil::handleAsyncUpdate()
{
    bypassed = readBypass();
    setVisible (true);
    startTimer (timerIntervalMs);
}

void BypassVeil::timerCallback()
{
    constexpr float step = 1.0f / (float) fadeSteps;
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

void BypassVeil::paint (juce::Graphics& g)
{
    const float o = opacity;
    const float width = (float) getWidth();

    g.fillAll (juce::Colours::black.withAlpha (0.42f * o));
    g.fillAll (veilGrey.withAlpha (0.08f * o));

    const auto badge = badgeBounds (getWidth());
    g.setColour (juce::Colours::black.withAlpha (0.72f * o));
    g.fillRoundedRectangle (badge, 13.0f);
    g.setColour (veilGrey.withAlpha (0.7f * o));
    g.drawRoundedRectangle (badge, 13.0f, 1.1f);

    g.setColour (messageColour.withAlpha (o));
    drawTrackedText (g, message, { width * 0.5f - 138.0f, 166.0f, 276.0f, 12.0f },
                     juce::Font (9.5f, juce::Font::bold), juce::Justification::centred, 1.5f);
}

} // namespace nui
