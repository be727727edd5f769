/*
 * Draws one scrolling graph per trace from a ring of displayed values. The timer reads each
 * source, eases the value and appends it to the ring; paint eases the value once more and
 * overwrites the newest entry, so painting changes the traces too. Both share steadyTicks, which
 * lets the timer stop repainting once the rows have become flat lines.
 */
#include "GainReductionTraceView.h"

#include "EaseTowards.h"

#include "NeonLookAndFeel.h"

#include <cmath>

namespace nui
{

namespace
{
    const juce::Colour dimText { 0xff5b5b74 };

    // A deeper reading (further from 0 in the trace's direction) is taken at once. Returns the
    // reading as the source gave it.
    float follow (GrTraceView::Trace& t, float easing)
    {
        // A trace without a source reads as 0 dB.
        const float reading = t.source ? t.source() : 0.0f;
        float r = reading;
        // NaN or infinity would stick in the eased value, so the displayed value stands in for it
        // and holds still.
        if (! std::isfinite (r))
            r = t.value;
        const bool deeper = t.inverted ? r > t.value : r < t.value;
        if (deeper)
            t.value = r;
        else
            t.value = easeTowards (t.value, r, easing);
        // The raw reading lets timerCallback tell a value that has arrived at its source from one
        // that merely stood still.
        return reading;
    }
} // namespace

GrTraceView::GrTraceView (juce::Colour colour)
    : defaultColour (colour)
{
    setInterceptsMouseClicks (false, false);
    startTimer (refreshIntervalMs);
}

GrTraceView::~GrTraceView()
{
    // Leaves the shared clock while the traces still exist; the base destructor would do it only
    // after they are gone.
    stopTimer();
}

void GrTraceView::addTrace (juce::String name, std::function<float()> source, juce::Colour colour)
{
    Trace t;
    t.name = std::move (name);
    t.source = std::move (source);
    t.colour = colour.getAlpha() == 0 ? defaultColour : colour;
    traces.push_back (std::move (t));
}

void GrTraceView::timerCallback()
{
    bool moved = false;
    for (auto& t : traces)
    {
        const float before = t.value;
        // Taken before the write below, as it stands for the entries the previous step left to
        // draw.
        const int drawnBefore = (int) orderedHistoryLength (t);
        const float reading = follow (t, 0.18f);
        t.history[t.writeIndex] = t.value;
        t.writeIndex = (t.writeIndex + 1) % historyLength;
        if (t.writeIndex == 0)
            t.filled = true;

        // A value that holds its source writes a run of equal entries. Once the run covers every
        // entry drawn, the row is a flat line across the whole graph, and it stays the same line
        // however many entries it has (from two on).
        t.steadyTicks = (t.value == before && t.value == reading) ? t.steadyTicks + 1 : 0;
        // On a new trace resting at 0, steps one and two count as moved because fewer than two
        // entries were drawn before them; step three does not. A wrapped ring needs 96 steady
        // steps.
        moved = moved || ! (t.steadyTicks >= (int) orderedHistoryLength (t) && drawnBefore >= 2);
    }

    // The first steady step still repaints, so the final flat line reaches the screen; later
    // steady steps skip it.
    if (moved || ! hasPaintedSteadyPicture)
        repaint();
    hasPaintedSteadyPicture = ! moved;
}

juce::String GrTraceView::valueText (const Trace& t)
{
    // Up to 0.05 the text rounds to zero, which takes no plus sign.
    const juce::String sign = (t.inverted && t.value > 0.05f) ? "+" : "";
    return sign + juce::String (t.value, 1) + "dB";
}

float GrTraceView::depthFraction (const Trace& t, float value) noexcept
{
    // A cut of -6 gives 0.5 and a boost of 3 on an inverted trace 0.25; a value of the wrong sign
    // gives 0.
    return juce::jlimit (0.0f, 1.0f, (t.inverted ? value : -value) / 12.0f);
}

size_t GrTraceView::orderedHistoryLength (const Trace& t) noexcept
{
    return (size_t) (t.filled ? historyLength : juce::jmax (1, (int) t.writeIndex));
}

std::vector<float> GrTraceView::orderedHistory (const Trace& t)
{
    const int count = (int) orderedHistoryLength (t);
    // In a wrapped ring the next slot to be overwritten is the oldest: with writeIndex 10 the
    // order runs 10 to 95, then 0 to 9.
    const int first = t.filled ? (int) t.writeIndex : 0;
    std::vector<float> values ((size_t) count);
    for (int j = 0; j < count; ++j)
        values[(size_t) j] = t.history[(first + j) % historyLength];
    return values;
}

void GrTraceView::paint (juce::Graphics& g)
{
    // The newest entry follows the source more closely between timer steps.
    for (auto& t : traces)
    {
        const float before = t.value;
        follow (t, 0.35f);
        // Adding historyLength - 1 steps back one slot without going negative: writeIndex 0 gives
        // 95. Before the first timer step there is no entry to replace.
        if (t.filled || t.writeIndex > 0)
            t.history[(t.writeIndex + historyLength - 1) % historyLength] = t.value;
        // What the timer counted as steady no longer holds once the painted value moved.
        if (t.value != before)
            t.steadyTicks = 0;
    }

    const float w = (float) getWidth();
    const float h = (float) getHeight();

    g.fillAll (palette::ink.withAlpha ((juce::uint8) 140));

    const float inner = juce::jmax (h - 10.0f, 0.0f);
    const float t = juce::jmin (inner, 12.0f);
    const float W = juce::jmax (w - 16.0f, 0.0f);
    const float H = inner - t;

    const juce::Font font (8.5f, juce::Font::bold);
    g.setColour (dimText);
    g.setFont (font);
    g.drawText (title, juce::Rectangle<float> (8.0f, 5.0f, W, t), juce::Justification::centredLeft, true);

    const juce::Rectangle<float> area (8.0f, t + 5.0f, W, H);
    if (traces.empty())
    {
        // Returning here also keeps the row height below from dividing by zero.
        g.drawText ("NO GR", area, juce::Justification::centred, false);
        return;
    }

    const float rowHeight = H / (float) traces.size();
    // Name, value and graph take their widths in that order, so none turns negative: a W of 60
    // gives 42, 18 and 0.
    const float nameWidth = juce::jmin (W, 42.0f);
    const float valueWidth = juce::jmin (W - nameWidth, 36.0f);
    const float graphX = 8.0f + nameWidth;
    const float graphWidth = W - nameWidth - valueWidth;
    const juce::Font rowFont (8.0f, juce::Font::bold);

    float rowTop = area.getY();
    for (const auto& tr : traces)
    {
        const float thisRow = juce::jmin (rowHeight, area.getBottom() - rowTop);
        const float y0 = rowTop + 1.0f;
        const float c = juce::jmax (thisRow - 2.0f, 0.0f);

        g.setColour (palette::muted);
        g.setFont (rowFont);
        g.drawText (tr.name, juce::Rectangle<float> (8.0f, y0, nameWidth, c), juce::Justification::centredLeft, true);
        g.drawText (valueText (tr), juce::Rectangle<float> (graphX + graphWidth, y0, valueWidth, c),
                    juce::Justification::centredRight, true);

        const juce::Rectangle<float> graph (graphX, y0, graphWidth, c);
        g.setColour (palette::dark.withAlpha ((juce::uint8) 140));
        g.fillRect (graph);

        const auto values = orderedHistory (tr);
        const int count = (int) values.size();
        const float zeroY = tr.inverted ? y0 + c : y0;
        juce::Path line;
        for (int j = 0; j < count; ++j)
        {
            // The entries span the whole width, newest at the right, so a young trace is
            // stretched. A single entry sits at the left edge, avoiding a division by zero.
            const float x = graph.getX() + (count > 1 ? graphWidth * (float) j / (float) (count - 1) : 0.0f);
            const float d = c * depthFraction (tr, values[(size_t) j]);
            const float y = tr.inverted ? y0 + c - d : y0 + d;
            if (j == 0)
                line.startNewSubPath (x, y);
            else
                line.lineTo (x, y);
        }

        // A copy is closed along the zero line, so the stroke below follows the trace alone and
        // not the fill's outline.
        juce::Path filled (line);
        const float lastX = count > 1 ? graph.getRight() : graph.getX();
        filled.lineTo (lastX, zeroY);
        filled.lineTo (graph.getX(), zeroY);
        filled.closeSubPath();
        g.setColour (tr.colour.withAlpha ((juce::uint8) 46));
        g.fillPath (filled);
        g.setColour (tr.colour.withAlpha ((juce::uint8) 230));
        g.strokePath (line, juce::PathStrokeType (1.3f));

        rowTop += thisRow;
    }
}

} // namespace nui
