/*
 * Shows how far the sung pitch lies from the corrector's target. Each timer tick passes the
 * corrector's current readings to update, which gates them on confidence, smooths the deviation
 * and requests a repaint. Painting reads only that stored state and takes its rectangles from
 * layoutFor, so feeding update by hand draws the same as a live tick.
 */
#include "TunerReadout.h"

#include "HalvioTuneLiteProcessor.h"
#include "NoteNames.h"

#include <cmath>

namespace
{
    const juce::Colour dimColour { 0xff5b5b74 };
    const juce::Colour alertColour { 0xffff2e9a };
    const juce::Colour mutedColour { 0xff8a8aa6 };

    // Divides each channel's distance from white by factor and keeps alpha: at 1.2 a channel of
    // 100 becomes 255 - 155 / 1.2, rounded to 126. A factor of at least 1 keeps the results within
    // a byte.
    juce::Colour towardWhite (juce::Colour c, float factor)
    {
        const auto channel = [factor] (juce::uint8 v) { return (juce::uint8) juce::roundToInt (255.0f - (255.0f - (float) v) / factor); };
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
    }
}

TunerReadout::TunerReadout (HalvioTuneLiteProcessor* p, juce::Colour accentColour)
    : processor (p), accent (accentColour)
{
    setInterceptsMouseClicks (false, false);
    startTimer (timerIntervalMs);
}

TunerReadout::~TunerReadout()
{
    stopTimer();
}

// Width is handed out in order: the note takes up to 52, the cents up to 34 of the rest, and the
// bar what remains. For 160 by 30 the bar spans x 64 to 114 and the cents start at 118. The clamps
// stop small strips from yielding negative sizes.
TunerReadout::Layout TunerReadout::layoutFor (float w, float h)
{
    const float inner = juce::jmax (w - 16.0f, 0.0f);
    const float n = juce::jmin (inner, 52.0f);
    const float rest = inner - n;
    const float th = juce::jmax (h - 6.0f, 0.0f);
    const float centsWidth = juce::jmin (rest, 34.0f);

    Layout layout;
    layout.noteText = { 8.0f, 3.0f, n, th };
    layout.bar = { n + 12.0f, 3.0f + 0.32f * th, juce::jmax (rest - centsWidth - 8.0f, 0.0f), juce::jmax (0.36f * th, 0.0f) };
    layout.centsText = { w - 8.0f - centsWidth, 3.0f, centsWidth, th };
    return layout;
}

float TunerReadout::needleX (juce::Rectangle<float> bar, float centsValue) noexcept
{
    // A deviation of 60 cents reaches the bar's edge, sharp to the right; on a bar from 64 to 114,
    // 30 cents gives 101.5.
    return centsValue / 60.0f * bar.getWidth() * 0.5f + bar.getCentreX();
}

juce::String TunerReadout::centsText (float centsValue)
{
    return juce::String ((int) std::nearbyint (centsValue)) + "c";
}

juce::String TunerReadout::noteText() const
{
    return shown ? htune::noteName ((int) std::nearbyint (targetNote)) : juce::String ("--");
}

void TunerReadout::update (bool voiced, float confidence, float detected, float target)
{
    if (voiced && confidence > confidenceThreshold)
    {
        shown = true;
        detectedNote = detected;
        targetNote = target;
        const float raw = juce::jlimit (-60.0f, 60.0f, (detectedNote - targetNote) * 100.0f);
        // Moves 35% of the way per tick: from 0 towards 40 it reads 14, then 23.1. As raw is
        // clamped, cents stays within 60 either way and the needle's centre stays on the bar.
        cents += (raw - cents) * 0.35f;
    }
    else
    {
        // The last note and cents are kept, so smoothing resumes from the old deviation when the
        // voice returns.
        shown = false;
    }

    repaint();
}

void TunerReadout::timerCallback()
{
    if (processor == nullptr)
        return;

    const auto& corrector = processor->getEngine().getCorrector();
    update (corrector.isVoiced(), corrector.getConfidence(), corrector.getDetectedNote(), corrector.getTargetNote());
}

void TunerReadout::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto layout = layoutFor (w, h);

    // The cast picks the 0 to 255 overload of withAlpha; the float one expects 0 to 1.
    g.setColour (juce::Colour (0xff0a0418).withAlpha ((juce::uint8) 178));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);

    g.setColour (shown ? towardWhite (accent, 1.2f) : dimColour);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText (noteText(), layout.noteText, juce::Justification::centred, false);

    const auto bar = layout.bar;
    g.setColour (juce::Colour (0xff0d0d14));
    g.fillRoundedRectangle (bar, 2.0f);

    g.setColour (dimColour);
    g.drawVerticalLine ((int) bar.getCentreX(), bar.getY() - 2.0f, bar.getBottom() + 2.0f);

    g.setFont (juce::Font (8.5f, juce::Font::bold));
    if (! shown)
    {
        // Idle, the strip says what it is; the cents take this place once a voice is heard.
        g.setColour (dimColour);
        g.drawText (idleCaption, layout.centsText, juce::Justification::centredRight, false);
        return;
    }

    const float x = needleX (bar, cents);
    g.setColour (std::abs (cents) < 8.0f ? accent : alertColour);
    g.fillRoundedRectangle (x - 1.5f, bar.getCentreY() - (bar.getHeight() + 4.0f) * 0.5f, 3.0f, bar.getHeight() + 4.0f, 1.5f);

    g.setColour (mutedColour);
    g.drawText (centsText (cents), layout.centsText, juce::Justification::centredRight, false);
}
