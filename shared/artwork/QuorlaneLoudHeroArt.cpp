/*
 * Paints a green night scene in layers from back to front, plus a separate level-driven glow, and
 * hands the panel, outline and device frame to the shared hero painters under one style constant.
 * The level is clamped to 0..1 and turned into a duck amount, 1 minus the level, which sets how
 * many streaks appear and how strong they are. Random generators are seeded inside each call, so
 * nothing is kept between repaints. Clips are set inside saved graphics states, so the caller's
 * clip is back in place on return.
 */
#include "QuorlaneLoudHeroArt.h"

#include "ArtColours.h"
#include "HeroForeground.h"
#include "HeroOverlay.h"

namespace art
{

namespace
{
const juce::Colour mist (0xffdfffee);
}

void paintAirWisp (juce::Graphics& g, juce::Point<float> base, float height, float width, juce::Colour colour,
                   int seed)
{
    // The phase is drawn before the frequency; swapping the two draws would reshape the wisp of a
    // given seed. A frequency of 1 is half a sine wave over the whole climb, and the draw takes it
    // up to about 1.7.
    juce::Random random ((juce::int64) seed);
    const float phase = 6.28f * random.nextFloat();
    const float frequency = 1.0f + 0.7f * random.nextFloat();

    juce::Path path;
    path.startNewSubPath (base);

    constexpr int points = 26;
    for (int k = 1; k <= points; ++k)
    {
        const float t = (float) k / (float) points;
        // The swing grows from about 0.3 to 1.2 times the width, so a width of 32 can sway 38.4 to
        // either side at the tip.
        const float swing = (0.3f + 0.9f * t) * width;
        path.lineTo (base.x + swing * std::sin (juce::MathConstants<float>::pi * frequency * t + phase),
                     base.y - t * height);
    }

    // Wide and faint first, so the narrow core sits on its own halo.
    const std::pair<int, float> passes[] = { { 0x06, 34.0f }, { 0x09, 18.0f }, { 0x0e, 7.0f } };
    for (const auto& [alpha, strokeWidth] : passes)
    {
        g.setColour (withAlphaByte (colour, alpha));
        strokeIfVisible (g, path, juce::PathStrokeType (strokeWidth, juce::PathStrokeType::curved,
                                                        juce::PathStrokeType::rounded));
    }
}

void paintQuorlaneLoudHeroArt (juce::Graphics& g, juce::Rectangle<float> area, float airLevel,
                               juce::Colour colourA, juce::Colour colourB, float centreX, float horizonY,
                               float scale, juce::Point<float> glowCentre)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float bottom = y + h;
    const float level = juce::jlimit (0.0f, 1.0f, airLevel);
    const float duck = 1.0f - level;
    const float s = scale;

    // Sky down to the horizon.
    {
        juce::ColourGradient sky (juce::Colour (0xff031510), centreX, y, juce::Colour (0xff0c3428), centreX, horizonY,
                                  false);
        sky.addColour (0.55, juce::Colour (0xff072820));
        g.setGradientFill (sky);
        // A horizon above the top edge gives a height of 0 here rather than a negative one.
        g.fillRect (juce::Rectangle<float> (x, juce::jmin (y, horizonY), w, juce::jmax (0.0f, horizonY - y)));
    }

    // Air streaks: the harder the vocal is ducked, the more of them, longer and brighter. The
    // region around the hero point stays clear.
    {
        // Gives 6 streaks when fully open, 11 at half level and 16 when fully ducked. The level
        // takes no part in the random draws or in the skip below, so existing streaks keep their
        // places as it moves and extra ones join at the end.
        const int count = juce::roundToInt (10.0f * duck) + 6;
        juce::Random random (41394);

        for (int i = 0; i < count; ++i)
        {
            const float sx = x + w * (0.1f + 0.8f * random.nextFloat());
            const float sy = y + (horizonY - y) * (0.2f + 0.5f * random.nextFloat());

            // A skipped streak uses two random draws and a painted one five, so moving the hero
            // point or changing the scale can rearrange the streaks after it.
            if (std::abs (sx - glowCentre.x) < 1.4f * s && std::abs (sy - glowCentre.y) < 1.15f * s)
                continue;

            // A draw of 0.5 gives 42 x 0.8 = 33.6 when open and 42 x 1.3 = 54.6 when fully ducked.
            const float length = (22.0f + 40.0f * random.nextFloat()) * (0.8f + 0.5f * duck);
            const float alpha = (0.03f + 0.05f * random.nextFloat()) * (0.5f + 0.8f * duck);
            const float lean = (random.nextFloat() - 0.5f) * 14.0f;

            g.setColour (withAlphaFraction ((i % 2) == 0 ? colourA : colourB, alpha));
            g.drawLine (sx, sy, sx + lean, sy - length, duck + 1.4f);
        }
    }

    // Glow around the hero point.
    g.setGradientFill (juce::ColourGradient (withAlphaByte (colourA, 0x1f), glowCentre.x, glowCentre.y,
                                             withAlphaByte (colourA, 0), glowCentre.x + 2.0f * s, glowCentre.y, true));
    // The radius of 1.8 s lies inside the gradient's 2 s, so the glow ends at about a tenth of its
    // centre alpha instead of fading out fully.
    g.fillEllipse (juce::Rectangle<float> (3.6f * s, 3.6f * s).withCentre (glowCentre));

