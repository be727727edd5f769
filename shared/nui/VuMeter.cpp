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

    constexpr ScaleMark scaleMarks[] = {
        { -20.0f, "20" }, { -10.0f, "10" }, { -7.0f, nullptr }, { -5.0f, "5" }, { -3.0f, "3" },
        { -2.0f, nullptr }, { -1.0f, nullptr }, { 0.0f, "0" }, { 1.0f, nullptr }, { 2.0f, nullptr },
        { 3.0f, "3" },
    };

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
    stopTimer();
}

void VuMeter::mouseDown (const juce::MouseEvent& e)
{
    if (refArea.contains (e.position))
        ballistics.flipReference();
    else
        ballistics.clearPeak();
    repaint();
}

bool VuMeter::hasChangedSincePaint() const noexcept
{
    // A ten-thousandth of the scale turns the needle by well under a hundredth of a pixel.
    return std::abs (ballistics.needle - paintedNeedle) > 1.0e-4f || ballistics.peakLit() != paintedPeak
        || ballistics.referenceDb != paintedReferenceDb;
}

void VuMeter::timerCallback()
{
    ballistics.step (source ? source() : 0.0f);

    // A needle at rest is not drawn again 60 times a second.
    if (hasChangedSincePaint())
        repaint();
}

juce::String VuMeter::referenceText (float referenceDb)
{
    return "0=" + juce::String (juce::roundToInt (referenceDb)) + "dBFS";
}

void VuMeter::paint (juce::Graphics& g)
{
    paintedNeedle = ballistics.needle;
    paintedPeak = ballistics.peakLit();
    paintedReferenceDb = ballistics.referenceDb;

    const float W = (float) getWidth();
    const float H = (float) getHeight();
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

    juce::Graphics::ScopedSaveState clipState (g);
    g.reduceClipRegion (face.toNearestInt());

    const juce::Point<float> pivot (5.0f + fw * 0.5f, yb + 0.75f * fh);
    const float R = 1.49f * fh;
    const auto& b = ballistics;

    const float zeroAngle = VuBallistics::angleForPosition (VuBallistics::positionForVu (0.0f));
    {
        juce::Path inkArc, redArc;
        inkArc.addCentredArc (pivot.x, pivot.y, R, R, 0.0f, -0.72f, zeroAngle, true);
        redArc.addCentredArc (pivot.x, pivot.y, R, R, 0.0f, zeroAngle, 0.72f, true);
        g.setColour (scaleInk);
        g.strokePath (inkArc, juce::PathStrokeType (1.4f));
        g.setColour (scaleRed);
        g.strokePath (redArc, juce::PathStrokeType (2.4f));
    }

    g.setFont (juce::Font (8.0f, juce::Font::bold));
    for (const auto& mark : scaleMarks)
    {
        const float a = VuBallistics::angleForPosition (VuBallistics::positionForVu (mark.vu));
        const bool major = mark.text != nullptr;
        const float length = major ? 6.0f : 3.5f;
        g.setColour (mark.vu >= 0.0f ? scaleRed : scaleInk);
        g.drawLine (juce::Line<float> (onRadius (pivot, R, a), onRadius (pivot, R - length, a)),
                    major ? 1.3f : 0.9f);

        if (major)
        {
            const auto labelCentre = onRadius (pivot, R + 7.0f, a);
            g.drawText (mark.text, juce::Rectangle<float> (labelCentre.x - 8.0f, labelCentre.y - 4.5f, 16.0f, 9.0f),
                        juce::Justification::centred, false);
        }
    }

    g.setColour (scaleInk.withAlpha ((juce::uint8) 217));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText ("VU", juce::Rectangle<float> (pivot.x - 15.0f, yb - 0.24f * fh - 6.0f, 30.0f, 12.0f),
                juce::Justification::centred, false);

    refArea = { 9.0f, yb - 16.0f, 44.0f, 14.0f };
    g.setColour (scaleInk.withAlpha ((juce::uint8) 140));
    g.setFont (juce::Font (7.5f, juce::Font::bold));
    g.drawText (referenceText (b.referenceDb), refArea, juce::Justification::centredLeft, false);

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

    const float a = VuBallistics::angleForPosition (juce::jlimit (-0.02f, 1.04f, b.needle));
    const juce::Line<float> needleLine (juce::Point<float> (pivot.x - 4.0f * std::sin (a), pivot.y + 4.0f * std::cos (a)),
                                        onRadius (pivot, R + 3.0f, a));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 46));
    g.drawLine (juce::Line<float> (needleLine.getStart().translated (1.2f, 1.6f),
                                   needleLine.getEnd().translated (1.2f, 1.6f)), 1.6f);
    g.setColour (scaleInk);
    g.drawLine (needleLine, 1.5f);

    g.fillEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre ({ pivot.x, yb + 3.0f }));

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
