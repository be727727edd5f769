/*
 * Paints the Dovetone Fix look in layers. The backdrop lays a three-stop vertical wash, then a
 * radial glow, then a raster of faint dark hairlines, each blended over the one before. The
 * remaining functions pass the fixed style and the scene's values on to that backdrop or to the
 * shared overlay, foreground and outline code.
 */
#include "DovetoneFixHeroArt.h"

#include "HeroForeground.h"
#include "HeroOverlay.h"

namespace art
{

void paintDovetoneFixHeroArt (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour glowColour,
                              juce::Point<float> glowCentre, float glowRadius)
{
    if (area.isEmpty())
        return;

    const float midX = area.getCentreX();
    juce::ColourGradient wash (juce::Colour (0xff021028), midX, area.getY(),
                               juce::Colour (0xff062850), midX, area.getBottom(), false);
    wash.addColour (0.5, juce::Colour (0xff0a3868));
    g.setGradientFill (wash);
    g.fillRect (area);

    if (glowRadius > 0.0f)
    {
        // The gradient reaches zero at 2.4 radii but the disc ends at 2.1, so its rim keeps an
        // eighth of the centre's alpha, about 6 of 46 (0x2e).
        const juce::ColourGradient glow (glowColour.withAlpha ((juce::uint8) 0x2e), glowCentre,
                                         glowColour.withAlpha ((juce::uint8) 0), glowCentre.translated (2.4f * glowRadius, 0.0f),
                                         true);
        g.setGradientFill (glow);
        const float diameter = 4.2f * glowRadius;
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (glowCentre));
    }

    // The raster is counted in whole steps so rounding never drops the line on the right edge.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x08));
    // The epsilon is counted in steps, so it forgives 0.0008 px: a width of 79.9995 still gives 10
    // steps and 11 lines, at 0, 8 and so on up to 80.
    const int steps = (int) std::floor (area.getWidth() / 8.0f + 1.0e-4f);
    for (int i = 0; i <= steps; ++i)
        g.fillRect (area.getX() + 8.0f * (float) i, area.getY(), 0.4f, area.getHeight());
}

void paintDovetoneFixBaseScene (juce::Graphics& g, const HeroScene& scene)
{
    paintDovetoneFixHeroArt (g, scene.area, scene.secondary, scene.hero, scene.s);
}

void paintDovetoneFixPanel (juce::Graphics& g, juce::Rectangle<float> area, float headerHeight)
{
    // The handset's panel reads no colour and no hero point of the scene, only its band.
    const auto scene = HeroScene::make (area, {}, {}, {}, headerHeight, true);
    paintHeroOverlay (g, area, heroStyle::dovetoneFix, headerHeight, scene.primary, scene.cx, scene.cy, scene.s,
                      scene.hero, true);
}

void paintDovetoneFixScene (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour letterColour)
{
    paintHeroForeground (g, area, heroStyle::dovetoneFix, letterColour);
}

juce::Path makeDeviceOutline (juce::Rectangle<float> area)
{
    return makeHeroFramePath (area, heroStyle::dovetoneFix);
}

} // namespace art
