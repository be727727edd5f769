/*
 * Paints the kit's lettering, badge, section captions and screws as vector shapes on a JUCE
 * graphics context. Lettering goes through makeTrackedTextPath, which turns one line into glyph
 * outlines; drawTrackedText fills them, while drawGlowTitle strokes and fills a single outline
 * repeatedly to build its glow. pointToward and addRoundedQuad compute geometry and paint nothing.
 * Later layers cover earlier ones, so the order of the drawing calls inside a painter is part of
 * its look.
 */
#include "NeonPainters.h"

#include "NeonLookAndFeel.h"

#include <cmath>

namespace nui
{

juce::Path makeTrackedTextPath (const juce::String& text, juce::Rectangle<float> area,
                                const juce::Font& font, juce::Justification justification,
                                float tracking)
{
    juce::Path path;

    if (text.isEmpty())
        return path;

    juce::GlyphArrangement glyphs;
    // The line is laid out with its baseline at the origin; the one translation at the end moves
    // the finished path into the area.
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);

    float pen = 0.0f;

    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& glyph = glyphs.getGlyph (i);
        juce::Path outline;
        glyph.createPath (outline);

        // Subtracting the glyph's own left edge cancels the position the layout gave it, so only
        // the pen decides where it goes. A space has no outline to add, but still advances the pen
        // below.
        if (! outline.isEmpty())
            path.addPath (outline, juce::AffineTransform::translation (pen - glyph.getLeft(), 0.0f));

        pen += glyph.getRight() - glyph.getLeft() + tracking;
    }

    // The loop adds tracking after the last glyph too, so it is taken off again here. Three glyphs
    // 10 px wide with tracking 2 leave the pen at 36 and a total of 34.
    const float total = juce::jmax (pen - tracking, 0.0f);

    float startX = area.getX();

    // Text wider than the area is neither shrunk nor clipped: centred, a 120 px line in a 100 px
    // area starts 10 px left of it.
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        startX = area.getX() + (area.getWidth() - total) * 0.5f;
    else if (justification.testFlags (juce::Justification::right))
        startX = area.getX() + area.getWidth() - total;

    // The font's whole height is centred whatever the vertical flags ask, so captions of
    // different texts line up on one baseline.
    const float baseline = area.getY() + area.getHeight() * 0.5f - font.getHeight() * 0.5f + font.getAscent();

    path.applyTransform (juce::AffineTransform::translation (startX, baseline));
    return path;
}

void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                      const juce::Font& font, juce::Justification justification, float tracking)
{
    if (text.isEmpty())
        return;

    g.fillPath (makeTrackedTextPath (text, area, font, justification, tracking));
}

void drawGlowTitle (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                    const juce::String& subtitle, juce::Colour glowColour,
                    juce::Colour subtitleColour, juce::Colour gradientEndColour)
{
    auto rest = area;
    const auto band = rest.removeFromTop (juce::jmin (area.getHeight(), 42));
    // The subtitle gets what the title band leaves, up to 20 px; an area 50 px high gives 42 and
    // 8.
    const auto subtitleArea = rest.removeFromTop (juce::jmin (rest.getHeight(), 20));

    const auto outline = makeTrackedTextPath (title, band.toFloat(), juce::Font (30.0f, juce::Font::bold),
                                              juce::Justification::centredLeft, 1.5f);

    g.setColour (glowColour.withAlpha ((juce::uint8) 26));

    // The strokes are 8, 6.4, 4.8, 3.2 and 1.6 px wide, each at about 10% opacity. They pile up to
    // about 42% beside the letter edge and thin out to a single layer at the rim, which makes the
    // glow.
    for (int n = 5; n >= 1; --n)
        g.strokePath (outline, juce::PathStrokeType (1.6f * (float) n));

    juce::ColourGradient fill (palette::warmWhite, (float) band.getX(), (float) band.getY(),
                               gradientEndColour, (float) band.getX(), (float) band.getBottom(), false);
    // The two close stops make a sharp horizon across the letters: in a 42 px band, steel turns to
    // the glow colour between 17.6 and 21 px. The gradient follows the band, not the glyph
    // heights.
    fill.addColour (0.42, palette::paleSteel);
    fill.addColour (0.5, glowColour);
    g.setGradientFill (fill);
    g.fillPath (outline);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 140));
    g.strokePath (outline, juce::PathStrokeType (0.6f));

    g.setColour (subtitleColour.brighter (0.35f));
    drawTrackedText (g, subtitle, subtitleArea.toFloat(), juce::Font (12.0f, juce::Font::bold),
                     juce::Justification::centredLeft, 4.0f);
}

