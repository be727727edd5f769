#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace nui
{

/** The SIMPLE / PRO switch of every editor's header, bound to the boolean view parameter. Any
    change of the parameter (a click, the host, a restored state) flips the buttons and calls
    onModeChanged once per real change of mode, on the message thread: at once when the change
    happens there, through one coalesced asynchronous update from any other thread. */
class ModeToggle : public juce::Component,
                   public juce::AudioProcessorParameter::Listener,
                   public juce::AsyncUpdater
{
public:
    ModeToggle (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, juce::Colour accent);
    ~ModeToggle() override;

    /** Called with true for Simple, false for Pro; never at construction. */
    std::function<void (bool)> onModeChanged;

    /** Simple when the parameter is on, and when there is no parameter. */
    bool isSimple() const;
    /** Writes the mode to the parameter as one gesture (or, without one, switches locally). */
    void setSimple (bool shouldBeSimple);
    void refreshButtons();

    juce::TextButton& getSimpleButton() noexcept { return simpleButton; }
    juce::TextButton& getProButton() noexcept    { return proButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void handleAsyncUpdate() override;

private:
    juce::AudioProcessorValueTreeState* state;
    juce::String parameterId;
    juce::Colour accent;
    juce::TextButton simpleButton { "SIMPLE" };
    juce::TextButton proButton { "PRO" };
    juce::RangedAudioParameter* param = nullptr;
    bool simple = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeToggle)
};

} // namespace nui
