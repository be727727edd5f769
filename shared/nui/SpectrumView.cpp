/*
 * Draws a live spectrum beside a column of decibel markers, each with a bar, a number and a short
 * history line. The timer pulls samples through the reader into the analyser, advances the markers
 * and stops asking for repaints once the picture holds still. paint eases the markers once more,
 * then lays out title, markers, grid and curve in that order, because each takes its space from
 * what the previous one left. Timer and paint share the markers and the analyser without a lock,
 * so sources and markers must be changed on the message thread too.
 */
#include "SpectrumView.h"

#include "EaseTowards.h"

#include "NeonLookAndFeel.h"

#include <cmath>

namespace nui
{

namespace
{
    const juce::Colour markerName { 0xff5b5b74 };
    const juce::Colour placeholderText { 0xff5b5b74 };

    // Depth at which a marker's bar is full and its history line touches the bottom of its row;
    // the two share this scale.
    constexpr float markerScaleDb = 12.0f;

    float markerFraction (float valueDb) noexcept
    {
        // 0 dB and above give 0, -6 dB gives 0.5, and -12 dB or deeper gives 1.
        return juce::jlimit (0.0f, 1.0f, -valueDb / markerScaleDb);
    }

    // A deeper reading is taken at once; a recovery eases in.
    // Returns the reading as the source gave it.
    float followMarker (SpectrumView::Marker& m, float easing)
    {
        const float r = m.source ? m.source() : 0.0f;
        // A NaN or infinite reading leaves the marker's value alone. Returned as it is, it does
        // not equal that value, so the timer does not count the marker as steady.
        if (! std::isfinite (r))
            return r;
        if (r < m.value)
            m.value = r;
        else
            m.value = easeTowards (m.value, r, easing);
        return r;
    }

