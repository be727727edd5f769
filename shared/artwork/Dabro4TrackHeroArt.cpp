/*
 * Paints a night scene from back to front, then offers thin wrappers that hand the panel and
 * device frame of the same style to the shared overlay and foreground painters. The order of the
 * layers matters: the opaque floor hides whatever the bolt and the glow leave below the horizon,
 * and rain falls over the floor but under the lamps. Each random layer builds its own generator
 * from a fixed seed, so changing the draws in one leaves the others as they were.
 */
#include "Dabro4TrackHeroArt.h"

#include "ArtColours.h"
#include "ArtworkLayers.h"

#include <cmath>

namespace art
{
namespace
{

constexpr juce::int64 hazeSeed = 3648;
constexpr juce::uint32 starSeed = 3710;
constexpr juce::int64 boltSeed = 45079;
constexpr juce::int64 rainSeed = 2589;
constexpr juce::int64 lampSeed = 47659;

void paintSkyAndHaze (juce::Graphics& g, juce::Rectangle<float> a, float centreX, float h)
{
    juce::ColourGradient sky (juce::Colour (0xff050507), centreX, a.getY(), juce::Colour (0xff17090f), centreX, h, false);
    sky.addColour (0.6, juce::Colour (0xff0d060c));
    g.setGradientFill (sky);
    // With the horizon above the top edge the height clamps to 0 and no sky is filled.
    g.fillRect (juce::Rectangle<float> (a.getX(), juce::jmin (h, a.getY()), a.getWidth(), juce::jmax (0.0f, h - a.getY())));

    const juce::Colour haze (0xff0a0a0e);
    juce::Random rng (hazeSeed);
    for (int i = 0; i < 6; ++i)
    {
        // Each draw has its own statement because C++ does not fix the order in which the
        // arguments of one call are evaluated; merging them could move the haze between builds.
        const float x = a.getX() + a.getWidth() * rng.nextFloat();
        const float y = a.getY() + (h - a.getY()) * (0.05f + 0.35f * rng.nextFloat());
        const float e = a.getWidth() * (0.18f + 0.22f * rng.nextFloat());
        // The gradient fades to nothing at distance e, which the ellipse reaches only at its left
        // and right ends. Its top and bottom lie at 0.35e, where about 65% of the alpha is left,
        // so those edges stay faintly visible.
        g.setGradientFill (juce::ColourGradient (withAlphaByte (haze, 0x8c), x, y, withAlphaByte (haze, 0), x + e, y, true));
        g.fillEllipse (x - e, y - 0.35f * e, 2.0f * e, 0.7f * e);
    }
}

void paintBolt (juce::Graphics& g, juce::Rectangle<float> a, float h, juce::Colour colourB)
{
    float x = a.getX() + 0.14f * a.getWidth();
    float y = a.getY() + 12.0f;
    juce::Path bolt;
    bolt.startNewSubPath (x, y);

    juce::Random rng (boltSeed);
    // Each step goes down by 18 to 44, so the loop ends, and the last point can fall up to 14
    // below the horizon. The floor painted later covers that overshoot. The sideways step runs
    // from -11.7 to 14.3, a slight drift to the right.
    while (y < h - 30.0f)
    {
        x += (rng.nextFloat() - 0.45f) * 26.0f;
        y += 18.0f + 26.0f * rng.nextFloat();
        bolt.lineTo (x, y);
    }

    // One path is stroked twice, first as a wide faint halo and then as a thin coloured core that
    // must lie on top.
    g.setColour (withAlphaByte (juce::Colours::white, 0x0d));
    g.strokePath (bolt, juce::PathStrokeType (3.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (withAlphaByte (colourB, 0x29));
    g.strokePath (bolt, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void paintRain (juce::Graphics& g, juce::Rectangle<float> a, juce::Colour rain)
{
    juce::Random rng (rainSeed);
    for (int i = 0; i < 36; ++i)
    {
        const float x = a.getX() + a.getWidth() * rng.nextFloat();
        const float y = a.getY() + a.getHeight() * rng.nextFloat();
        const float length = 8.0f + 16.0f * rng.nextFloat();
        // Gives alpha bytes of about 5 to 12, so single streaks are barely visible.
        const float alpha = 0.018f + 0.028f * rng.nextFloat();
        g.setColour (withAlphaFraction (rain, alpha));
        // The streak leans left as it falls: a length of 16 moves it 3.52 sideways. Streaks start
        // inside the area but may end up to 24 below it, and nothing here clips them.
        g.drawLine (x, y, x - 0.22f * length, y + length, 0.6f);
    }
}

void paintHorizonAndLamps (juce::Graphics& g, juce::Rectangle<float> a, float h, float radius,
                           juce::Point<float> sun, juce::Colour colourA)
{
    const float right = a.getRight();
    // Half the width of the break in the horizon; a radius of 50 leaves 70 free on each side of
    // the sun.
    const float gap = 1.4f * radius;

    g.setColour (withAlphaByte (juce::Colour (0xff3a3a44), 0xe6));
    g.drawLine (a.getX(), h, sun.x - gap, h, 1.6f);
    g.drawLine (sun.x + gap, h, right, h, 1.6f);

    juce::Random rng (lampSeed);
    // A skipped lamp still takes the spacing draw, since continue goes on to the loop's step. It
    // takes none of the draws in the body, so moving the sun can change the spacing and
    // reflections of the lamps to its right.
    for (float x = a.getX() + 60.0f; x < right - 30.0f; x += 130.0f + 40.0f * rng.nextFloat())
    {
        // Lamps under the sun are left out, and so are their draws.
        if (std::abs (x - sun.x) < gap)
            continue;

        g.setColour (withAlphaByte (juce::Colour (0xff4a4a56), 0xa6));
        g.drawLine (x - 6.0f, h - 5.0f, x + 6.0f, h + 5.0f, 1.2f);
        g.drawLine (x - 6.0f, h + 5.0f, x + 6.0f, h - 5.0f, 1.2f);

        if (rng.nextFloat() > 0.35f)
        {
            const float length = 14.0f + 30.0f * rng.nextFloat();
            g.setGradientFill (juce::ColourGradient (withAlphaByte (colourA, 0x8c), x, h + 4.0f,
                                                     withAlphaByte (colourA, 0), x, h + 4.0f + length, false));
            g.fillRect (juce::Rectangle<float> (x - 0.8f, h + 4.0f, 1.6f, length));
            g.setColour (withAlphaByte (colourA, 0x80));
            g.fillEllipse (juce::Rectangle<float> (3.0f, 3.0f).withCentre ({ x, h + 4.0f + 0.85f * length }));
        }

        g.setColour (withAlphaByte (colourA, 0x66));
        g.fillEllipse (juce::Rectangle<float> (2.6f, 2.6f).withCentre ({ x, h }));
    }
}

} // namespace

void paintDabro4TrackHeroArt (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colourA,
                              juce::Colour colourB, juce::Colour rain, float centreX, float horizonY,
                              float radius, juce::Point<float> sun)
{
    const float h = horizonY;
    const float bottom = area.getBottom();

    paintSkyAndHaze (g, area, centreX, h);
    paintSparkles (g, area, h, 34, starSeed, juce::Colour (0xff9a94a8));
    paintBolt (g, area, h, colourB);

    // The gradient's reach equals the radius of the ellipse below, so the glow is fully faded at
    // its rim. Change both factors together or a hard edge appears.
    g.setGradientFill (juce::ColourGradient (withAlphaByte (colourA, 0x38), sun.x, sun.y,
                                             withAlphaByte (colourA, 0), sun.x + 2.0f * radius, sun.y, true));
    g.fillEllipse (sun.x - 2.0f * radius, sun.y - 2.0f * radius, 4.0f * radius, 4.0f * radius);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff120608), centreX, h, juce::Colour (0xff030303), centreX, bottom, false));
    g.fillRect (juce::Rectangle<float> (area.getX(), h, area.getWidth(), juce::jmax (0.0f, bottom - h)));

    // Only the floor lines take this reduced alpha: 255 becomes 204. The fan colour keeps the
    // alpha of colourB and is darkened in its channels alone.
    const auto grid = scaledRgb (colourA, 0.8f).withAlpha ((juce::uint8) juce::roundToInt (colourA.getAlpha() * 0.8f));
    paintPerspectiveGrid (g, area, centreX, h, grid, scaledRgb (colourB, 1.0f / 1.35f));

    paintRain (g, area, rain);
    paintHorizonAndLamps (g, area, h, radius, sun, colourA);
}

// The fields are passed by position, with three colours in a row and then three floats, so a
// swapped pair would still compile.
void paintDabro4TrackScene (juce::Graphics& g, const HeroScene& scene)
{
    paintDabro4TrackHeroArt (g, scene.area, scene.primary, scene.secondary, scene.tertiary, scene.cx, scene.cy,
                             scene.s, scene.hero);
}

} // namespace art

#include "HeroForeground.h"
#include "HeroOverlay.h"

namespace art
{

void paintDabro4TrackPanel (juce::Graphics& g, juce::Rectangle<float> area, float headerHeight, juce::Colour accent,
                            float radius, juce::Point<float> sun, bool simple)
{
    // The centre line and the height 60% down are worked out here from the area, while the sun and
    // radius come from the caller.
    paintHeroOverlay (g, area, heroStyle::dabro4Track, headerHeight, accent, area.getCentreX(),
                      area.getY() + 0.6f * area.getHeight(), radius, sun, simple);
}

juce::Path makeDabro4TrackDevicePath (juce::Rectangle<float> area)
{
    return makeHeroFramePath (area, heroStyle::dabro4Track);
}

void paintDabro4TrackDevice (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent)
{
    paintHeroForeground (g, area, heroStyle::dabro4Track, accent);
}

} // namespace art
