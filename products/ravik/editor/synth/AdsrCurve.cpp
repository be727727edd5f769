/*
 * Draws an envelope contour from live parameter values and keeps it current by polling. A timer
 * tick folds the four values into one number and requests a repaint when that number moves; paint
 * then reads the parameters afresh and takes its outline from curvePath. No geometry is kept
 * between paints, so curvePath works for whatever size it is given. Both curvePath and paint ask
 * nameBandHeight for the room above the line, which keeps the text and the curve apart.
 */
#include "AdsrCurve.h"

#include "ParameterGesture.h"
#include "ParameterIds.h"

#include <cmath>

AdsrCurve::AdsrCurve (RavikProcessor& processorToUse, int envelopeNumber)
    : processor (processorToUse), envelope (envelopeNumber)
{
    setInterceptsMouseClicks (false, false);
    startTimer (timerIntervalMs);
}

AdsrCurve::~AdsrCurve()
{
    stopTimer();
}

void AdsrCurve::timerCallback()
{
    // A hidden view leaves lastSignature alone, so a change made meanwhile is noticed on the first
    // tick after it shows again.
    if (! isShowing())
        return;

    const auto& state = processor.apvts;
    // Unequal weights let an exchange of values register: attack 10 with decay 20 adds 17 + 18 =
    // 35, the reverse 34 + 9 = 43.
    const float signature = ravik_editor::rawParameterValue (state, ravik::envAttackId (envelope)) * 1.7f
                            + ravik_editor::rawParameterValue (state, ravik::envDecayId (envelope)) * 0.9f
                            + ravik_editor::rawParameterValue (state, ravik::envSustainId (envelope)) * 3.1f
                            + ravik_editor::rawParameterValue (state, ravik::envReleaseId (envelope)) * 0.4f;
    if (std::abs (signature - lastSignature) > 0.001f)
    {
        lastSignature = signature;
        repaint();
    }
}

juce::Path AdsrCurve::curvePath (float w, float h) const
{
    const auto& state = processor.apvts;
    const float W = juce::jmax (w - 2.0f, 0.0f), H0 = juce::jmax (h - 2.0f, 0.0f);
    // The floor of 1 under each root keeps total above zero for the divisions below.
    const float a = std::sqrt (juce::jmax (ravik_editor::rawParameterValue (state, ravik::envAttackId (envelope)), 1.0f));
    const float d = std::sqrt (juce::jmax (ravik_editor::rawParameterValue (state, ravik::envDecayId (envelope)), 1.0f));
    const float r = std::sqrt (juce::jmax (ravik_editor::rawParameterValue (state, ravik::envReleaseId (envelope)), 1.0f));
    const float sustain = ravik_editor::rawParameterValue (state, ravik::envSustainId (envelope));
    // Sustain has no duration, so it gets 0.28 of the other stages' sum, which is always 0.28 /
    // 1.28, about 22 % of the width. With times 100, 400 and 900 the roots are 10, 20 and 30, s is
    // 16.8 and total 76.8.
    const float s = (a + d + r) * 0.28f;
    const float total = a + d + s + r;

    // The envelope's name has a band of its own above the curve, so the line never crosses it.
    const float top = 6.0f + nameBandHeight (h);
    const float PW = juce::jmax (W - 10.0f, 0.0f), PH = juce::jmax (H0 - 10.0f - nameBandHeight (h), 0.0f);
    // The band cancels out here: at h = 40, top is 16, PH is 18 and bottom is 34, which is h - 6.
    const float bottom = PH + top;
    const float xA = 6.0f + a / total * PW;
    const float xD = xA + d / total * PW;
    const float xS = xD + s / total * PW;
    const float xE = PW + 6.0f;
    // Sustain is a percentage: 100 puts the plateau at top, 0 on the baseline.
    const float yS = bottom - PH * sustain * 0.01f;

    juce::Path path;
    path.startNewSubPath (6.0f, bottom);
    path.quadraticTo (6.0f + (xA - 6.0f) * 0.4f, top + (bottom - top) * 0.35f, xA, top);
    path.quadraticTo (xA + (xD - xA) * 0.35f, yS + (top - yS) * 0.25f, xD, yS);
    path.lineTo (xS, yS);
    path.quadraticTo (xS + (xE - xS) * 0.35f, bottom - (bottom - yS) * 0.75f, xE, bottom);
    return path;
}

float AdsrCurve::nameBandHeight (float height)
{
    return height >= 30.0f ? 10.0f : 0.0f;
}

void AdsrCurve::paint (juce::Graphics& g)
{
    const float W = juce::jmax ((float) getWidth() - 2.0f, 0.0f), H0 = juce::jmax ((float) getHeight() - 2.0f, 0.0f);
    g.setColour (juce::Colour (0xFF0A0A10).withAlpha ((juce::uint8) 224));
    g.fillRoundedRectangle (1.0f, 1.0f, W, H0, 6.0f);
    g.setColour (colour.withAlpha ((juce::uint8) 56));
    g.drawRoundedRectangle (1.5f, 1.5f, juce::jmax (W - 1.0f, 0.0f), juce::jmax (H0 - 1.0f, 0.0f), 6.0f, 1.0f);

    const auto path = curvePath ((float) getWidth(), (float) getHeight());
    const float PW = juce::jmax (W - 10.0f, 0.0f);
    const float band = nameBandHeight ((float) getHeight());

    // The fill needs a closed outline while the stroke must stay open, hence the copy. The added
    // corner repeats curvePath's bottom, including the case where PH is clamped to 0.
    auto filled = path;
    filled.lineTo (6.0f, juce::jmax (H0 - 4.0f, 6.0f + band));
    filled.closeSubPath();
    g.setColour (colour.withAlpha ((juce::uint8) 36));
    g.fillPath (filled);
    g.setColour (colour.withAlpha ((juce::uint8) 230));
    g.strokePath (path, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved));

    // Too low for a band of its own, the curve goes without its name rather than under it.
    if (band > 0.0f)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 153));
        g.setFont (juce::Font (8.0f, juce::Font::bold));
        g.drawText ("ENV " + juce::String (envelope), juce::Rectangle<float> (6.0f, 3.0f, PW, band),
                    juce::Justification::topLeft, false);
    }
}
