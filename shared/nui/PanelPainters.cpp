/*
 * Paints the brushed panel behind the knobs, capsule bodies and a headphone glyph. paintFaceplate
 * works from the drop shadow up to the grooves, each layer lying over the ones before, and takes
 * its groove positions from faceplateGrooveXs. drawHeadphones gets its outline from
 * makeHeadphonesPath, built around the origin, and then turns and places it.
 */
#include "PanelPainters.h"

#include "NeonLookAndFeel.h"

#include <cmath>

namespace nui
{

namespace
{
    constexpr float plateRadius = 14.0f;
    constexpr int grainSeed = 20970;
    constexpr float bandHalfAngle = 1.15f;
} // namespace

juce::Array<float> faceplateGrooveXs (juce::Rectangle<int> plate, int columns)
{
    juce::Array<float> xs;
    const float w = (float) plate.getWidth();
    // Columns share the width left between two 14 px margins: a 328 px plate with 4 columns has a
    // pitch of 75 and grooves 89, 164 and 239 px from its left edge. Below 29 px the pitch is 0
    // and the grooves fall together on the left margin.
    const float pitch = (plate.getWidth() >= 29 && columns > 0) ? (w - 28.0f) / (float) columns : 0.0f;
    for (int i = 1; i < columns; ++i)
        xs.add ((float) plate.getX() + 14.0f + (float) i * pitch);
    return xs;
}

void paintFaceplate (juce::Graphics& g, juce::Rectangle<int> plateInt, juce::Colour accent, int columns)
{
    const auto plate = plateInt.toFloat();
    const float x = plate.getX(), y = plate.getY(), w = plate.getWidth(), h = plate.getHeight();

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 128));
    // The shadow sticks out 2 px at each side and 9 px below the plate, so the component needs
    // that much room around it.
    g.fillRoundedRectangle ({ x - 2.0f, y + 5.0f, w + 4.0f, h + 4.0f }, plateRadius);

    juce::ColourGradient body (palette::steel.darker (0.15f), plate.getCentreX(), y,
                               palette::dark, plate.getCentreX(), y + h, false);
    body.addColour (0.5, palette::mid);
    g.setGradientFill (body);
    g.fillRoundedRectangle (plate, plateRadius);

    {
        // Confines the square-ended grain stripes to the rounded plate; the clip is lifted at the
        // end of this block, before the edge lines.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path outline;
        outline.addRoundedRectangle (plate, plateRadius);
        g.reduceClipRegion (outline);

        juce::Random grain (grainSeed);
        for (int X = plateInt.getX(); X < plateInt.getRight(); X += 2)
        {
            // Opacity runs from 0.015 to just under 0.06. Each stripe takes two draws from the
            // generator, so adding, dropping or swapping a draw changes the whole pattern, while a
            // wider plate only adds stripes at the right.
            const float alpha = 0.015f + 0.045f * grain.nextFloat(); // float before bool, every stripe
            const auto colour = grain.nextBool() ? palette::steel : palette::dark;
            g.setColour (colour.withAlpha (alpha));
            g.fillRect (juce::Rectangle<float> ((float) X, y, 1.0f, h));
        }
    }

    g.setColour (palette::steel.withAlpha ((juce::uint8) 128));
    // Both edge lines stop 14 px short of the sides, where the rounded corners begin.
    g.drawLine (x + 14.0f, y + 1.2f, x + w - 14.0f, y + 1.2f, 1.4f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 128));
    g.drawLine (x + 14.0f, y + h - 1.2f, x + w - 14.0f, y + h - 1.2f, 1.4f);

    g.setColour (accent.withAlpha ((juce::uint8) 89));
    g.drawRoundedRectangle ({ x + 7.0f, y + 7.0f, juce::jmax (w - 14.0f, 0.0f), juce::jmax (h - 14.0f, 0.0f) }, 10.0f, 1.2f);

    drawScrew (g, { x + 15.0f, y + 15.0f }, 5.0f, 0.6f);
    drawScrew (g, { x + w - 15.0f, y + 15.0f }, 5.0f, -0.5f);
    drawScrew (g, { x + 15.0f, y + h - 15.0f }, 5.0f, 2.3f);
    drawScrew (g, { x + w - 15.0f, y + h - 15.0f }, 5.0f, 1.1f);

    const float grooveHeight = h - 32.0f;
    for (float gx : faceplateGrooveXs (plateInt, columns))
    {
        // A dark line with a faint light one directly to its right makes the groove look engraved.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 76));
        g.fillRect (juce::Rectangle<float> (gx - 0.5f, y + 16.0f, 1.0f, grooveHeight));
        g.setColour (palette::steel.withAlpha ((juce::uint8) 31));
        g.fillRect (juce::Rectangle<float> (gx + 0.5f, y + 16.0f, 1.0f, grooveHeight));
    }
}

void drawCapsule (juce::Graphics& g, juce::Rectangle<float> body, juce::Colour top, juce::Colour bottom)
{
    const float radius = 0.42f * body.getHeight();
    g.setGradientFill (juce::ColourGradient (top, body.getCentreX(), body.getY(),
                                             bottom, body.getCentreX(), body.getBottom(), false));
    g.fillRoundedRectangle (body, radius);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 46));
    // The rim is centred on the edge, so 0.6 px of it lies outside the body.
    g.drawRoundedRectangle (body, radius, 1.2f);
}

juce::Path makeHeadphonesPath (float s)
{
    juce::Path band;
    // JUCE measures arc angles clockwise from the top, so the band reaches about 66 degrees to
    // either side.
    band.addCentredArc (0.0f, 0.0f, s * 0.5f, s * 0.5f, 0.0f, -bandHalfAngle, bandHalfAngle, true);

    juce::Path glyph;
    juce::PathStrokeType (0.2f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (glyph, band);

    for (float theta : { -bandHalfAngle, bandHalfAngle })
    {
        // The same angle convention gives the band's end points. For s = 20 the right pad is
        // centred at about (9.1, -4.1) and measures 6.8 x 4.8 px.
        const juce::Point<float> end (s * 0.5f * std::sin (theta), -s * 0.5f * std::cos (theta));
        glyph.addEllipse (juce::Rectangle<float> (0.34f * s, 0.24f * s).withCentre (end));
    }
    return glyph;
}

void drawHeadphones (juce::Graphics& g, juce::Point<float> centre, float size, float angle, juce::Colour colour)
{
    auto glyph = makeHeadphonesPath (size);
    // Rotation must come before translation, or the glyph would swing around the context's origin
    // instead of its own centre.
    glyph.applyTransform (juce::AffineTransform::rotation (angle).translated (centre));
    g.setColour (colour);
    g.fillPath (glyph);
}

} // namespace nui
