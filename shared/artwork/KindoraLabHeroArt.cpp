/*
 * Paints a dark violet sky over a gridded floor, with arcs that grow as the open level falls.
 * paintKindoraLabScene unpacks a HeroScene into the arguments of paintKindoraLabHeroArt, which
 * layers the backdrop from back to front. paintKindoraLabThrowArcs is a separate pass with its own
 * arc fan, clipped to the screen opening. Both turn the level into duck = 1 - openLevel, clamped
 * to 0..1, which drives the count, length, opacity and width of the arcs. The panel and device
 * functions pass their work to the shared hero painters with the style fixed.
 */
#include "KindoraLabHeroArt.h"

#include "ArtColours.h"
#include "ArtworkLayers.h"
#include "HeroForeground.h"
#include "HeroOverlay.h"

namespace art
{

namespace
{
const juce::Colour sparkle (0xffe8e4ff);

/** A quadratic stroke with round ends, the shape every throw arc shares. */
void strokeArc (juce::Graphics& g, juce::Point<float> from, juce::Point<float> control, juce::Point<float> to,
                float width)
{
    juce::Path arc;
    arc.startNewSubPath (from);
    arc.quadraticTo (control, to);
    strokeIfVisible (g, arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

/** The colour with its own alpha multiplied by a factor. */
juce::Colour scaledAlpha (juce::Colour colour, float factor)
{
    // Scales the existing alpha, so a transparent colour stays transparent; the result is cut to a
    // whole number (255 * 0.3 gives 76) and limited to what fits a byte.
    return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, (int) ((float) colour.getAlpha() * factor)));
}
} // namespace

void paintKindoraLabHeroArt (juce::Graphics& g, juce::Rectangle<float> area, float openLevel, juce::Colour colourA,
                             juce::Colour colourB, juce::Colour colourC, float centreX, float horizonY, float scale,
                             juce::Point<float> glowCentre)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth();
    const float bottom = area.getBottom();
    const float duck = 1.0f - juce::jlimit (0.0f, 1.0f, openLevel);
    const float s = scale;
    const auto& P = glowCentre;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff040310), centreX, y, juce::Colour (0xff140a2c), centreX,
                                             horizonY, false));
    g.fillRect (juce::Rectangle<float> (x, juce::jmin (y, horizonY), w, juce::jmax (0.0f, horizonY - y)));

    struct Nebula
    {
        // fx and radius are fractions of the width, fy of the height between the top and the
        // horizon: at w = 1000 the first glow is centred 160 px in, with radius 300.
        float fx, fy, radius;
        juce::Colour colour;
        float alpha;
    };
    const Nebula nebulae[] = { { 0.16f, 0.18f, 0.30f, colourB, 0.05f },
                               { 0.82f, 0.12f, 0.26f, colourC, 0.04f },
                               { 0.68f, 0.42f, 0.34f, colourA, 0.05f } };
    for (const auto& n : nebulae)
    {
        const juce::Point<float> centre (x + n.fx * w, y + n.fy * (horizonY - y));
        const float r = n.radius * w;
        g.setGradientFill (juce::ColourGradient (withAlphaFraction (n.colour, n.alpha), centre.x, centre.y,
                                                 withAlphaFraction (n.colour, 0.0f), centre.x + r, centre.y, true));
        g.fillEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre));
    }

    paintSparkles (g, area, horizonY, 28, 44459, sparkle);

    // The gradient ends at 1.8 s, exactly the ellipse's radius, so the glow has no visible rim.
    g.setGradientFill (juce::ColourGradient (withAlphaFraction (colourB, 0.12f + 0.06f * duck), P.x, P.y,
                                             withAlphaFraction (colourB, 0.0f), P.x + 1.8f * s, P.y, true));
    g.fillEllipse (juce::Rectangle<float> (3.6f * s, 3.6f * s).withCentre (P));

    // Arcs thrown off the glow while the vocal holds the throw down.
    if (duck > 0.2f)
    {
        // Half ducked gives 6 arcs, fully ducked 9.
        const int count = juce::roundToInt (6.0f * duck) + 3;
        // The fixed seed repeats the same lengths on every paint, so the arcs don't flicker; arc i
        // always draws the i-th number, so a changing count leaves the others' random share alone.
        juce::Random random (31296);
        for (int i = 0; i < count; ++i)
        {
            // At full duck the nine arcs start from -1.8 to 1.0 radians; negative angles lie above
            // the glow, as y points down.
            const float a = 0.35f * (float) i - 2.2f + 0.4f * duck;
            const juce::Point<float> start (P.x + 0.9f * s * std::cos (a), P.y + 0.55f * s * std::sin (a));
            const float length = (0.7f + 0.4f * random.nextFloat()) * (2.0f * duck + 1.4f) * s;
            g.setColour (withAlphaFraction ((i % 2) == 1 ? colourB : colourC, 0.04f + 0.1f * duck));
            strokeArc (g, start,
                       { start.x + 0.55f * length * std::cos (a - 0.4f), start.y + 0.7f * length * std::sin (a - 0.55f) },
                       { start.x + length * std::cos (a - 0.9f), start.y + length * std::sin (a - 1.1f) },
                       1.2f + 1.6f * duck);
        }
    }

    // The floor is opaque and has to follow the glow and arcs, since it hides whatever they leave
    // below the horizon. The grid then goes on top.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff100826), centreX, horizonY, juce::Colour (0xff050210),
                                             centreX, bottom, false));
    g.fillRect (juce::Rectangle<float> (x, horizonY, w, juce::jmax (0.0f, bottom - horizonY)));

    paintPerspectiveGrid (g, area, centreX, horizonY, scaledAlpha (colourB, 0.3f), scaledAlpha (colourC, 0.3f));
}

