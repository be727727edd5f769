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

    /** Where the badge sits for a veil of this width when nothing is in its way. */
    static juce::Rectangle<float> badgeBounds (int width);
    /** The badge's place for a veil of this size: its usual place, or the nearest place up or
        down the veil (in 4 px steps) that covers none of `controls` (in the veil's coordinates);
        the usual place when no place is free. */
    static juce::Rectangle<float> badgeBoundsAvoiding (int width, int height, const juce::Array<juce::Rectangle<int>>& controls);
    /** Where the badge is painted, as of the last placement. */
    juce::Rectangle<float> getBadgeBounds() const noexcept { return badge; }
    /** Places the badge clear of the editor's clickable controls; called when the veil is shown
        or resized, and by an editor whose layout changed under a shown veil. */
    void placeBadge();

    void resized() override;

    void paint (juce::Graphics&) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

private:
    bool readBypass() const;
    juce::Array<juce::Rectangle<int>> controlsUnderneath() const;

    juce::Rectangle<float> badge;

    juce::AudioProcessorValueTreeState& state;
    juce::String parameterId;
    float opacity = 0.0f;
    bool bypassed = false;
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassVeil)
};

} // namespace nui