    // Floor below the horizon.
    const juce::Rectangle<float> floor (x, horizonY, w, juce::jmax (0.0f, bottom - horizonY));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff063028), centreX, horizonY, juce::Colour (0xff010a08),
                                             centreX, bottom, false));
    g.fillRect (floor);

    // Ripples spreading toward the viewer.
    {
        // The block ends this clip before the wisps are painted; they start near the bottom edge
        // and climb half the area's height, so the floor clip would cut them off.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (roundedClip (floor.getX(), floor.getY(), floor.getWidth(), floor.getHeight()));

        if (! g.isClipEmpty())
        {
            for (int i = 1; i <= 7; ++i)
            {
                // Squaring t for the position bunches the ripples at the horizon and spreads them
                // toward the viewer. On a floor 98 high the first centre is 2 below the horizon
                // and the fourth 32. The first ripple is nearly 11 high, so there it would stick
                // out into the sky without the clip.
                const float t = (float) i / 7.0f;
                const float rippleWidth = (0.55f + 0.35f * t) * w;
                const float rippleHeight = 10.0f + 6.0f * t;
                g.setColour (withAlphaFraction (colourB, 0.04f + 0.08f * t));
                g.drawEllipse (juce::Rectangle<float> (rippleWidth, rippleHeight)
                                   .withCentre ({ centreX, horizonY + (bottom - horizonY) * t * t }),
                               1.0f);
            }
        }
    }

    // Fixed seeds give the two wisps different but repeatable shapes. The right one is slightly
    // taller and wider, and its colour is mixed a quarter of the way toward colourA.
    paintAirWisp (g, { x + 0.12f * w, bottom - 10.0f }, 0.5f * h, 32.0f, mist, 81);
    paintAirWisp (g, { x + 0.88f * w, bottom - 12.0f }, 0.55f * h, 36.0f, mist.interpolatedWith (colourA, 0.25f), 83);
}

void paintQuorlaneLoudScene (juce::Graphics& g, const HeroScene& scene)
{
    paintQuorlaneLoudHeroArt (g, scene.area, scene.level, scene.primary, scene.secondary, scene.cx, scene.cy,
                              scene.s, scene.hero);
}

void paintQuorlaneLoudAirGlow (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colourA,
                               juce::Colour colourB, float airLevel)
{
    const float level = juce::jlimit (0.0f, 1.0f, airLevel);
    const float duck = 1.0f - level;
    const auto opening = heroScreenOpening (area);

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (roundedClip (opening.getX(), opening.getY(), opening.getWidth(), opening.getHeight()));

    if (g.isClipEmpty())
        return;

    // Unit length of the glow: an area 400 wide gives 64, so the ellipse grows from 192 x 128 at
    // level 0 to 320 x 192 at level 1.
    const float c = 0.16f * area.getWidth();
    const float centreX = area.getX() + 0.5f * area.getWidth();
    const float u = area.getY() + 0.58f * area.getHeight();

    // The gradient is centred one unit above u and fades out 2.2 units away, so the light is
    // strongest in the upper part of the ellipse and not at its middle.
    g.setGradientFill (juce::ColourGradient (withAlphaFraction (colourA, 0.05f + 0.12f * level), centreX, u - c,
                                             withAlphaFraction (colourA, 0.0f), centreX, u + 1.2f * c, true));
    g.fillEllipse (centreX - (level + 1.5f) * c, u - (0.4f * level + 1.1f) * c, (2.0f * level + 3.0f) * c,
                   (level + 2.0f) * c);

    // The bars show only below a level of 0.85. They start at an alpha of about 0.04 and reach
    // 0.11 when fully ducked, so crossing the threshold is a small step and not a fade from zero.
    if (duck > 0.15f)
    {
        g.setColour (withAlphaFraction (colourB, 0.03f + 0.08f * duck));
        for (int k = 0; k < 5; ++k)
            g.fillRect (juce::Rectangle<float> (area.getX() + (0.12f + 0.18f * (float) k) * area.getWidth(),
                                                area.getY() + 0.2f * area.getHeight(), 10.0f + 8.0f * duck,
                                                0.45f * area.getHeight()));
    }
}

void paintQuorlaneLoudPanel (juce::Graphics& g, juce::Rectangle<float> area, float headerHeight, juce::Colour accent,
                             juce::Point<float> glowCentre, float scale, float horizonY, bool simple)
{
    // The glow centre goes in twice: its x alone just before the horizon, and the whole point
    // after the scale.
    paintHeroOverlay (g, area, heroStyle::quorlaneLoud, headerHeight, accent, glowCentre.x, horizonY, scale,
                      glowCentre, simple);
}

juce::Path makeQuorlaneLoudDevicePath (juce::Rectangle<float> area)
{
    return makeHeroFramePath (area, heroStyle::quorlaneLoud);
}

void paintQuorlaneLoudDevice (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent)
{
    paintHeroForeground (g, area, heroStyle::quorlaneLoud, accent);
}

} // namespace art
