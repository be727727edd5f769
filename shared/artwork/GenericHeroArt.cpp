/*
 * Paints the fallback backdrop strictly from back to front. The sky and the sun come first,
 * stripes in the horizon colour cut into the sun, and an opaque floor then covers what hangs below
 * cy. The horizon glow and the grid go on last because the floor would hide them.
 */
#include "GenericHeroArt.h"

#include "ArtColours.h"
#include "ArtworkLayers.h"

namespace art
{

void paintGenericHeroArt (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour primary, float cx,
                          float cy, float s, juce::Point<float> hero)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth();
    const float bottom = area.getBottom();
    const juce::Colour horizon (0xff8e1d63);

    juce::ColourGradient sky (juce::Colour (0xff140a2e), cx, y, horizon, cx, cy, false);
    sky.addColour (0.55, juce::Colour (0xff3d1359));
    g.setGradientFill (sky);
    // With the horizon above the area's top the height clamps to zero and no sky is painted.
    g.fillRect (juce::Rectangle<float> (x, juce::jmin (cy, y), w, juce::jmax (0.0f, cy - y)));

    const juce::Colour glow (0xffff4d8d);
    g.setGradientFill (juce::ColourGradient (withAlphaByte (glow, 76), hero.x, hero.y,
                                             withAlphaByte (glow, 0), hero.x + 2.2f * s, hero.y, true));
    g.fillEllipse (hero.x - 2.2f * s, hero.y - 2.2f * s, 4.4f * s, 4.4f * s);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffb24a).interpolatedWith (primary, 0.2f), hero.x,
                                             hero.y - s, juce::Colour (0xffff4d8d), hero.x, hero.y + s, false));
    g.fillEllipse (hero.x - s, hero.y - s, 2.0f * s, 2.0f * s);

    g.setColour (horizon);
    // The stripes sit lower and grow thicker as f runs from 0 to 5/6: from 0.15 s below the centre
    // and 2 px thick to 0.9 s and about 6.2 px.
    for (int i = 0; i < 6; ++i)
    {
        const float f = (float) i / 6.0f;
        g.fillRect (juce::Rectangle<float> (hero.x - s - 4.0f, hero.y + (0.15f + 0.9f * f) * s, 2.0f * s + 8.0f,
                                            2.0f + 5.0f * f));
    }

    g.setGradientFill (juce::ColourGradient (horizon.darker (0.55f), cx, cy, juce::Colour (0xff0a0418), cx, bottom,
                                             false));
    g.fillRect (juce::Rectangle<float> (x, cy, w, juce::jmax (0.0f, bottom - cy)));

    const juce::Colour mist (0xffffd6f2);
    juce::ColourGradient horizonGlow (withAlphaByte (mist, 0), cx, cy - 22.0f, withAlphaByte (mist, 140), cx, cy, false);
    // This stop lands after the end colour, also at 1.0, so the glow climbs to alpha 140 at cy and
    // then drops to nothing; the rectangle's lower 22 px add no colour.
    horizonGlow.addColour (1.0, withAlphaByte (mist, 0));
    g.setGradientFill (horizonGlow);
    g.fillRect (juce::Rectangle<float> (x, cy - 22.0f, w, 44.0f));

    paintPerspectiveGrid (g, area, cx, cy, juce::Colour (0xff20e6ff), juce::Colour (0xffff2e9a));
}

void paintGenericScene (juce::Graphics& g, const HeroScene& scene)
{
    paintGenericHeroArt (g, scene.area, scene.primary, scene.cx, scene.cy, scene.s, scene.hero);
}

} // namespace art