void paintKindoraLabScene (juce::Graphics& g, const HeroScene& scene)
{
    // A scene straight from HeroScene::make has level 1, so duck is 0: no arcs, and the glow at
    // its weakest.
    paintKindoraLabHeroArt (g, scene.area, scene.level, scene.primary, scene.secondary, scene.tertiary, scene.cx,
                            scene.cy, scene.s, scene.hero);
}

void paintKindoraLabThrowArcs (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colourA,
                               juce::Colour colourB, float openLevel)
{
    const float duck = 1.0f - juce::jlimit (0.0f, 1.0f, openLevel);
    if (duck < 0.05f)
        return;

    const auto opening = heroScreenOpening (area);
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (roundedClip (opening.getX(), opening.getY(), opening.getWidth(), opening.getHeight()));
    if (g.isClipEmpty())
        return;

    // Repeats the geometry of HeroScene::make; if the two drift apart, these arcs no longer centre
    // on the backdrop's glow.
    const float s = 0.13f * area.getWidth();
    const juce::Point<float> c (area.getX() + 0.5f * area.getWidth(), area.getY() + 0.6f * area.getHeight() - 0.32f * s);
    // Runs from 6 arcs to 14 at full duck, where the 0.42 steps from -2.6 reach 2.86 radians,
    // nearly a full turn.
    const int count = 6 + (int) (8.0f * duck);
    const float reach = (3.0f * duck + 2.0f) * s;
    const float alpha = 0.04f + 0.12f * duck;
    const float width = 1.5f + 2.5f * duck;

    for (int i = 0; i < count; ++i)
    {
        const float a = 0.42f * (float) i - 2.6f;
        g.setColour (withAlphaFraction ((i % 2) == 1 ? colourA : colourB, alpha));
        strokeArc (g, { c.x + s * std::cos (a), c.y + 0.6f * s * std::sin (a) },
                   { c.x + 0.5f * reach * std::cos (a - 0.5f), c.y + 0.6f * reach * std::sin (a - 0.7f) },
                   { c.x + reach * std::cos (a - 1.2f), c.y + reach * std::sin (a - 1.4f) }, width);
    }
}

void paintKindoraLabPanel (juce::Graphics& g, juce::Rectangle<float> area, float headerHeight, juce::Colour colour,
                           juce::Point<float> glowCentre, float scale, bool simple)
{
    // headerHeight acts as the hero band. The horizon is passed for completeness of the call; this
    // style's ornament does not read it.
    paintHeroOverlay (g, area, heroStyle::kindoraLab, headerHeight, colour, glowCentre.x,
                      area.getY() + 0.6f * area.getHeight(), scale, glowCentre, simple);
}

juce::Path makeKindoraLabDevicePath (juce::Rectangle<float> area)
{
    return makeHeroFramePath (area, heroStyle::kindoraLab);
}

void paintKindoraLabDevice (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    // Covers everything outside the screen opening, so backdrop, arcs and panel have to be painted
    // before it.
    paintHeroForeground (g, area, heroStyle::kindoraLab, colour);
}

} // namespace art