void drawLogoBadge (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area,
                    juce::Colour ringColour)
{
    // The badge stays 4 px smaller than the shorter side: 50 x 30 gives a diameter of 26. A side
    // of 4 px or less draws nothing.
    const float d = (float) juce::jmin (juce::jmin (area.getWidth(), area.getHeight()) - 4, 40);

    if (d <= 0.0f)
        return;

    const juce::Rectangle<float> box ((float) area.getX() + ((float) area.getWidth() - d) * 0.5f,
                                      (float) area.getY() + ((float) area.getHeight() - d) * 0.5f, d, d);

    // Restores the caller's clip region on return; without it the circular clip would also cut
    // whatever is painted next.
    const juce::Graphics::ScopedSaveState saved (g);

    juce::Path circle;
    circle.addEllipse (box);
    g.reduceClipRegion (circle);

    g.setColour (palette::ink);
    g.fillEllipse (box);

    if (image.isValid())
    {
        // drawImage takes its opacity from the context, so it is set explicitly rather than
        // inherited from the last fill.
        g.setOpacity (1.0f);
        g.drawImage (image, box.reduced (0.14f * d), juce::RectanglePlacement::centred);
    }

    // The outer ring covers 0.2 to 1.8 px inside the edge and the inner one 1.5 to 2.9 px, so the
    // later, inner ring slightly overlaps the first.
    g.setColour (ringColour.withAlpha ((juce::uint8) 56));
    g.drawEllipse (box.reduced (1.0f), 1.6f);

    g.setGradientFill (juce::ColourGradient (palette::warmWhite, box.getX(), box.getY(),
                                             palette::paleSteel.darker (0.3f), box.getX(), box.getBottom(), false));
    g.drawEllipse (box.reduced (2.2f), 1.4f);
}

void drawSectionHeader (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text,
                        juce::Colour accent)
{
    // The 7 px dot touches the left edge of the area, and its 12 px halo reaches 2.5 px beyond it.
    const juce::Point<float> dot ((float) area.getX() + 3.5f, (float) area.getCentreY());

    g.setColour (accent.withAlpha ((juce::uint8) 128));
    g.fillEllipse (juce::Rectangle<float> (12.0f, 12.0f).withCentre (dot));
    g.setColour (accent);
    g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (dot));

    const juce::Rectangle<float> caption ((float) area.getX() + 17.0f, (float) area.getY(),
                                          juce::jmax (0.0f, (float) area.getWidth() - 17.0f),
                                          (float) area.getHeight());
    const juce::Font font (10.5f, juce::Font::bold);

    // The dark copy, 1 px lower, must come first so that the coloured caption lies on top of its
    // shadow.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 153));
    drawTrackedText (g, text, caption.translated (0.0f, 1.0f), font, juce::Justification::centredLeft, 2.0f);
    g.setColour (accent.brighter (0.2f));
    drawTrackedText (g, text, caption, font, juce::Justification::centredLeft, 2.0f);
}

void drawScrew (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle)
{
    const float cx = centre.x, cy = centre.y, s = radius;
    const juce::Rectangle<float> head (cx - s, cy - s, 2.0f * s, 2.0f * s);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 102));
    g.fillEllipse (head.translated (0.0f, 1.0f).expanded (1.0f));

    g.setGradientFill (juce::ColourGradient (palette::steel, cx - s, cy - s,
                                             palette::dark, cx + s, cy + s, false));
    g.fillEllipse (head);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 128));
    g.drawEllipse (head, 1.0f);

    // The slot spans 70% of the head: radius 5 gives 3.5 px to each side of the centre. As y grows
    // downward, a positive angle turns it clockwise.
    const float dx = 0.7f * s * std::cos (slotAngle);
    const float dy = 0.7f * s * std::sin (slotAngle);
    const juce::Line<float> slot (cx - dx, cy - dy, cx + dx, cy + dy);

    g.setColour (palette::dark.darker (0.4f));
    g.drawLine (slot, 1.6f);
    g.setColour (palette::steel.withAlpha ((juce::uint8) 128));
    g.drawLine (slot.getStartX(), slot.getStartY() - 0.6f, slot.getEndX(), slot.getEndY() - 0.6f, 0.8f);
}

juce::Point<float> pointToward (juce::Point<float> p, juce::Point<float> q, float distance)
{
    const float length = p.getDistanceFrom (q);

    if (length <= 0.0f)
        return p;

    // The cap at half the edge keeps two rounded corners from overlapping: on a 10 px edge with
    // radius 8 at both ends, each stops at 5 px.
    return p + (q - p) * juce::jmin (distance / length, 0.5f);
}

void addRoundedQuad (juce::Path& path, juce::Point<float> a, juce::Point<float> b,
                     juce::Point<float> c, juce::Point<float> d, float r1, float r2)
{
    // The outline starts just past corner a and walks the edges in order, with each corner as the
    // control point of its curve. The radii are therefore distances cut off along the edges, not
    // true arc radii.
    path.startNewSubPath (pointToward (a, b, r1));
    path.lineTo (pointToward (b, a, r1));
    path.quadraticTo (b, pointToward (b, c, r1));
    path.lineTo (pointToward (c, b, r2));
    path.quadraticTo (c, pointToward (c, d, r2));
    path.lineTo (pointToward (d, c, r2));
    path.quadraticTo (d, pointToward (d, a, r2));
    path.lineTo (pointToward (a, d, r1));
    path.quadraticTo (a, pointToward (a, b, r1));
    path.closeSubPath();
}

} // namespace nui
