#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "FrameTimer.h"

#include <array>
#include <functional>

namespace nui
{

/** A row of three readouts: loudness (aim -14 LUFS), true peak (ceiling -1 dBTP) and stereo
    correlation drawn as a bar from the centre. Each cell's colour says how near it is to its
    target. The values
    come from sources polled on a 66 ms timer, which must only read atomics the audio thread
    publishes. Click-through. Message thread only. */
class MeterReadout : public juce::Component,
                     public FrameTimer
{
public:
    static constexpr int timerIntervalMs = 66;
    /** At or below this a loudness or true peak means nothing has been measured yet. */
    static constexpr float noSignal = -99.0f;

    explicit MeterReadout (juce::Colour accent);
    ~MeterReadout() override;

    void setSources (std::function<float()>&& loudness, std::function<float()>&& truePeak,
                     std::function<float()>&& correlation);

    float getLoudness() const noexcept     { return loudness; }
    float getTruePeak() const noexcept     { return truePeak; }
    float getCorrelation() const noexcept  { return correlation; }

    /** The three cell rectangles (loudness, true peak, correlation) of a readout of this size. */
    static std::array<juce::Rectangle<float>, 3> cellsFor (int width, int height);

    static juce::String valueText (float decibels);
    static juce::Colour loudnessColour (float lufs, float aim);
    static juce::Colour truePeakColour (float dbtp, float aim);
    static juce::String loudnessAimText (float lufs, float aim);
    static juce::String truePeakAimText (float dbtp, float aim);

    void paint (juce::Graphics&) override;
    void timerCallback() override;

private:
    void paintTextCell (juce::Graphics&, juce::Rectangle<float> cell, const juce::String& caption,
                        const juce::String& value, juce::Colour valueColour, const juce::String& aim) const;
    void paintCorrelationCell (juce::Graphics&, juce::Rectangle<float> cell) const;

    juce::Colour accent;
    std::function<float()> loudnessSource, truePeakSource, correlationSource;
    float loudness = -100.0f;
    float truePeak = -100.0f;
    float correlation = 1.0f;
    float aimLoudness = -14.0f;
    float aimTruePeak = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterReadout)
};

} // namespace nui
