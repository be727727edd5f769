/*
 * Computes where the dark screen panel sits and paints it, along with a vignette for the area's
 * corners. heroOverlayBand feeds heroPanelBounds, and both the painting and heroHandsetGlass start
 * from that rectangle, so a caller placing content on the glass gets the geometry that is drawn.
 * paintHeroOverlay works back to front: a cover for the two marble styles, the panel fill, its two
 * outlines, then at most one ornament chosen by style. Wherever a painter cuts pixels out of the
 * clip it does so under a ScopedSaveState, so the caller's clip comes back.
 */
#include "HeroOverlay.h"

#include "ArtColours.h"

namespace art
{
namespace
{

struct PanelColours
{
    juce::uint32 top, bottom;
};

// Both colours need alpha 0xff: for styles 5 and 6 paintHeroOverlay leaves the cover out behind
// the panel's middle, and a translucent panel would let the backdrop through there.
PanelColours panelColours (HeroArtStyle style) noexcept
{
    switch (style)
    {
        case heroStyle::dabro4Track:    return { 0xff060305, 0xff180810 };
        case heroStyle::quorlaneLoud:   return { 0xff02140e, 0xff0e3a28 };
        case heroStyle::kindoraLab:     return { 0xff050318, 0xff16102e };
        case heroStyle::dovetoneFix:    return { 0xff02182e, 0xff0c4a72 };
        case heroStyle::halvioTune:     return { 0xff08080a, 0xff1a1a20 };
        case heroStyle::halvioTuneNoir: return { 0xff030305, 0xff121218 };
        case heroStyle::ravik:          return { 0xff051014, 0xff0e282c };
        default:                        return { 0xff050508, 0xff0c0c14 };
    }
}

// Takes a diameter, so a factor of 2.7 at a call site means a radius of 1.35.
juce::Rectangle<float> circleAround (juce::Point<float> centre, float diameter) noexcept
{
    return juce::Rectangle<float> (diameter, diameter).withCentre (centre);
}

void paintBoltRing (juce::Graphics& g, juce::Colour primary, float s, juce::Point<float> hero)
{
    g.setColour (withAlphaByte (primary, 89));
    g.drawEllipse (circleAround (hero, 2.7f * s), 5.0f);

    for (int k = 0; k < 8; ++k)
    {
        const float angle = (float) k * juce::MathConstants<float>::pi / 4.0f;
        // The ring above has radius 1.35 s, so each bolt is centred on its line; 3.5 is half the
        // bolt's size. With y pointing down, k = 2 lands straight below the hero point.
        const juce::Rectangle<float> bolt (hero.x + 1.35f * s * std::cos (angle) - 3.5f,
                                           hero.y + 1.35f * s * std::sin (angle) - 3.5f, 7.0f, 7.0f);
        g.setColour (withAlphaByte (juce::Colour (0xffc8c8d0), 140));
        g.fillEllipse (bolt);
        g.setColour (withAlphaByte (juce::Colours::black, 128));
        g.drawEllipse (bolt, 1.0f);
    }
}

void paintAirHalo (juce::Graphics& g, juce::Colour primary, float cy, float s, juce::Point<float> hero)
{
    // The gradient runs out at 2.6 s but the disc ends at 1.9 s, so the glow stops at a visible
    // rim with alpha near 15 (56 * 0.7 / 2.6) instead of fading away.
    g.setGradientFill (juce::ColourGradient (withAlphaByte (primary, 56), hero.x, hero.y,
                                             withAlphaByte (primary, 0), hero.x + 2.6f * s, hero.y, true));
    g.fillEllipse (circleAround (hero, 3.8f * s));
    g.setColour (withAlphaByte (juce::Colour (0xffdfffee), 115));
    g.drawEllipse (circleAround (hero, 2.35f * s), 3.2f);
    g.setColour (withAlphaByte (primary, 140));
    g.drawEllipse (circleAround (hero, 2.05f * s), 2.0f);
    g.setColour (withAlphaByte (primary, 51));
    g.fillEllipse (juce::Rectangle<float> (4.5f * s, 1.1f * s).withCentre ({ hero.x, cy + 0.85f * s }));
}

void paintRippleRings (juce::Graphics& g, juce::Colour primary, float s, juce::Point<float> hero)
{
    for (float k : { 1.35f, 1.75f, 2.15f, 2.55f })
    {
        // Fades outwards, from 0.14 on the innermost ring to 0.08 on the outermost.
        g.setColour (withAlphaFraction (primary, (2.55f - k) * 0.05f + 0.08f));
        g.drawEllipse (juce::Rectangle<float> (2.0f * k * s, 1.65f * k * s).withCentre (hero), 2.4f);
    }
    g.setColour (withAlphaByte (primary, 89));
    g.fillEllipse (circleAround (hero, 10.0f));
}

// Shared by paintHandsetScreen and heroHandsetGlass; both then take off 5 px, and the two insets
// must stay equal for the reported glass to match the painted one.
juce::Rectangle<float> handsetScreenIn (juce::Rectangle<float> panel) noexcept
{
    return { panel.getX() + 10.0f, panel.getY() + 8.0f, juce::jmax (0.0f, panel.getWidth() - 20.0f),
             juce::jmax (0.0f, panel.getHeight() - 16.0f) };
}

void paintHandsetScreen (juce::Graphics& g, juce::Rectangle<float> panel, float r)
{
    const auto screen = handsetScreenIn (panel);
    g.setColour (withAlphaByte (juce::Colour (0xff8a96a8), 140));
    g.drawRoundedRectangle (screen, r - 4.0f, 3.5f);
    g.setColour (juce::Colour (0xff1a222e));
    g.drawRoundedRectangle (screen.reduced (3.0f), r - 6.0f, 1.6f);

    const auto glass = screen.reduced (5.0f);

    // Past the screen's centre the reflection is fully transparent and changes nothing, so the
    // quarter of the glass beyond it on both axes is left out.
    juce::Graphics::ScopedSaveState saved (g);
    // Rounding up and adding 1 starts the cut clear of the centre and ends it just past the glass.
    // A panel (36, 120, 528, 278) has its screen centre at (300, 259), so the cut runs from (301,
    // 260) to (550, 386).
    const int fromX = (int) std::ceil (screen.getCentreX()) + 1, fromY = (int) std::ceil (screen.getCentreY()) + 1;
    const int toX = (int) std::ceil (glass.getRight()) + 1, toY = (int) std::ceil (glass.getBottom()) + 1;
    if (toX > fromX && toY > fromY)
        g.excludeClipRegion ({ fromX, fromY, toX - fromX, toY - fromY });

    g.setGradientFill (juce::ColourGradient (withAlphaByte (juce::Colours::white, 26), screen.getX(), screen.getY(),
                                             juce::Colours::transparentBlack, screen.getCentreX(), screen.getCentreY(),
                                             false));
    g.fillRoundedRectangle (glass, r - 8.0f);
}

void paintMarbleMedallion (juce::Graphics& g, float s, juce::Point<float> hero)
{
    // The opaque inner disc covers all but a 0.2 s wide border of the first one, and the thin line
    // at diameter 2.1 s runs along the middle of that border.
    g.setColour (withAlphaByte (juce::Colour (0xff3a0810), 217));
    g.fillEllipse (circleAround (hero, 2.3f * s));
    g.setColour (juce::Colour (0xff1a0408));
    g.fillEllipse (circleAround (hero, 1.9f * s));
    g.setColour (withAlphaByte (juce::Colour (0xffc9a227), 56));
    g.drawEllipse (circleAround (hero, 2.1f * s), 2.0f);
}

} // namespace

float heroOverlaySize (HeroArtStyle style) noexcept
{
    switch (style)
    {
        case heroStyle::dabro4Track:  return 8.0f;
        case heroStyle::quorlaneLoud: return 36.0f;
        case heroStyle::dovetoneFix:  return 30.0f;
        case heroStyle::ravik:        return 10.0f;
        default:                      return 18.0f;
    }
}

float heroOverlayBand (juce::Rectangle<float> area, float heroBand) noexcept
{
    // The first term caps the band at the height available, so heroPanelBounds can subtract it
    // without going negative. For heroBand 96, a height of 500 gives min(358, 80) = 80, while 200
    // gives 58 and an empty panel.
    return juce::jmin (juce::jmax (0.0f, area.getHeight() - 142.0f), juce::jmax (heroBand - 16.0f, 4.0f));
}

juce::Rectangle<float> heroPanelBounds (juce::Rectangle<float> area, float heroBand) noexcept
{
    const float band = heroOverlayBand (area, heroBand);
    // Once the area is at least 142 high, the bottom edge stays at y + h - 102 whatever the band
    // is; a larger band only moves the top down.
    return { area.getX() + 36.0f, area.getY() + 40.0f + band, juce::jmax (0.0f, area.getWidth() - 72.0f),
             juce::jmax (0.0f, area.getHeight() - 142.0f) - band };
}

juce::Rectangle<float> heroHandsetGlass (juce::Rectangle<float> area, float heroBand) noexcept
{
    return handsetScreenIn (heroPanelBounds (area, heroBand)).reduced (5.0f);
}

void paintHeroVignette (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Inside 0.72 of the radius the gradient is fully transparent and leaves every pixel as it
    // is, so three rectangles inscribed in a circle a little smaller than that are left out.
    juce::Graphics::ScopedSaveState saved (g);
    const auto centre = area.getCentre();
    const float inner = 0.7f * centre.getDistanceFrom (area.getTopLeft()) - 2.0f;

    for (float angle : { 0.35f, 0.785f, 1.22f })
    {
        // The angles give a wide, a square and a tall rectangle, rounded inwards to stay within
        // the circle. An 800 x 600 area has radius 500, so inner is 348, short of the 360 where
        // darkening starts. A tiny area makes inner negative, and the size test below skips the
        // cut.
        const float halfWidth = inner * std::cos (angle), halfHeight = inner * std::sin (angle);
        const int left = (int) std::ceil (centre.x - halfWidth), right = (int) std::floor (centre.x + halfWidth);
        const int top = (int) std::ceil (centre.y - halfHeight), bottom = (int) std::floor (centre.y + halfHeight);
        if (right > left && bottom > top)
            g.excludeClipRegion ({ left, top, right - left, bottom - top });
    }

    juce::ColourGradient vignette (juce::Colours::transparentBlack, area.getCentreX(), area.getCentreY(),
                                   withAlphaByte (juce::Colours::black, 0x47), area.getX(), area.getY(), true);
    vignette.addColour (0.72, juce::Colours::transparentBlack);
    g.setGradientFill (vignette);
    g.fillRect (area);
}

void paintHeroOverlay (juce::Graphics& g, juce::Rectangle<float> area, HeroArtStyle style, float heroBand,
                       juce::Colour primary, float cx, float cy, float s, juce::Point<float> hero,
                       bool simpleView)
{
    juce::ignoreUnused (cx);
    style = normalisedHeroStyle (style);

    const float band = heroOverlayBand (area, heroBand);
    const auto panel = heroPanelBounds (area, heroBand);
    // Gives 6 for styles 1 and 7, 28 for 2, 22 for 4 and 10 for the rest; the handset screen
    // subtracts up to 8 from its 22.
    const float r = juce::jmax (heroOverlaySize (style) - 8.0f, 6.0f);
    const bool marble = style == heroStyle::halvioTune || style == heroStyle::halvioTuneNoir;

    if (marble)
    {
        // The panel drawn next is opaque over its middle, so the cover is only laid around it.
        juce::Graphics::ScopedSaveState saved (g);
        // The cut stays between the rounded corners over the full height, because the cover must
        // still show in the corner gaps. A panel 528 wide at x = 36 with r = 10 is cut from 47 to
        // 553.
        const int left = (int) std::ceil (panel.getX() + r) + 1, right = (int) std::floor (panel.getRight() - r) - 1;
        const int top = (int) std::ceil (panel.getY()) + 1, bottom = (int) std::floor (panel.getBottom()) - 1;
        if (right > left && bottom > top)
            g.excludeClipRegion ({ left, top, right - left, bottom - top });

        g.setColour (juce::Colour (0xff0b0b0f));
        g.fillRect (juce::Rectangle<float> (area.getX() + 30.0f, area.getY() + 34.0f + band,
                                            juce::jmax (0.0f, area.getWidth() - 60.0f),
                                            juce::jmax (0.0f, juce::jmax (0.0f, area.getHeight() - 130.0f) - band)));
    }

    // An empty panel would still leave its outlines as a line; it shows nothing instead.
    if (panel.getWidth() > 0.0f && panel.getHeight() > 0.0f)
    {
        const auto colours = panelColours (style);
        g.setGradientFill (juce::ColourGradient (juce::Colour (colours.top), panel.getCentreX(), panel.getY(),
                                                 juce::Colour (colours.bottom), panel.getCentreX(), panel.getBottom(),
                                                 false));
        g.fillRoundedRectangle (panel, r);

        // The order matters: the rim spans 0.5 to 2.5 px inside the panel and the dark edge
        // reaches 1.8 px in, so drawing the edge second dims the rim and leaves roughly 0.7 px of
        // it bright.
        g.setColour (withAlphaFraction (juce::Colours::white, style == heroStyle::quorlaneLoud ? 0.18f : 0.12f));
        g.drawRoundedRectangle (panel.reduced (1.5f), r - 1.0f, 2.0f);
        g.setColour (withAlphaByte (juce::Colours::black, 0xa6));
        g.drawRoundedRectangle (panel.reduced (0.4f), r, 2.8f);
    }

    if (! simpleView)
        return;

    // The handset screen follows the panel; the other ornaments are placed by hero and s. Styles 0
    // and 7 have none.
    switch (style)
    {
        case heroStyle::dabro4Track:    paintBoltRing (g, primary, s, hero); break;
        case heroStyle::quorlaneLoud:   paintAirHalo (g, primary, cy, s, hero); break;
        case heroStyle::kindoraLab:     paintRippleRings (g, primary, s, hero); break;
        case heroStyle::dovetoneFix:    paintHandsetScreen (g, panel, r); break;
        case heroStyle::halvioTune:
        case heroStyle::halvioTuneNoir: paintMarbleMedallion (g, s, hero); break;
        default: break;
    }
}

} // namespace art
