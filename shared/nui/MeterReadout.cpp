/*
 * Polls three readings on a timer, keeps the last values in members and draws them as two text
 * cells and one bar cell. Data flows one way: timerCallback copies each source into its member and
 * asks for a repaint, and paint turns those members into text, colours and geometry without
 * calling a source itself. The static helpers depend only on their arguments, so layout, wording
 * and colour rules can be checked without a live component. Until a source delivers something, the
 * initial -100 readings sit below noSignal and show as dashes.
 */
#include "MeterReadout.h"

#include "NeonLookAndFeel.h"

#include <cmath>

namespace nui
{

MeterReadout::MeterReadout (juce::Colour accentColour)
    : accent (accentColour)
{
    setInterceptsMouseClicks (false, false);
    startTimer (timerIntervalMs);
}

MeterReadout::~MeterReadout()
{
    // Stopped while the sources and readings still exist, because a tick uses both.
    stopTimer();
}

void MeterReadout::setSources (std::function<float()>&& loudnessFn, std::function<float()>&& truePeakFn,
                               std::function<float()>&& correlationFn)
{
    loudnessSource = std::move (loudnessFn);
    truePeakSource = std::move (truePeakFn);
    correlationSource = std::move (correlationFn);
}

void MeterReadout::timerCallback()
{
    // Snapshot taken before polling, so the comparison below sees what the last paint request was
    // based on.
    const float before[] { loudness, truePeak, correlation };

    // An empty source leaves its reading at the previous value instead of resetting it.
    if (loudnessSource)
        loudness = loudnessSource();

    if (truePeakSource)
        truePeak = truePeakSource();

    if (correlationSource)
        correlation = correlationSource();

    // The readout repaints only when a reading moved (NaN counts as moved, so it is never stuck).
    if (! (loudness == before[0] && truePeak == before[1] && correlation == before[2]))
        repaint();
}

// Margins are 8 px left and right and 5 px above and below, and each third loses another 3 px per
// side. A 196 x 40 readout has 180 px inside, slots of 60, and cells 54 wide and 30 tall at x =
// 11, 71 and 131. The clamps stop tiny sizes from giving negative widths or heights.
std::array<juce::Rectangle<float>, 3> MeterReadout::cellsFor (int width, int height)
{
    const float innerWidth = (float) juce::jmax (0, width - 16);
    const float innerHeight = (float) juce::jmax (0, height - 10);
    const float slot = innerWidth / 3.0f;

    std::array<juce::Rectangle<float>, 3> cells;

    for (size_t i = 0; i < cells.size(); ++i)
        cells[i] = { 8.0f + slot * (float) i + 3.0f, 5.0f, juce::jmax (0.0f, slot - 6.0f), innerHeight };

    return cells;
}

juce::String MeterReadout::valueText (float decibels)
{
    return decibels <= noSignal ? juce::String ("--") : juce::String (decibels, 1);
}

juce::Colour MeterReadout::loudnessColour (float lufs, float aim)
{
    if (lufs <= noSignal)
        return palette::muted;

    // Distance counts in both directions, so too loud and too quiet look alike. With an aim of
    // -14, -14.8 is green, -16.5 is amber and -18 is plain text.
    const float distance = std::abs (lufs - aim);

    if (distance <= 1.0f)
        return palette::green;

    return distance <= 3.0f ? palette::amber : palette::text;
}

juce::Colour MeterReadout::truePeakColour (float dbtp, float aim)
{
    if (dbtp <= noSignal)
        return palette::muted;

    // The aim itself still passes, since only a higher value turns coral. With an aim of -1, -0.5
    // is coral, -1 is green, and -4 is already plain text.
    if (dbtp > aim)
        return palette::coral;

    return dbtp > aim - 3.0f ? palette::green : palette::text;
}

juce::String MeterReadout::loudnessAimText (float lufs, float aim)
{
    const juce::String text (juce::roundToInt (aim));
    // The word "aim" appears only while the value shows dashes; once a reading exists the bare
    // number stands under it.
    return lufs <= noSignal ? "aim " + text : text;
}

juce::String MeterReadout::truePeakAimText (float dbtp, float aim)
{
    const juce::String text (aim, 1);
    return dbtp <= noSignal ? "aim " + text : text;
}

void MeterReadout::paint (juce::Graphics& g)
{
    g.setColour (palette::ink.withAlpha ((juce::uint8) 178));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

    const auto cells = cellsFor (getWidth(), getHeight());

    paintTextCell (g, cells[0], "LUFS", valueText (loudness), loudnessColour (loudness, aimLoudness),
                   loudnessAimText (loudness, aimLoudness));
    paintTextCell (g, cells[1], "dBTP", valueText (truePeak), truePeakColour (truePeak, aimTruePeak),
                   truePeakAimText (truePeak, aimTruePeak));
    paintCorrelationCell (g, cells[2]);
}

void MeterReadout::paintTextCell (juce::Graphics& g, juce::Rectangle<float> cell, const juce::String& caption,
                                  const juce::String& value, juce::Colour valueColour, const juce::String& aim) const
{
    // The second share is taken from what the first leaves, so the order of the cuts matters: a 30
    // px cell gives 10.2 to the caption, about 6.7 to the aim and about 13.1 to the value.
    auto rest = cell;
    const auto captionRow = rest.removeFromTop (0.34f * cell.getHeight());
    const auto aimRow = rest.removeFromBottom (0.34f * rest.getHeight());

    g.setColour (palette::dim);
    g.setFont (juce::Font (8.5f, juce::Font::bold));
    g.drawText (caption, captionRow, juce::Justification::centredBottom, true);

    g.setFont (juce::Font (7.5f));
    g.drawText (aim, aimRow, juce::Justification::centredTop, true);

    g.setColour (valueColour);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (value, rest, juce::Justification::centred, true);
}

void MeterReadout::paintCorrelationCell (juce::Graphics& g, juce::Rectangle<float> cell) const
{
    auto rest = cell;
    const auto captionRow = rest.removeFromTop (0.42f * cell.getHeight());
    const auto bar = rest.removeFromTop (juce::jmin (5.0f, rest.getHeight())).reduced (2.0f, 0.0f);

    g.setColour (palette::dim);
    g.setFont (juce::Font (8.5f, juce::Font::bold));
    g.drawText ("CORR", captionRow, juce::Justification::centredBottom, true);

    g.setColour (palette::dark);
    g.fillRoundedRectangle (bar, 2.0f);

    const float half = bar.getWidth() * 0.5f;
    const float cx = bar.getX() + half;
    // Only the bar is clamped; the number below prints the reading as it came. On a 50 px bar,
    // -0.4 ends 10 px left of the centre.
    const float c = juce::jlimit (-1.0f, 1.0f, correlation);
    const float end = cx + c * half;
    const auto fill = juce::Rectangle<float>::leftTopRightBottom (juce::jmin (cx, end), bar.getY(),
                                                                  juce::jmax (cx, end), bar.getBottom());

    // A correlation of zero gives no width, so only the centre mark is drawn.
    if (! fill.isEmpty())
    {
        g.setColour (correlation < 0.0f ? palette::alert : accent);
        g.fillRoundedRectangle (fill, 2.0f);
    }

    g.setColour (palette::text.withAlpha ((juce::uint8) 102));
    // Dropping the fraction puts the 1 px mark on a whole pixel, which keeps it sharp.
    g.fillRect (juce::Rectangle<float> ((float) (int) cx, bar.getY(), 1.0f, bar.getHeight()));

    g.setColour (palette::text);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (juce::String (correlation, 2), rest, juce::Justification::centredTop, true);
}

} // namespace nui
