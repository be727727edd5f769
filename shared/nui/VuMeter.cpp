/*
 * Draws an analogue level meter and turns timer ticks and clicks into movement. Each tick reads
 * the source, moves VuBallistics one step and asks for a repaint only if the needle, lamp or
 * reference differs from the values that paint last recorded. The layout is computed by
 * geometryFor when the size changes and kept in geometry, which paint then reads. Paint also sets
 * the area in which a click flips the reference, so clicks depend on a paint having taken place.
 */
#include "VuMeter.h"

#include "NeonLookAndFeel.h"

#include <cmath>

namespace nui
{

namespace
{
    const juce::Colour faceTop { 0xfff6eed9 };
    const juce::Colour faceBottom { 0xffddcfae };
    const juce::Colour scaleInk { 0xff2a2418 };
    const juce::Colour scaleRed { 0xffb3261e };
    const juce::Colour lampRed { 0xffbf4a43 };

    struct ScaleMark
    {
        float vu;
        const char* text; // nullptr: a minor tick without a figure
    };

    // Positions follow amplitude, so the marks are unevenly spaced: -20 VU lies near 0.07 of the
    // scale, 0 VU near 0.71 and +3 VU at 1.
    constexpr ScaleMark scaleMarks[] = {
        { -20.0f, "20" }, { -10.0f, "10" }, { -7.0f, nullptr }, { -5.0f, "5" }, { -3.0f, "3" },
        { -2.0f, nullptr }, { -1.0f, nullptr }, { 0.0f, "0" }, { 1.0f, nullptr }, { 2.0f, nullptr },
        { 3.0f, "3" },
    };

