#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "FrameTimer.h"

#include <functional>
#include <vector>

namespace nui
{

/** Scrolling gain-reduction traces, one row per dynamics stage, each with its name and current
    value in dB on a 12 dB scale. A cut hangs from the top of its row; an inverted trace shows a
    boost rising from the bottom. Deeper readings are taken at once and recoveries eased, on a
    33 ms message-thread timer; the view ignores the mouse. */
class GrTraceView : public juce::Component,
                    public FrameTimer
{
public:
    static constexpr int refreshIntervalMs = 33;
    static constexpr int historyLength = 96;

    struct Trace
    {
        juce::String name;
        std::function<float()> source;  // current value in dB
        juce::Colour colour;
        float value = 0.0f;             // the displayed value
        float history[historyLength] {};
        juce::int32 writeIndex = 0;
        bool filled = false;            // the ring has wrapped at least once
        bool inverted = false;          // shows a boost (0 or positive)
        juce::int32 steadyTicks = 0;    // steps in a row at an unchanged value that its source holds
    };

    /** defaultColour colours traces added without a colour: the editor's accent. */
    explicit GrTraceView (juce::Colour defaultColour);
    ~GrTraceView() override;

    juce::Colour defaultColour;
    juce::String title { "GR SHAPE" };
    std::vector<Trace> traces;

    /** Appends a trace; a fully transparent colour means defaultColour. Set `inverted` on
        traces.back() for a boost trace. */
    void addTrace (juce::String name, std::function<float()> source,
                   juce::Colour colour = juce::Colours::transparentBlack);

    /** One step of every trace; the timer calls it, tests may call it by hand. */
    void timerCallback() override;

    void paint (juce::Graphics&) override;

    /** The value text, for example "-3.2dB" or "+1.5dB". */
    static juce::String valueText (const Trace&);

    /** Depth of a value on the 12 dB scale, 0..1 (a boost for inverted traces). */
    static float depthFraction (const Trace&, float value) noexcept;

    /** The history oldest first: all entries once the ring has wrapped, else those written so far
        (at least one). */
    static std::vector<float> orderedHistory (const Trace&);
    /** How many entries orderedHistory gives. */
    static size_t orderedHistoryLength (const Trace&) noexcept;

private:
    bool hasPaintedSteadyPicture = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrTraceView)
};

} // namespace nui
