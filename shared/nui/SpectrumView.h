#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

#include "FrameTimer.h"
#include "SpectrumAnalyser.h"

namespace nui
{

/** Small real-time spectrum of a product's output: a log-frequency curve (20 Hz up to 20 kHz or
    half the sample rate) on a -72..0 dB scale that fades out in silence and then reads
    "PLAY AUDIO", an optional title (the component's name) and an optional column of hanging
    gain-reduction markers with a short history. The analysis runs on its own 33 ms message-thread
    timer and pulls samples through the editor's reader; the view ignores the mouse. */
class SpectrumView : public juce::Component,
                     public FrameTimer
{
public:
    static constexpr int refreshIntervalMs = 33;
    static constexpr int markerHistoryLength = 48;

    struct Marker
    {
        juce::String name;
        std::function<float()> source;  // gain reduction in dB, 0 or negative
        float value = 0.0f;             // the displayed value
        float history[markerHistoryLength] {};
        juce::int32 writeIndex = 0;
        bool filled = false;            // the history has wrapped at least once
        juce::int32 steadyTicks = 0;    // ticks in a row at an unchanged value that its source holds
    };

    explicit SpectrumView (juce::Colour accent);
    ~SpectrumView() override;

    /** reader copies the latest count output samples into the array, taking care of reading the
        audio thread's ring safely; sampleRate tells the rate in use. */
    void setSources (std::function<void (float*, int)> reader, std::function<double()> sampleRate);

    void addMarker (juce::String name, std::function<float()> source);

    /** One analysis step; the timer calls it, tests may call it by hand. */
    void timerCallback() override;

    void paint (juce::Graphics&) override;

    const SpectrumAnalyser& getAnalyser() const noexcept { return analyser; }
    const std::vector<Marker>& getMarkers() const noexcept { return markers; }

    /** Width of the marker column taken from the right of a plot W pixels wide. */
    static float markerColumnWidth (float plotWidth, int numMarkers) noexcept;

    /** Top of the frequency axis: half the rate, at most 20 kHz. */
    static double axisTopHz (double sampleRate) noexcept;

    /** The sample rate the view draws with: the source's (at least 8 kHz), else 48 kHz. */
    double currentSampleRate() const;

    /** How many history entries a marker's history row draws (a line needs two). */
    static int drawnHistoryLength (const Marker&) noexcept;

    /** A marker's reading with its unit ("-3.2dB"), and the font it fits a cell of `width` at. */
    static juce::String markerValueText (float valueDb);
    static juce::Font markerValueFont (const juce::String& text, float width);
    /** Fraction of a marker track that a bar of this value fills; 0 below the drawing threshold. */
    static float markerBarFraction (float valueDb) noexcept;

private:
    mutable juce::Font markerFont { 8.5f, juce::Font::bold };
    mutable float markerFontWidth = -1.0f;
    void paintMarkers (juce::Graphics&, juce::Rectangle<float> column);

    juce::Colour accent;
    SpectrumAnalyser analyser;
    std::function<void (float*, int)> sampleReader;
    std::function<double()> sampleRateSource;
    std::vector<Marker> markers;
    bool hasPaintedSteadyPicture = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumView)
};

} // namespace nui