    // Maps 20 Hz to the left edge and top to the right edge, logarithmically: with top at 20000,
    // 200 Hz lies a third of the way across. top must be above 20, or the divisor is zero or
    // negative.
    float logX (double f, double top, float left, float width)
    {
        return left + width * (float) (std::log (f / 20.0) / std::log (top / 20.0));
    }
} // namespace

SpectrumView::SpectrumView (juce::Colour accentColour)
    : accent (accentColour)
{
    setInterceptsMouseClicks (false, false);
    startTimer (refreshIntervalMs);
}

SpectrumView::~SpectrumView()
{
    stopTimer();
}

void SpectrumView::setSources (std::function<void (float*, int)> reader, std::function<double()> sampleRate)
{
    // Either function may be empty: without a reader the analyser is not advanced, and without a
    // rate source 48000 is assumed.
    sampleReader = std::move (reader);
    sampleRateSource = std::move (sampleRate);
}

void SpectrumView::addMarker (juce::String name, std::function<float()> source)
{
    Marker m;
    m.name = std::move (name);
    m.source = std::move (source);
    markers.push_back (std::move (m));
}

float SpectrumView::markerColumnWidth (float plotWidth, int numMarkers) noexcept
{
    if (numMarkers <= 0)
        return 0.0f;
    // Each marker asks for 34 px, plus 6 overall, but together they get at most 35% of the plot.
    // Three markers take 108 px of 400, but only 70 of 200.
    return juce::jmin (plotWidth, 0.35f * plotWidth, 34.0f * (float) numMarkers + 6.0f);
}

double SpectrumView::axisTopHz (double sampleRate) noexcept
{
    // 44100 gives 20000, while 32000 gives 16000, its highest representable frequency.
    return juce::jmin (0.5 * sampleRate, 20000.0);
}

double SpectrumView::currentSampleRate() const
{
    if (! sampleRateSource)
        return 48000.0;
    const double rate = sampleRateSource();
    // A rate of zero is raised to 8000, which keeps the axis top at 4000 or more and so the
    // logarithm in logX above zero.
    return std::isfinite (rate) ? juce::jmax (rate, 8000.0) : 48000.0;
}

juce::String SpectrumView::markerValueText (float valueDb)
{
    return juce::String (valueDb, 1) + "dB";
}

juce::Font SpectrumView::markerValueFont (const juce::String& text, float width)
{
    // 8.5 px, narrowed in half steps (not below 6.5) until the value and its unit fit the cell.
    juce::Font font (8.5f, juce::Font::bold);
    while (font.getHeight() > 6.5f && font.getStringWidthFloat (text) > width)
        font.setHeight (font.getHeight() - 0.5f);
    return font;
}

float SpectrumView::markerBarFraction (float valueDb) noexcept
{
    const float f = juce::jmin (-valueDb / markerScaleDb, 1.0f);
    // -3 dB fills a quarter of the bar. Positive values, and depths up to about 0.06 dB, draw no
    // bar at all.
    return f > 0.005f ? f : 0.0f;
}

void SpectrumView::timerCallback()
{
    bool moved = false;
    if (sampleReader)
    {
        // The reader has to fill the whole buffer, since the analyser transforms all fftSize
        // samples.
        sampleReader (analyser.sampleBuffer(), SpectrumAnalyser::fftSize);
        moved = analyser.analyse();
    }

    for (auto& m : markers)
    {
        const float before = m.value;
        // Taken before the new entry is stored, because the entry itself can lengthen the line
        // drawn.
        const int drawnBefore = drawnHistoryLength (m);
        const float target = followMarker (m, 0.15f);
        m.history[m.writeIndex] = m.value;
        // Once the ring has wrapped, the write index also marks the oldest entry, which is where
        // paintMarkers starts reading.
        m.writeIndex = (m.writeIndex + 1) % markerHistoryLength;
        if (m.writeIndex == 0)
            m.filled = true;

        // Steady once the value holds its source and every entry drawn shows that one value:
        // a flat line spans the history row the same way for any count from two on.
        m.steadyTicks = (m.value == before && m.value == target) ? m.steadyTicks + 1 : 0;
        // The marker is still when its steady ticks cover every entry drawn, so no older value is
        // left in the line. At least two entries must have been there before, because the line
        // first appears with the second. The marker was already advanced above, so the short
        // circuit skips only this test.
        moved = moved || ! (m.steadyTicks >= drawnHistoryLength (m) && drawnBefore >= 2);
    }

    // A picture that would not change is not painted again: an idle editor stops costing.
    if (moved || ! hasPaintedSteadyPicture)
        repaint();
    // The first steady tick after a move still repaints, and later ones do not. If that paint
    // eases a marker further, it resets the marker's count and the next tick repaints again.
    hasPaintedSteadyPicture = ! moved;
}

int SpectrumView::drawnHistoryLength (const Marker& m) noexcept
{
    // Until the ring first wraps, the write index equals the number of entries stored.
    return m.filled ? markerHistoryLength : (int) m.writeIndex;
}

void SpectrumView::paint (juce::Graphics& g)
{
    for (auto& m : markers)
    {
        // What the timer counted as steady no longer holds once the painted value moved.
        const float before = m.value;
        // Each paint moves the value closer to its source, on top of the timer's step, so repaints
        // triggered from elsewhere advance it too. Only the timer writes to the history.
        followMarker (m, 0.35f);
        if (m.value != before)
            m.steadyTicks = 0;
    }

    const float w = (float) getWidth();
    const float h = (float) getHeight();

    g.fillAll (palette::ink.withAlpha ((juce::uint8) 140));

    // Margins are 8 px at the sides and 6 px at top and bottom; the clamps keep a tiny component
    // from producing negative sizes.
    float W = juce::jmax (w - 16.0f, 0.0f);
    float H = juce::jmax (h - 12.0f, 0.0f);
    float top = 6.0f;

    const auto title = getName();
    if (title.isNotEmpty())
    {
        const float titleHeight = juce::jmin (H, 11.0f);
        g.setColour (accent.brighter (0.15f));
        g.setFont (juce::Font (8.5f, juce::Font::bold));
        g.drawText (title, juce::Rectangle<float> (8.0f, 6.0f, W, titleHeight), juce::Justification::centredLeft, true);
        H -= titleHeight;
        top += titleHeight;
    }

    if (! markers.empty())
    {
        const float column = markerColumnWidth (W, (int) markers.size());
        paintMarkers (g, { 8.0f + W - column, top, column, H });
        // Leaves a 6 px gap, or whatever is left if that is less, so the width stays at zero or
        // above. Of 400 px with three markers, 286 remain for the curve.
        W = W - column - juce::jmin (W - column, 6.0f);
    }

    const double rate = currentSampleRate();
    const double axisTop = axisTopHz (rate);
    const float bottom = top + H;

    if (axisTop > 100.0)
    {
        g.setColour (palette::switchOff.withAlpha ((juce::uint8) 89));
        // A decade at or above the axis top is left out: at a rate of 16000 the axis ends at 8000
        // and the 10 kHz line is missing. The cast to int puts each line on a whole pixel.
        for (double f : { 100.0, 1000.0, 10000.0 })
            if (f < axisTop)
                g.fillRect (juce::Rectangle<float> ((float) (int) logX (f, axisTop, 8.0f, W), top, 1.0f, H));
    }

    const auto& spectrumDb = analyser.getSpectrumDb();
    juce::Path curve;
    bool hasPoints = false;
    // Bin 0 is skipped because 0 Hz has no place on a logarithmic axis. At 48000 the bins are
    // about 23.4 Hz apart, so bin 1 is already inside the range.
    for (int k = 1; k < SpectrumAnalyser::numBins; ++k)
    {
        const double f = k * rate / SpectrumAnalyser::fftSize;
        if (f < 20.0 || f > axisTop)
            continue;
        const float x = logX (f, axisTop, 8.0f, W);
        constexpr float range = -SpectrumAnalyser::displayFloorDb;
        // 0 dB and above sit at the top, -36 dB halfway down, and the display floor or lower at
        // the bottom.
        const float y = bottom - H * juce::jlimit (0.0f, 1.0f, (spectrumDb[(size_t) k] + range) / range);
        if (hasPoints)
            curve.lineTo (x, y);
        else
            curve.startNewSubPath (x, y);
        hasPoints = true;
    }

    const float activity = analyser.getActivity();
    // This must stay the same threshold that analyse uses to report movement; otherwise the curve
    // could appear or vanish without a repaint.
    if (hasPoints && activity > SpectrumAnalyser::hiddenCurveActivity)
    {
        // The fill works on a copy closed along the bottom edge, so the stroke below follows the
        // open curve and draws no baseline.
        juce::Path area (curve);
        area.lineTo (8.0f + W, bottom);
        area.lineTo (8.0f, bottom);
        area.closeSubPath();
        g.setColour (accent.withAlpha (activity * 0.1f));
        g.fillPath (area);
        g.setColour (accent.withAlpha (activity * 0.85f));
        g.strokePath (curve, juce::PathStrokeType (1.4f));
    }
    else
    {
        g.setColour (placeholderText.withAlpha ((juce::uint8) 178));
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        g.drawText ("PLAY AUDIO", juce::Rectangle<float> (8.0f, top, W, H), juce::Justification::centred, false);
    }
}

void SpectrumView::paintMarkers (juce::Graphics& g, juce::Rectangle<float> column)
{
    constexpr float nameRow = 10.0f, valueRow = 11.0f, historyRow = 10.0f, gap = 2.0f;

    const float cell = column.getWidth() / (float) markers.size();
    // The track takes what the fixed rows and the gap leave: 67 px of a 100 px column, and none at
    // 33 px or less.
    const float trackHeight = juce::jmax (column.getHeight() - nameRow - valueRow - historyRow - gap, 0.0f);

    for (size_t i = 0; i < markers.size(); ++i)
    {
        const auto& m = markers[i];
        const float cellX = column.getX() + cell * (float) i;
        const float u = juce::jmax (cell - 4.0f, 0.0f);
        const float innerX = cellX + 2.0f;
        float y = column.getY();

        g.setColour (markerName);
        g.setFont (juce::Font (7.5f, juce::Font::bold));
        g.drawText (m.name, juce::Rectangle<float> (innerX, y, u, nameRow), juce::Justification::centred, true);
        y += nameRow + gap;

        const float trackWidth = 0.24f * u;
        const juce::Rectangle<float> track (cellX + (cell - trackWidth) * 0.5f, y, trackWidth, trackHeight);
        g.setColour (palette::dark);
        g.fillRect (track);

        const float fraction = markerBarFraction (m.value);
        if (fraction > 0.0f)
        {
            // The bar hangs from the top of the track and changes colour beyond three quarters,
            // which is deeper than -9 dB.
            g.setColour (fraction > 0.75f ? palette::alert : accent);
            g.fillRect (track.withHeight (trackHeight * fraction));
        }
        y += trackHeight;

        g.setColour (palette::muted);
        const auto valueText = markerValueText (m.value);
        // The font is worked out once per cell width, for the widest reading a marker shows.
        if (! juce::approximatelyEqual (markerFontWidth, u))
        {
            markerFont = markerValueFont (markerValueText (-88.8f), u);
            markerFontWidth = u;
        }
        g.setFont (markerFont);
        g.drawText (valueText, juce::Rectangle<float> (innerX, y, u, valueRow), juce::Justification::centred, false);
        y += valueRow;

        const juce::Rectangle<float> history (innerX, y, u, historyRow);
        g.setColour (palette::dark.withAlpha ((juce::uint8) 128));
        g.fillRect (history);

        const int count = drawnHistoryLength (m);
        if (count > 1)
        {
            // Reading starts at the oldest entry so that time runs from left to right; the modulo
            // below carries it past the end of the ring.
            const int first = m.filled ? m.writeIndex : 0;
            juce::Path line;
            for (int j = 0; j < count; ++j)
            {
                const float v = m.history[(first + j) % markerHistoryLength];
                // Dividing by count - 1 puts the first point on the left edge and the last on the
                // right; the check for more than one entry keeps the divisor above zero.
                const float x = history.getX() + history.getWidth() * (float) j / (float) (count - 1);
                const float hy = history.getY() + history.getHeight() * markerFraction (v);
                if (j == 0)
                    line.startNewSubPath (x, hy);
                else
                    line.lineTo (x, hy);
            }
            g.setColour (accent.withAlpha ((juce::uint8) 217));
            g.strokePath (line, juce::PathStrokeType (1.1f));
        }
    }
}

} // namespace nui
