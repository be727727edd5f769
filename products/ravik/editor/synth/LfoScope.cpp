/*
 * Shows an LFO's waveform as a static trace with a moving dot for its present output. The timer
 * compares the shape parameter and the output with the last recorded pair and requests a repaint
 * when either has moved enough. In paint the trace comes from shapeValue and the dot's height from
 * dotY, which uses the same centre and scale as the trace. The output is read through
 * outputSource, so the dot can be driven without the engine.
 */
#include "LfoScope.h"

#include "ParameterGesture.h"
#include "ParameterIds.h"

#include <cmath>

LfoScope::LfoScope (RavikProcessor& processorToUse, int lfoNumber, juce::Colour scopeColour)
    : processor (processorToUse), lfo (juce::jlimit (1, ravik::numLfos, lfoNumber)), colour (scopeColour)
{
    setInterceptsMouseClicks (false, false);
    // The scope counts LFOs from 1, while lfoValue is asked with an index from 0.
    outputSource = [this] { return processor.engine.lfoValue (lfo - 1); };
    startTimer (timerIntervalMs);
}

LfoScope::~LfoScope()
{
    stopTimer();
}

float LfoScope::currentOutput() const noexcept
{
    // An empty source reads as 0, which rests the dot on the centre line.
    return outputSource != nullptr ? outputSource() : 0.0f;
}

void LfoScope::timerCallback()
{
    if (! isShowing())
        return;

    const float shape = ravik_editor::rawParameterValue (processor.apvts, ravik::lfoShapeId (lfo));
    const float output = currentOutput();
    // The recorded output changes only along with a repaint, so slow drift adds up: steps of 0.005
    // pass the 0.02 threshold after about five ticks.
    if (std::abs (shape - lastShape) > 0.001f || std::abs (output - lastValue) > 0.02f)
    {
        lastShape = shape;
        lastValue = output;
        repaint();
    }
}

float LfoScope::shapeValue (int shape, float u) noexcept
{
    // Doubling u gives two cycles; p is the phase within the current one.
    const float v = 2.0f * u;
    const float p = v - std::floor (v);
    switch (shape)
    {
        case 0: return std::sin (juce::MathConstants<float>::twoPi * p);
        // Rises from -1 at p = 0 to +1 at p = 0.5, then falls back.
        case 1: return 1.0f - 4.0f * std::abs (p - 0.5f);
        case 2: return 2.0f * p - 1.0f;
        case 3: return p < 0.5f ? 1.0f : -1.0f;
        default:
        {
            // A fixed linear-congruential scramble of the step number.
            const int k = (int) (8.0f * v);
            // Taken from v rather than p, k runs on through the second cycle, so its eight steps
            // get numbers of their own. Unsigned arithmetic makes any overflow wrap.
            const auto h = (std::int64_t) (std::int32_t) ((std::uint32_t) k * 7919u + 17u);
            const std::uint64_t r = (std::uint64_t) h * 25214903917ull + 11ull;
            const auto q = (std::uint32_t) (r >> 16);
            const double unit = juce::jmin ((double) q * (1.0 / 4294967296.0), 0.9999999);
            return (float) (2.0 * unit - 1.0);
        }
    }
}

float LfoScope::dotY (float output, float h) noexcept
{
    const float H = juce::jmax (juce::jmax (h - 2.0f, 0.0f) - 8.0f, 0.0f);
    const float c = H * 0.5f + 5.0f;
    // At h = 42, H is 32 and c is 21, so an output of +1 lands at 7.56 and -1 at 34.44.
    return c - H * juce::jlimit (-1.0f, 1.0f, output) * 0.42f;
}

void LfoScope::paint (juce::Graphics& g)
{
    const float W0 = juce::jmax ((float) getWidth() - 2.0f, 0.0f), H0 = juce::jmax ((float) getHeight() - 2.0f, 0.0f);
    g.setColour (juce::Colour (0xFF0A0A10).withAlpha ((juce::uint8) 224));
    g.fillRoundedRectangle (1.0f, 1.0f, W0, H0, 6.0f);
    g.setColour (colour.withAlpha ((juce::uint8) 56));
    g.drawRoundedRectangle (1.5f, 1.5f, juce::jmax (W0 - 1.0f, 0.0f), juce::jmax (H0 - 1.0f, 0.0f), 6.0f, 1.0f);

    const int shape = (int) ravik_editor::rawParameterValue (processor.apvts, ravik::lfoShapeId (lfo));
    const float W = juce::jmax (W0 - 10.0f, 0.0f), H = juce::jmax (H0 - 8.0f, 0.0f);
    const float c = H * 0.5f + 5.0f;

    juce::Path trace;
    for (int i = 0; i < numPoints; ++i)
    {
        // 97 points make 96 intervals, so the last u is exactly 1.
        const float u = (float) i / 96.0f;
        const float x = W * u + 6.0f, y = c - H * shapeValue (shape, u) * 0.42f;
        if (i == 0)
            trace.startNewSubPath (x, y);
        else
            trace.lineTo (x, y);
    }
    g.setColour (colour.withAlpha ((juce::uint8) 217));
    g.strokePath (trace, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    const float y = dotY (currentOutput(), (float) getHeight());
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 140));
    g.fillEllipse (W + 1.0f, y - 2.0f, 4.0f, 4.0f);
}
