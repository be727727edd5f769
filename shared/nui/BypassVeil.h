#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "FrameTimer.h"

namespace nui
{

/** Click-through overlay over the whole editor while the product is bypassed: fades in over nine
    16 ms steps when the bypass parameter turns on, shows a badge with the message, fades out and
    hides when it turns off. Parameter changes on any thread only trigger an asynchronous update. */
class BypassVeil : public juce::Component,
                   public juce::AudioProcessorValueTreeState::Listener,
                   public juce::AsyncUpdater,
                   public FrameTimer
{
public:
    static constexpr int timerIntervalMs = 16;
    static constexpr int fadeSteps = 9;
    static constexpr const char* message = "BYPASSED  -  HEARING THE DRY SIGNAL";

    BypassVeil (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);
    ~BypassVeil() override;

    float getOpacity() const noexcept { return opacity; }
    bool isBypassed() const noexcept  { return bypassed; }

    /** Where the badge sits for a veil of this width. */
    static juce::Rectangle<float> badgeBounds (int width);

    void paint (juce::Graphics&) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

private:
    bool readBypass() const;

    juce::AudioProcessorValueTreeState& state;
    juce::String parameterId;
    float opacity = 0.0f;
    bool bypassed = false;
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassVeil)
};

} // namespace nui
