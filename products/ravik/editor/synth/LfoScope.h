#pragma once

#include "RavikProcessor.h"

/** Two cycles of one LFO's shape with a dot at the right end that follows the LFO's live output.
    Repaints only when the shape changes or the dot has moved visibly. Mouse clicks pass through. */
class LfoScope : public juce::Component,
                 public juce::Timer
{
public:
    static constexpr int timerIntervalMs = 66;
    static constexpr int numPoints = 97;

    LfoScope (RavikProcessor& processor, int lfoNumber, juce::Colour colour);
    ~LfoScope() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** The drawn value of a shape (0 SINE, 1 TRI, 2 SAW, 3 SQUARE, else S&H) at u in 0..1 over two
        cycles. The S&H steps come from a fixed hash, so the picture never changes. */
    static float shapeValue (int shape, float u) noexcept;

    /** The dot's centre height in a w x h scope for an LFO output (clamped to -1..+1). */
    static float dotY (float output, float h) noexcept;

    /** Replaces where the live output is read from (by default the engine's LFO n). */
    void setOutputSource (std::function<float()> source) { outputSource = std::move (source); }

    float getLastValue() const noexcept { return lastValue; }
    float getLastShape() const noexcept { return lastShape; }

private:
    float currentOutput() const noexcept;

    RavikProcessor& processor;
    int lfo = 1;
    juce::Colour colour;
    float lastValue = -2.0f;
    float lastShape = -1.0f;
    std::function<float()> outputSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoScope)
};
