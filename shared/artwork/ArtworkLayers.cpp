/*
 * Draws two backdrop layers that hold no state between calls: a receding floor grid and a field of
 * seeded dots. The grid narrows the clip to the floor first, so its lines can run past the edges
 * and be trimmed. The dots set no clip of their own, and their look rests on the order of the
 * random draws.
 */
#include "ArtworkLayers.h"

#include "ArtColours.h"

namespace art
{

void paintPerspectiveGrid (juce::Graphics& g, juce::Rectangle<float> area, float centreX, float horizonY,
                           juce::Colour gridColour, juce::Colour fanColour)
{
    const float left = area.getX();
    const float right = area.getRight();
    const float bottom = area.getBottom();
    const float depth = bottom - horizonY;

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (roundedClip (left, horizonY, area.getWidth(), juce::jmax (0.0f, depth)));

    if (g.isClipEmpty())
        return;

    const float gridAlpha = (float) gridColour.getAlpha();

    for (int i = 1; i <= 16; ++i)
    {
        // t runs from 1/16 to 1 and is squared for the height, so with a depth of 160 the first
        // line lies 0.625 below the horizon and the last lies on the bottom edge.
        const float t = (float) i * 0.0625f;
        const float y = horizonY + depth * t * t;
        const float alpha = (0.1f + 0.45f * t) * 0.12f * gridAlpha;
        g.setColour (withAlphaByte (gridColour, juce::jmin (255, roundEven (alpha))));
        g.drawLine (left, y, right, y, 1.0f + t);
    }

    g.setColour (withAlphaByte (fanColour, juce::jmin (255, roundEven ((float) fanColour.getAlpha() * 0.036f))));

    for (int k = -14; k <= 14; ++k)
    {
        const float endX = centreX + ((float) k / 14.0f) * (0.95f * area.getWidth());
        g.drawLine (centreX, horizonY, endX, bottom, 1.0f);
    }

    // The clip starts at the horizon, so roughly the lower half of both horizon strokes shows.
    g.setColour (withAlphaByte (gridColour, juce::jmin (255, roundEven (gridAlpha * 0.55f))));
    g.drawLine (left, horizonY, right, horizonY, 1.4f);
    g.setColour (withAlphaByte (gridColour, 31));
    g.drawLine (left, horizonY, right, horizonY, 3.0f);
}

void paintSparkles (juce::Graphics& g, juce::Rectangle<float> area, float floorY, int count,
                    juce::uint32 seed, juce::Colour colour)
{
    if (count <= 0)
        return;

    juce::Random random ((juce::int64) seed);
    const float usableHeight = floorY - area.getY() - 12.0f;

    for (int i = 0; i < count; ++i)
    {
        const float left = area.getX() + random.nextFloat() * area.getWidth();
        const float top = area.getY() + random.nextFloat() * usableHeight;
        const float size = 0.8f + 1.8f * random.nextFloat();
        const float alpha = 0.12f + 0.55f * random.nextFloat();

        g.setColour (withAlphaFraction (colour, alpha));
        g.fillEllipse (left, top, size, size);

        // This fifth draw is made for each dot, glint or not, which keeps later dots in place if
        // the threshold changes.
        if (random.nextFloat() > 0.94f)
        {
            const float mid = 0.5f * size;
            g.setColour (withAlphaFraction (colour, alpha * 0.5f));
            g.drawLine (left - 3.5f, top + mid, left + size + 3.5f, top + mid, 0.6f);
            g.drawLine (left + mid, top - 3.5f, left + mid, top + size + 3.5f, 0.6f);
        }
    }
}

} // namespace art
