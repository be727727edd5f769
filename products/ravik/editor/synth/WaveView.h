#pragma once

#include "RavikProcessor.h"

/** One oscillator's current cycle as the voice would play it: the blended frames at POSITION,
    with the phase warp applied, plus the table name, frame number and FM depth. It repaints only
    when something it draws has changed. Mouse clicks pass through. */
class WaveView : public juce::Component,
                 public juce::Timer
{
public:
    static constexpr int timerIntervalMs = 66;
    static constexpr int numPoints = 181;

    WaveView (RavikProcessor& processor, int oscillatorIndex, juce::Colour colour);
    ~WaveView() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** The slot selected by a raw Table value: truncated and clamped to 0..5. */
    static int slotForTableValue (float tableValue) noexcept;

    /** The caption drawn in the top-right corner ("NAME  e/F"); empty without a table. */
    juce::String captionText() const;
    /** The FM depth caption ("FM 40%"), empty unless the warp is FM B>A above 0.1 %. */
    juce::String fmCaptionText() const;

    float getLastSignature() const noexcept { return lastSignature; }
    int getRepaintCount() const noexcept { return repaintCount; }

private:
    struct State
    {
        float table = 0, pos = 0, warp = 0, warpAmount = 0, on = 0;
    };
    State readState() const;
    std::shared_ptr<ravik::Wavetable> tableFor (const State& s) const;

    RavikProcessor& processor;
    juce::String prefix;
    juce::Colour colour;
    float lastSignature = -1.0f;
    // The table object last seen: a new table repaints even when the float signature repeats.
    std::shared_ptr<ravik::Wavetable> lastTable;
    int repaintCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveView)
};
