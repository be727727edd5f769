#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "FineSlider.h"
#include "FrameTimer.h"

#include <functional>
#include <memory>
#include <optional>

namespace nui
{

/** The standard parameter knob: a rotary fine slider attached to one parameter of the tree, the
    knob's name above it and the parameter's own value text (editable by double-click) below it.
    Message thread only; all parameter traffic goes through the framework attachment. */
class NeonKnob : public juce::Component,
                 private FrameTimer
{
public:
    NeonKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
              const juce::String& label, juce::Colour accent);
    ~NeonKnob() override;

    /** Rewrites the value text from the parameter, unless it is being typed. */
    void updateValueText();
    /** Takes the value label's text as a value in the parameter's own units. */
    void applyTypedValue();

    /** A product's own reading of the value, in place of the parameter's text: `toText` gets the
        parameter's value in its own units, `fromText` turns what the user types back into such a
        value (nothing for text it cannot read). Either empty restores the default. */
    using ValueToText = std::function<juce::String (double)>;
    using TextToValue = std::function<std::optional<double> (const juce::String&)>;
    void setValueFormat (ValueToText toText, TextToValue fromText);

    void resized() override;
    void paint (juce::Graphics&) override;

    static constexpr int activityIntervalMs = 33;

    /** Feeds the glow behind the knob (0..1, clamped); read on the message thread every 33 ms
        while set, so it must only read an atomic. An empty function stops the timer and clears
        the glow. */
    void setActivitySource (std::function<float()> source);
    bool hasActivitySource() const noexcept       { return activitySource != nullptr; }
    float getActivity() const noexcept            { return activity; }
    /** One easing step towards the source's value; the timer calls it, tests may too. */
    void stepActivity();

    FineSlider& getSlider() noexcept              { return slider; }
    juce::Label& getNameLabel() noexcept          { return nameLabel; }
    juce::Label& getValueLabel() noexcept         { return valueLabel; }
    juce::RangedAudioParameter* getParameter() const noexcept { return param; }

private:
    FineSlider slider;
    juce::Label nameLabel;
    juce::Label valueLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    juce::RangedAudioParameter* param = nullptr;
    juce::Colour accent;
    std::function<float()> activitySource;
    ValueToText valueToText;
    TextToValue textToValue;
    float activity = 0.0f;

    void timerCallback() override { stepActivity(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NeonKnob)
};

} // namespace nui
