#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "FrameTimer.h"
#include "LevelBallistics.h"

namespace nui
{

/** Narrow vertical bar meter for an editor's input or output: polls a linear amplitude source
    every 33 ms on the message thread, shows the level in dBFS above the bar (-60..0 dB, linear in
    dB), a peak-hold marker, a clip lamp and a caption under the bar. The owner gives it its
    bounds; it has no layout of its own. */
class LevelMeter : public juce::Component,
                   public FrameTimer
{
public:
    static constexpr int pollIntervalMs = 33;

    LevelMeter (juce::Colour accent, juce::String label);
    ~LevelMeter() override;

    /** The value to poll, called on the message thread; it must only read an atomic that the audio
        thread writes. Nothing is polled while it is empty. */
    void setSource (std::function<float()> newSource);

    /** One poll step; the timer calls it, tests may call it by hand. */
    void timerCallback() override;

    void paint (juce::Graphics&) override;

    const LevelBallistics& getBallistics() const noexcept { return ballistics; }
    juce::Colour getAccent() const noexcept { return accent; }
    const juce::String& getLabel() const noexcept { return label; }

    /** The readout text: "--" at or below -59.5 dB, else the level with one decimal. */
    static juce::String readoutText (float shownValueDb);

private:
    std::function<float()> source;
    juce::Colour accent;
    juce::String label;
    LevelBallistics ballistics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};

} // namespace nui
