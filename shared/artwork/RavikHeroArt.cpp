/*
 * Paints a dark cyan night scene as a fixed stack of layers: sky, stars, sun, wave, then floor.
 * The entry point works out the edges of the area once and passes them down, so the layers agree
 * on the horizon. The order matters, because the sky and floor are opaque fills that cover what
 * lies beneath them. Stars and wave each build their own seeded generator, so changing the draws
 * of one leaves the other as it was.
 */
#include "RavikHeroArt.h"

#include "ArtColours.h"

#include <cmath>

namespace art
{
namespace
{

constexpr juce::int64 starSeed = 49422;
constexpr juce::int64 waveSeed = 20932;
constexpr int starCount = 90;

void paintSky (juce::Graphics& g, float x, float y, float w, float cy, float right, juce::Colour primary)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff020608), x + 0.5f * w, y,
                                             juce::Colour (0xff062126), x + 0.5f * w, cy, false));
    g.fillRect (juce::Rectangle<float> (x, juce::jmin (cy, y), w, juce::jmax (0.0f, cy - y)));

    g.setColour (withAlphaByte (primary, 13));
    // The grid is anchored to the area's top left corner, so it moves with the area; any remainder
    // of the 26 spacing falls at the right and bottom.
    for (float lineX = x; lineX < right; lineX += 26.0f)
        g.drawLine (lineX, y, lineX, cy, 0.5f);
    for (float lineY = y; lineY < cy; lineY += 26.0f)
        g.drawLine (x, lineY, right, lineY, 0.5f);
}

void paintStars (juce::Graphics& g, float x, float y, float w, float cy, juce::Colour primary, juce::Colour tertiary)
{
    // juce::Random is the 48-bit linear congruential generator the artwork relies on: nextInt
    // gives bits 16..47 of the state and nextFloat maps them below 1.
    juce::Random rng (starSeed);
    for (int i = 0; i < starCount; ++i)
    {
        // Each star takes five draws in a fixed order: left, top, size, colour bits, alpha.
        // Adding, removing or reordering a draw would change the whole star field.
        const float left = x + rng.nextFloat() * w;
        const float top = y + rng.nextFloat() * (cy - y);
        const float size = 0.6f + 1.4f * rng.nextFloat();
        const auto bits = (juce::uint32) rng.nextInt();
        // One bit of the draw picks the colour, so about half the stars get each one.
        const auto base = (bits & (1u << 30)) != 0 ? primary : tertiary;
        const float alpha = 0.08f + 0.25f * rng.nextFloat();
        g.setColour (withAlphaFraction (base, alpha));
        g.fillEllipse (left, top, size, size);
    }
}

void paintSun (juce::Graphics& g, float s, juce::Point<float> hero, juce::Colour primary, juce::Colour tertiary)
{
    g.setGradientFill (juce::ColourGradient (withAlphaByte (primary, 46), hero.x, hero.y,
                                             withAlphaByte (primary, 0), hero.x + 2.0f * s, hero.y, true));
    // The ellipse radius equals the gradient radius of 2 s, so the glow reaches zero alpha at its
    // rim and shows no edge.
    g.fillEllipse (hero.x - 2.0f * s, hero.y - 2.0f * s, 4.0f * s, 4.0f * s);

    g.setColour (withAlphaByte (tertiary, 56));
    g.drawEllipse (hero.x - 0.95f * s, hero.y - 0.95f * s, 1.9f * s, 1.9f * s, 1.0f);
}

