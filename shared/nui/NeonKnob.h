#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "FineSlider.h"

#include <memory>

namespace nui
{

/** The standard parameter knob: a rotary fine slider attached to one parameter of the tree, the
    knob's name above it and the parameter's own value text (editable by double-click) below it.
    Message thread only; all parameter traffic goes through the framework attachment. */
class NeonKnob : public juce::Component
{
public:
    NeonKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
              const juce::String& label, juce::Colour accent);
    ~NeonKnob() override;

    /** Rewrites the value text from the parameter, unless it is being typed. */
    void updateValueText();
    /** Takes the value label's text as a value in the parameter's own units. */
    void applyTypedValue();

    void resized() override;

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NeonKnob)
};

} // namespace nui
