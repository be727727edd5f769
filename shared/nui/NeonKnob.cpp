#include "NeonKnob.h"

#include "NeonLookAndFeel.h"
#include "ValueText.h"

#include <cmath>

namespace nui
{

NeonKnob::NeonKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                    const juce::String& label, juce::Colour accentColour)
    : accent (accentColour)
{
    setTitle (label + " control");
    setDescription ("Adjusts " + label);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setColour (juce::Slider::rotarySliderFillColourId, accent);
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    slider.setTooltip (label + ": drag to adjust, shift-drag for fine, double-click to reset, double-click the value to type.");
    slider.setTitle (label);
    slider.setDescription ("Adjust " + label + ". Shift-drag for fine control; double-click to reset.");
    slider.setWantsKeyboardFocus (true);
    addAndMakeVisible (slider);

    nameLabel.setText (label, juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setFont (juce::Font (12.5f, juce::Font::bold));
    nameLabel.setColour (juce::Label::textColourId, palette::muted);
    nameLabel.setAccessible (false);
    addAndMakeVisible (nameLabel);

    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setFont (juce::Font (12.0f));
    valueLabel.setColour (juce::Label::textColourId, accent.brighter (0.2f));
    valueLabel.setColour (juce::Label::backgroundWhenEditingColourId, palette::editBack);
    valueLabel.setColour (juce::Label::textWhenEditingColourId, palette::text);
    valueLabel.setEditable (false, true, false);
    valueLabel.setTooltip ("Double-click to type an exact value.");
    valueLabel.setAccessible (false);
    addAndMakeVisible (valueLabel);

    param = state.getParameter (parameterId);

    // Without a parameter the knob still turns but moves nothing.
    if (param != nullptr)
    {
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, slider);
        slider.setDoubleClickReturnValue (true, param->convertFrom0to1 (param->getDefaultValue()));
    }

    slider.onValueChange = [this] { updateValueText(); };
    valueLabel.onTextChange = [this] { applyTypedValue(); };

    // Changes that arrived while the value was being typed were not shown; once the edit has
    // ended (and any committed entry has been applied) the text is rewritten from the parameter.
    valueLabel.onEditorHide = [this]
    {
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<NeonKnob> (this)]
        {
            if (safeThis != nullptr)
                safeThis->updateValueText();
        });
    };

    slider.onValueChange();
}

NeonKnob::~NeonKnob()
{
    stopTimer();
    // The attachment listens to the slider, so it goes first.
    attachment.reset();
}

void NeonKnob::updateValueText()
{
    if (param == nullptr || valueLabel.isBeingEdited())
        return;

    const auto text = valueToText != nullptr ? valueToText (param->convertFrom0to1 (param->getValue()))
                                             : valuetext::forParameter (*param);
    valueLabel.setText (text, juce::dontSendNotification);
}

void NeonKnob::applyTypedValue()
{
    if (param == nullptr)
        return;

    // A digit is required: a word such as "none" keeps only its "e" and must not read as 0.
    const auto typed = textToValue != nullptr ? textToValue (valueLabel.getText())
                                              : valuetext::readTyped (valueLabel.getText(), param->getLabel());
    if (typed)
        slider.setValue (*typed, juce::sendNotificationSync);

    slider.onValueChange();
}

void NeonKnob::setValueFormat (ValueToText toText, TextToValue fromText)
{
    const bool both = toText != nullptr && fromText != nullptr;
    valueToText = both ? std::move (toText) : ValueToText();
    textToValue = both ? std::move (fromText) : TextToValue();
    updateValueText();
}

void NeonKnob::resized()
{
    const int width = getWidth(), height = getHeight();
    const int top = juce::jmin (16, height);
    const int bottom = juce::jmin (16, height - top);

    // The knob is drawn as a circle as big as the slider's shorter side allows; in a slot taller
    // than it is wide, the name, knob and value stay together, centred, instead of the value
    // drifting to the slot's bottom edge.
    const int knobHeight = juce::jmax (0, juce::jmin (height - top - bottom - 4, width - 4));
    const int block = top + knobHeight + 4 + bottom;
    const int y = juce::jmax (0, (height - block) / 2);

    nameLabel.setBounds (0, y, width, top);
    slider.setBounds (2, y + top + 2, juce::jmax (0, width - 4), knobHeight);
    valueLabel.setBounds (0, juce::jmin (y + top + knobHeight + 4, height - bottom), width, bottom);
}

} // namespace nui

namespace nui
{

void NeonKnob::setActivitySource (std::function<float()> source)
{
    activitySource = std::move (source);

    if (activitySource != nullptr)
    {
        startTimer (activityIntervalMs);
        return;
    }

    stopTimer();
    activity = 0.0f;
    repaint();
}

void NeonKnob::stepActivity()
{
    if (activitySource == nullptr)
        return;

    const float target = juce::jlimit (0.0f, 1.0f, activitySource());
    const float previous = activity;
    // Quick to light, slow to fade, so short hits stay visible between ticks.
    activity += (target - activity) * (target > activity ? 0.55f : 0.12f);
    if (! std::isfinite (activity))
        activity = 0.0f;

    if (std::abs (activity - previous) > 0.01f)
        repaint();
}

void NeonKnob::paint (juce::Graphics& g)
{
    if (activity <= 0.02f)
        return;

    const auto bounds = getLocalBounds().toFloat();
    const float radius = (0.55f + 0.1f * activity) * bounds.getWidth();
    const auto centre = slider.getBounds().toFloat().getCentre();
    juce::ColourGradient glow (accent.withAlpha (0.22f * activity), centre.x, centre.y,
                               accent.withAlpha (0.0f), centre.x + radius, centre.y, true);
    g.setGradientFill (glow);
    g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
}

} // namespace nui