    // Angle 0 points straight up and grows clockwise, hence sine for x and a subtracted cosine for
    // y, since y grows downwards on screen. With radius 10, angle 0 gives the point 10 px above
    // the pivot.
    juce::Point<float> onRadius (juce::Point<float> pivot, float radius, float angle)
    {
        return { pivot.x + radius * std::sin (angle), pivot.y - radius * std::cos (angle) };
    }
} // namespace

VuMeter::VuMeter (juce::Colour accentColour)
    : accent (accentColour)
{
    setTooltip ("Analog VU on the output. Click the REF figure to flip the 0 VU reference between "
                "-18 and -14 dBFS; click anywhere else to clear the PEAK lamp.");
    startTimer (stepIntervalMs);
}

VuMeter::~VuMeter()
{
    // Ends the ticks while ballistics and source, which timerCallback uses, still exist; the timer
    // base class is destroyed only after them.
    stopTimer();
}

void VuMeter::mouseDown (const juce::MouseEvent& e)
{
    // Before the first paint refArea is empty and contains no point, so a click then clears the
    // lamp.
    if (refArea.contains (e.position))
        ballistics.flipReference();
    else
        ballistics.clearPeak();
    repaint();
}

// Compares with what was last painted, not with the previous step, so slow drift adds up: at
// 0.00004 a step, the third step passes the threshold. The starting paintedReferenceDb of 0
// matches neither -18 nor -14, so an unpainted meter counts as changed.
bool VuMeter::hasChangedSincePaint() const noexcept
{
    // A ten-thousandth of the scale turns the needle by well under a hundredth of a pixel.
    return std::abs (ballistics.needle - paintedNeedle) > 1.0e-4f || ballistics.peakLit() != paintedPeak
        || ballistics.referenceDb != paintedReferenceDb;
}

void VuMeter::timerCallback()
{
    // One call is one fixed 1/60 s step however long ago the last call was, so a late tick slows
    // the needle instead of making it jump.
    ballistics.step (source ? source() : 0.0f);

    // A needle at rest is not drawn again 60 times a second.
    if (hasChangedSincePaint())
        repaint();
}

juce::String VuMeter::referenceText (float referenceDb)
{
    return "0=" + juce::String (juce::roundToInt (referenceDb)) + "dBFS";
}

// Sizes by height first, then fits the width. At 200 x 100 the face is 190 x 90, the hub 7, the
// pivot (100, 86) and the radius 68.5; there is width to spare, so halfSpan reaches its limit of
// 1. At 100 x 100 halfSpan stays at 0.72 and the radius shrinks to about 46 to bring the end
// figures inside. The floors at zero keep tiny sizes from giving negative lengths.
VuMeter::Geometry VuMeter::geometryFor (int width, int height)
{
    Geometry geo;
    const float W = (float) width, H = (float) height;
    const float fw = juce::jmax (W - 10.0f, 0.0f);
    const float fh = juce::jmax (H - 10.0f, 0.0f);
    geo.face = { 5.0f, 5.0f, fw, fh };

    geo.hubRadius = juce::jlimit (3.0f, 7.0f, 0.09f * fh);
    geo.pivot = { geo.face.getCentreX(), geo.face.getBottom() - geo.hubRadius - 2.0f };

    // The scale figures sit 7 px outside the arc and are 9 px tall and 16 px wide.
    constexpr float figureGap = 7.0f, figureHalfHeight = 4.5f, figureHalfWidth = 8.0f;
    geo.radius = juce::jmax (0.0f, geo.pivot.y - geo.face.getY() - figureGap - figureHalfHeight - 1.0f);

    // A face wider than the arc needs: swing further out, so the scale spans the face.
    const float reach = 0.5f * fw - figureHalfWidth - 2.0f;
    // The radius on which the figures are centred. The arcsine of reach over it is the angle at
    // which the end figures meet the side limit; capping the ratio at 1 keeps asin defined.
    const float outer = geo.radius + figureGap;
    if (outer > 0.0f)
        geo.halfSpan = juce::jlimit (0.72f, 1.0f, std::asin (juce::jlimit (0.0f, 1.0f, reach / outer)));
    // A narrow face: the arc shrinks until its end figures fit across.
    if (outer * std::sin (geo.halfSpan) > reach)
        geo.radius = juce::jmax (0.0f, reach / std::sin (geo.halfSpan) - figureGap);

    // The reference figure ends before the resting needle crosses its top edge.
    const float top = geo.face.getBottom() - 16.0f;
    // angleFor (restPosition) is -1.04 times halfSpan, so the tangent is positive and this is
    // where the resting needle passes the height of the figure's top. At 100 x 100 that is x =
    // 43.5 or so, which leaves the figure about 31.5 px of its 44 px maximum.
    const float needleX = geo.pivot.x - (geo.pivot.y - top) * std::tan (-geo.angleFor (restPosition));
    const float left = geo.face.getX() + 4.0f;
    const float room = juce::jlimit (0.0f, 44.0f, needleX - 3.0f - left);
    geo.reference = { left, top, room, 14.0f };
    // The -14 figure has the same number of characters, so one measurement stands for both and a
    // flip does not change the font size.
    const auto text = referenceText (-18.0f);
    geo.referenceFontHeight = 7.5f;
    // Tries 7.5, 7 and 6.5, then settles at 6 even if the text is still wider than the room.
    while (geo.referenceFontHeight > 6.0f
           && juce::Font (geo.referenceFontHeight, juce::Font::bold).getStringWidthFloat (text) > room)
        geo.referenceFontHeight -= 0.5f;
    return geo;
}

void VuMeter::resized()
{
    geometry = geometryFor (getWidth(), getHeight());
}

void VuMeter::paint (juce::Graphics& g)
{
    // These must be recorded on each paint: left stale after a change, they would make every later
    // tick repaint.
    paintedNeedle = ballistics.needle;
    paintedPeak = ballistics.peakLit();
    paintedReferenceDb = ballistics.referenceDb;

    const float W = (float) getWidth();
    const float H = (float) getHeight();
    // Must keep the same 5 px margin as geometryFor, or the scale and needle would no longer sit
    // on the face drawn here.
    const float fw = juce::jmax (W - 10.0f, 0.0f);
    const float fh = juce::jmax (H - 10.0f, 0.0f);
    const float yb = 5.0f + fh;
    const juce::Rectangle<float> face (5.0f, 5.0f, fw, fh);
    const juce::Rectangle<float> caseArea (1.0f, 1.0f, juce::jmax (W - 2.0f, 0.0f), juce::jmax (H - 2.0f, 0.0f));

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 115));
    g.fillRoundedRectangle (caseArea.translated (0.0f, 1.5f), 6.0f);

    juce::ColourGradient caseFill (palette::steel, W * 0.5f, 1.0f, palette::dark, W * 0.5f, H - 1.0f, false);
    caseFill.addColour (0.5, palette::mid);
    g.setGradientFill (caseFill);
    g.fillRoundedRectangle (caseArea, 6.0f);
    g.setColour (accent.withAlpha ((juce::uint8) 128));
    g.drawRoundedRectangle (caseArea, 6.0f, 1.1f);

    g.setGradientFill (juce::ColourGradient (faceTop, 0.0f, face.getY(), faceBottom, 0.0f, face.getBottom(), false));
    g.fillRoundedRectangle (face, 4.0f);

    // From here on everything, the glare included, is cut off at the face, so nothing spills over
    // the case. The clip ends with the method.
    juce::Graphics::ScopedSaveState clipState (g);
    g.reduceClipRegion (face.toNearestInt());

    const auto& geo = geometry;
    const auto pivot = geo.pivot;
    const float R = geo.radius;
    const auto& b = ballistics;

    // The arc changes colour at this angle. Path arcs measure clockwise from the top, as onRadius
    // does, so arc, ticks and needle share angleFor without conversion.
    const float zeroAngle = geo.angleFor (VuBallistics::positionForVu (0.0f));
    {
        juce::Path inkArc, redArc;
        inkArc.addCentredArc (pivot.x, pivot.y, R, R, 0.0f, -geo.halfSpan, zeroAngle, true);
        redArc.addCentredArc (pivot.x, pivot.y, R, R, 0.0f, zeroAngle, geo.halfSpan, true);
        g.setColour (scaleInk);
        g.strokePath (inkArc, juce::PathStrokeType (1.4f));
        g.setColour (scaleRed);
        g.strokePath (redArc, juce::PathStrokeType (2.4f));
    }

    g.setFont (juce::Font (8.0f, juce::Font::bold));
    for (const auto& mark : scaleMarks)
    {
        const float a = geo.angleFor (VuBallistics::positionForVu (mark.vu));
        const bool major = mark.text != nullptr;
        const float length = major ? 6.0f : 3.5f;
        g.setColour (mark.vu >= 0.0f ? scaleRed : scaleInk);
        g.drawLine (juce::Line<float> (onRadius (pivot, R, a), onRadius (pivot, R - length, a)),
                    major ? 1.3f : 0.9f);

        // On a small scale the figures between 10 and 0 would run into each other: 5 and 3
        // keep their ticks and lose their figures.
        const bool crowded = R < 40.0f && mark.vu > -10.0f && mark.vu < 0.0f;
        if (major && ! crowded)
        {
            // The 7, 8 and 4.5 here are figureGap, figureHalfWidth and figureHalfHeight in
            // geometryFor. Change them together, or the end figures may be clipped.
            const auto labelCentre = onRadius (pivot, R + 7.0f, a);
            g.drawText (mark.text, juce::Rectangle<float> (labelCentre.x - 8.0f, labelCentre.y - 4.5f, 16.0f, 9.0f),
                        juce::Justification::centred, false);
        }
    }

    g.setColour (scaleInk.withAlpha ((juce::uint8) 217));
    g.setFont (juce::Font (juce::jlimit (7.0f, 11.0f, 0.3f * R), juce::Font::bold));
    g.drawText ("VU", juce::Rectangle<float> (pivot.x - 15.0f, pivot.y - 0.5f * R - 6.0f, 30.0f, 12.0f),
                juce::Justification::centred, false);

    refArea = geo.reference;
    g.setColour (scaleInk.withAlpha ((juce::uint8) 140));
    g.setFont (juce::Font (geo.referenceFontHeight, juce::Font::bold));
    g.drawText (referenceText (b.referenceDb), refArea, juce::Justification::centredLeft, false);

    // Sits 6 px in from the top and right edges of the face: the face ends at fw + 5 and the lamp
    // at fw - 1.
    const juce::Rectangle<float> lamp (fw - 7.0f, 11.0f, 6.0f, 6.0f);
    if (b.peakLit())
    {
        g.setColour (scaleRed.withAlpha ((juce::uint8) 102));
        g.fillEllipse (juce::Rectangle<float> (12.0f, 12.0f).withCentre (lamp.getCentre()));
        g.setColour (lampRed);
    }
    else
    {
        g.setColour (scaleInk.withAlpha ((juce::uint8) 64));
    }
    g.fillEllipse (lamp);

    // The limits lie just outside the stops at -0.015 and 1.03, so positions between the stops are
    // drawn unaltered.
    const float a = geo.angleFor (juce::jlimit (restPosition, 1.04f, b.needle));
    const juce::Line<float> needleLine (pivot, onRadius (pivot, R + 3.0f, a));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 46));
    g.drawLine (juce::Line<float> (needleLine.getStart().translated (1.2f, 1.6f),
                                   needleLine.getEnd().translated (1.2f, 1.6f)), 1.6f);
    g.setColour (scaleInk);
    g.drawLine (needleLine, 1.5f);

    // The hub the needle turns on, whole, on the face.
    const auto hub = juce::Rectangle<float> (2.0f * geo.hubRadius, 2.0f * geo.hubRadius).withCentre (pivot);
    // Still in scaleInk from the needle, and drawn after it to cover its lower end.
    g.fillEllipse (hub);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 40));
    g.fillEllipse (hub.reduced (0.3f * geo.hubRadius).translated (-0.2f * geo.hubRadius, -0.25f * geo.hubRadius));

    // Drawn last so that the reflection lies over scale, needle and hub. Its slanted edge runs
    // from 55 % of the face width at the top to 25 % at the bottom.
    juce::Path glare;
    glare.startNewSubPath (5.0f, 5.0f);
    glare.lineTo (5.0f + 0.55f * fw, 5.0f);
    glare.lineTo (5.0f + 0.25f * fw, yb);
    glare.lineTo (5.0f, yb);
    glare.closeSubPath();
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 18));
    g.fillPath (glare);
}

} // namespace nui
