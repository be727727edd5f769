/*
 * Keeps two buttons and one parameter in agreement, with the parameter as the source of truth when
 * it exists. A click only writes the parameter; the listener callback then leads to
 * handleAsyncUpdate, which refreshes the buttons and reports the change. The member `simple`
 * remembers the mode last reported, so a notification that doesn't cross the threshold stays
 * silent.
 */
#include "ModeToggle.h"

#include "AbControls.h"
#include "NeonLookAndFeel.h"

namespace nui
{

ModeToggle::ModeToggle (juce::AudioProcessorValueTreeState& stateToUse, const juce::String& id, juce::Colour accentColour)
    : state (&stateToUse), parameterId (id), accent (accentColour)
{
    param = state->getParameter (parameterId);

    if (param != nullptr)
        param->addListener (this);

    for (auto* button : { &simpleButton, &proButton })
    {
        styleToggleButton (*button, accent);
        addAndMakeVisible (*button);
    }

    simpleButton.setTooltip ("Simple: one hero knob + essentials. Great starting point.");
    proButton.setTooltip ("Pro: full control over every module.");

    simpleButton.onClick = [this] { setSimple (true); };
    proButton.onClick = [this] { setSimple (false); };

    // Taken before any notification is handled, so the starting mode counts as already known.
    simple = isSimple();
    refreshButtons();
}

ModeToggle::~ModeToggle()
{
    // The listener goes first: otherwise another thread could queue a new update after the cancel.
    if (param != nullptr)
        param->removeListener (this);

    cancelPendingUpdate();
}

bool ModeToggle::isSimple() const
{
    return param == nullptr || param->getValue() > 0.5f;
}

void ModeToggle::setSimple (bool shouldBeSimple)
{
    if (param != nullptr)
    {
        param->beginChangeGesture();
        param->setValueNotifyingHost (shouldBeSimple ? 1.0f : 0.0f);
        param->endChangeGesture();
        // The listener has already done the refresh and callback, so doing them here would report
        // twice.
        return;
    }

    simple = shouldBeSimple;
    refreshButtons();

    if (onModeChanged)
        onModeChanged (shouldBeSimple);
}

void ModeToggle::refreshButtons()
{
    const bool showSimple = param != nullptr ? param->getValue() > 0.5f : simple;
    simpleButton.setToggleState (showSimple, juce::dontSendNotification);
    proButton.setToggleState (! showSimple, juce::dontSendNotification);
}

void ModeToggle::parameterValueChanged (int, float)
{
    // Off the message thread only the update flag may be touched.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
    {
        // An update queued earlier by another thread would find nothing new, as the direct call
        // reads the current value.
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void ModeToggle::parameterGestureChanged (int, bool) {}

void ModeToggle::handleAsyncUpdate()
{
    const bool nowSimple = isSimple();
    refreshButtons();

    if (nowSimple != simple)
    {
        simple = nowSimple;

        if (onModeChanged)
            onModeChanged (nowSimple);
    }
}

void ModeToggle::resized()
{
    const int width = getWidth(), height = getHeight();
    // A 124 px width gives a half of 60: the buttons span 3 to 61 and 63 to 121, leaving a 2 px
    // gap.
    const int half = juce::jmax (0, width - 4) / 2;
    // A 3 px rim around the buttons leaves them 24 px tall in the usual 30 px switch.
    const int buttonHeight = juce::jmax (0, height - 6);

    simpleButton.setBounds (3, 3, juce::jmax (0, half - 2), buttonHeight);
    proButton.setBounds (half + 3, 3, juce::jmax (0, width - 4 - half - 2), buttonHeight);
}

void ModeToggle::paint (juce::Graphics& g)
{
    g.setColour (palette::dark.withAlpha ((juce::uint8) 140));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), juce::jmin (10.0f, 0.45f * (float) getHeight()));
}

} // namespace nui
