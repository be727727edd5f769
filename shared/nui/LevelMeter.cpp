/*
 * Polls an amplitude on a timer, feeds it to the ballistics and draws the result as a bar with a
 * readout. The timer step is the one place that advances the ballistics; painting only reads them,
 * so a repaint for another reason does not speed up the decay or the hold. Both are counted in
 * polls, so their length in time follows the timer's pace.
 */
#include "LevelMeter.h"

#include "NeonLookAndFeel.h"

namespace nui
{

namespace
{
    const juce::Colour clipRed { 0xffff5560 };
    const juce::Colour peakPink { 0xffff5aa3 };
    const juce::Colour wellColour { 0xff0b0b12 };

    constexpr float scaleMarksDb[] = { -6.0f, -12.0f, -24.0f };
} // namespace

LevelMeter::LevelMeter (juce::Colour accentColour, juce::String labelText)
    : accent (accentColour), label (std::move (labelText))
{
    startTimer (pollIntervalMs);
}

LevelMeter::~LevelMeter()
{
    stopTimer();
}

void LevelMeter::setSource (std::function<float()> newSource)
{
    source = std::move (newSource);
}

void LevelMeter::timerCallback()
{
    // With the source removed the last levels stay on screen; nothing decays them.
    if (! source)
        return;

    // Only a change of what is drawn is painted: bar, peak marker, clip lamp or printed value.
    const auto before = ballistics;
    ballistics.step (source());
    if (ballistics.barLevel != before.barLevel || ballistics.peakLevel != before.peakLevel
        || ballistics.clipLit() != before.clipLit() || ballistics.shownValue != before.shownValue)
        repaint();
}

juce::String LevelMeter::readoutText (float shownValueDb)
{
    // Covers both the -60 floor and the -100 start value, so silence shows no number.
    if (shownValueDb <= -59.5f)
        return "--";
    return juce::String (shownValueDb, 1);
}

void LevelMeter::paint (juce::Graphics& g)
{
    const float W = (float) getWidth();
    const float H = (float) getHeight();

    // The readout takes its height first, the caption what is left, the bar the rest. At a height
    // of 100 that is 14, 14 and 68, with the bar's bottom at 84; at 20 it is 14, 6 and 0.
    const float tb = juce::jmin (H, 14.0f);
    const float lb = juce::jmin (H - tb, 14.0f);
    const float bw = juce::jmax (W - 8.0f, 0.0f);
    const float bh = juce::jmax (H - tb - lb - 4.0f, 0.0f);
    const float yb = tb + 2.0f + bh;
    const juce::Rectangle<float> bar (4.0f, tb + 2.0f, bw, bh);

    const auto& b = ballistics;

    if (b.clipLit())
    {
        const juce::Point<float> centre (W - 5.0f, tb * 0.5f);
        g.setColour (clipRed.withAlpha ((juce::uint8) 89));
        g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (centre));
        g.setColour (clipRed.brighter (0.2f));
        g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (centre));
    }

    // The clip colour wins over the muted one, so the readout stays red while the lamp is lit even
    // if the level has already dropped to "--".
    juce::Colour readoutColour = b.clipLit()               ? clipRed.brighter (0.25f)
                               : b.shownValue <= -59.5f    ? palette::muted
                                                           : accent.brighter (0.2f);
    g.setColour (readoutColour);
    g.setFont (juce::Font (9.5f, juce::Font::bold));
    g.drawText (readoutText (b.shownValue), juce::Rectangle<float> (0.0f, 0.0f, W, tb),
                juce::Justification::centred, true);

    g.setColour (palette::muted);
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.drawText (label, juce::Rectangle<float> (0.0f, H - lb, W, lb), juce::Justification::centred, true);

    g.setColour (wellColour.darker (0.4f));
    g.fillRoundedRectangle (bar, 4.0f);
    g.setColour (palette::switchOff);
    g.drawRoundedRectangle (bar, 4.0f, 1.0f);

    g.setColour (palette::switchOff.withAlpha ((juce::uint8) 153));
    for (float dB : scaleMarksDb)
    {
        // Cut to a whole pixel to keep the line sharp: with a bar of 68 ending at 84, -24 dB lands
        // on 43.2 and is drawn at 43.
        const float y = (float) (int) (yb - bh * (dB + 60.0f) / 60.0f);
        g.fillRect (juce::Rectangle<float> (4.0f, y, bw, 1.0f));
    }

    // A falling bar only approaches zero, so the last sliver is left out.
    if (b.barLevel > 0.001f)
    {
        const float f = bh * b.barLevel;
        const juce::Rectangle<float> fill (4.0f, yb - f, bw, f);

        g.setColour (accent.withAlpha ((juce::uint8) 76));
        g.fillRoundedRectangle (fill.expanded (1.5f), 4.0f);

        g.setGradientFill (juce::ColourGradient (accent.darker (0.2f), 0.0f, fill.getBottom(),
                                                 accent.brighter (0.5f), 0.0f, fill.getY(), false));
        g.fillRoundedRectangle (fill, 4.0f);
    }

    if (b.peakLevel > 0.001f)
    {
        // 0.97 of the scale is -1.8 dB, so the marker turns pink before the clip lamp lights.
        g.setColour (b.peakLevel > 0.97f ? peakPink : accent.brighter (0.5f));
        g.fillRect (juce::Rectangle<float> (4.0f, yb - bh * b.peakLevel - 1.0f, bw, 2.0f));
    }
}

} // namespace nui