void paintWave (juce::Graphics& g, float x, float w, float cy, float right, juce::Colour tertiary)
{
    juce::Random rng (waveSeed);
    juce::Path wave;
    float amplitude = 3.0f;
    bool first = true;

    for (float pointX = x; pointX <= right; pointX += 4.0f)
    {
        const float d = (pointX - x) / w;
        // Runs from -2.1 at the left to 2.1 at the right, so the envelope is 1 in the middle and
        // about 0.01 at the ends. With the 0.35 added below, the wave is scaled by 1.35 in the
        // middle and about 0.36 at the sides.
        const float spread = (d - 0.5f) * 4.2f;
        const float envelope = std::exp (-(spread * spread));
        // Smooths the random height: 15 percent of a new value between 2 and 11 joins 85 percent
        // of the last one. From 3, a draw of 0.5 gives 0.975 + 2.55 = 3.525. The result also
        // shifts the sine's phase below, which makes the wave uneven.
        amplitude = 0.15f * (9.0f * rng.nextFloat() + 2.0f) + 0.85f * amplitude;
        const float pointY = (cy - 14.0f) - (envelope + 0.35f) * amplitude * std::sin (80.0f * d + amplitude);

        if (first)
            wave.startNewSubPath (pointX, pointY);
        else
            wave.lineTo (pointX, pointY);
        first = false;
    }

    g.setColour (withAlphaByte (tertiary, 76));
    strokeIfVisible (g, wave, juce::PathStrokeType (1.1f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void paintFloor (juce::Graphics& g, float x, float w, float cx, float cy, float s, float right, float bottom,
                 juce::Point<float> hero, juce::Colour primary)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff04181c), cx, cy, juce::Colour (0xff010708), cx, bottom,
                                             false));
    g.fillRect (juce::Rectangle<float> (x, cy, w, juce::jmax (0.0f, bottom - cy)));

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (roundedClip (x, cy, w, juce::jmax (0.0f, bottom - cy)));
    if (g.isClipEmpty())
        return;

    for (int i = 1; i <= 8; ++i)
    {
        // Rows sit at the square of t, which crowds them near the horizon: on a floor 160 high
        // they fall at 2.5, 10, 22.5 and so on down to 160.
        const float t = 0.125f * (float) i;
        const float lineY = cy + (bottom - cy) * t * t;
        g.setColour (withAlphaFraction (primary, 0.03f + 0.1f * t));
        g.drawLine (x, lineY, right, lineY, 0.7f + 0.4f * t);
    }

    g.setColour (withAlphaByte (primary, 13));
    // The lines fan out from 0.055 w apart at the horizon to 0.16 w at the bottom. The outermost
    // end 0.96 w from cx, beyond the area when cx is central, and rely on the clip to be cut.
    for (int k = -6; k <= 6; ++k)
        g.drawLine (cx + 0.055f * w * (float) k, cy, cx + 0.16f * w * (float) k, bottom, 0.7f);

    g.setGradientFill (juce::ColourGradient (withAlphaByte (primary, 36), hero.x, cy + 6.0f,
                                             withAlphaByte (primary, 0), hero.x + 1.8f * s, cy + 6.0f, true));
    // For s above 20 the top of this ellipse lies above the horizon, where the clip trims it.
    g.fillEllipse (hero.x - 1.8f * s, cy + 8.0f - 0.4f * s, 3.6f * s, 0.8f * s);

    // The horizon stops short of the sun on both sides, as if the glow burnt through it.
    g.setColour (withAlphaByte (primary, 89));
    // The gap is 2.7 s wide, between the ring's 1.9 s and the glow's 4 s. If the hero point is
    // closer than 1.35 s to a side, that side's segment runs outward and the clip hides it.
    g.drawLine (x, cy, hero.x - 1.35f * s, cy, 1.0f);
    g.drawLine (hero.x + 1.35f * s, cy, right, cy, 1.0f);
}

} // namespace

// cx and cy place the floor grid and the horizon, while hero places the sun, its reflection and
// the horizon gap, so the sun can sit off the grid's centre.
void paintRavikHeroArt (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour primary,
                        juce::Colour /*secondary*/, juce::Colour tertiary, float cx, float cy, float s,
                        juce::Point<float> hero)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth();
    const float right = area.getRight(), bottom = area.getBottom();

    paintSky (g, x, y, w, cy, right, primary);
    paintStars (g, x, y, w, cy, primary, tertiary);
    paintSun (g, s, hero, primary, tertiary);
    paintWave (g, x, w, cy, right, tertiary);
    paintFloor (g, x, w, cx, cy, s, right, bottom, hero, primary);
}

void paintRavikScene (juce::Graphics& g, const HeroScene& scene)
{
    paintRavikHeroArt (g, scene.area, scene.primary, scene.secondary, scene.tertiary, scene.cx, scene.cy, scene.s,
                       scene.hero);
}

} // namespace art
