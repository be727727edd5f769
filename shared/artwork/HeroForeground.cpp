/*
 * Builds and paints the device body around the screen opening. One function gives the outline per
 * style, another a set of whole-pixel rectangles known to lie inside it, and the painter uses
 * both. It first lays the surround, shadow and dark outline where they can still be seen, then
 * clips to the outline and covers the inside with an opaque body, its highlights and the fixtures.
 * The outline and the inner rectangles repeat the same measurements, so a change to one shape has
 * to be made in both.
 */
#include "HeroForeground.h"

#include "ArtColours.h"
#include "DeviceFixtures.h"
#include "HeroOverlay.h"
#include "PathShadow.h"

#include <NeonPainters.h>

namespace art
{
namespace
{

struct BodyColours
{
    juce::uint32 surround, top, bottom;
    float stop;            // position of the middle stop, 0 when there is none
    // Read only when stop is above zero, so rows without a middle stop leave it at 0.
    juce::uint32 middle;
};

// The top and bottom colours have full alpha, as do the middle ones in use. The painter relies on
// this when it skips the surround under the body.
BodyColours bodyColours (HeroArtStyle style) noexcept
{
    switch (style)
    {
        case heroStyle::dabro4Track:    return { 0xff060406, 0xff36363e, 0xff08080c, 0.0f, 0 };
        case heroStyle::quorlaneLoud:   return { 0xff020806, 0xff246048, 0xff04140c, 0.5f, 0xff124030 };
        case heroStyle::kindoraLab:     return { 0xff04030c, 0xff32305a, 0xff0a0a18, 0.0f, 0 };
        case heroStyle::dovetoneFix:    return { 0xff04080e, 0xff4a5668, 0xff121820, 0.45f, 0xff2e3644 };
        case heroStyle::halvioTune:     return { 0xff070607, 0xff32323a, 0xff0c0c10, 0.55f, 0xff1c1c24 };
        case heroStyle::halvioTuneNoir: return { 0xff070607, 0xff404048, 0xff0a0a0e, 0.0f, 0 };
        case heroStyle::ravik:          return { 0xff030809, 0xff243840, 0xff060e10, 0.0f, 0 };
        default:                        return { 0xff050508, 0xff36363e, 0xff08080c, 0.0f, 0 };
    }
}

/** Rows of the area split into disjoint integer bands that together cover every pixel outside
    the opening's straight-edged middle, so the blur runs only where the surround is visible. */
juce::Array<juce::Rectangle<int>> shadowBands (juce::Rectangle<float> area, juce::Rectangle<float> opening,
                                               float corner)
{
    const auto whole = area.getSmallestIntegerContainer();
    juce::Array<juce::Rectangle<int>> bands;

    // For an area of 400 x 600 at the origin and a corner of 20, the opening spans 30..370 by
    // 34..504. The top band is then rows 0..55, the bottom band rows 483..600, and the side bands
    // are columns 0..31 and 369..400 between them. The extra pixel on each edge covers
    // antialiasing.
    const int topEnd = (int) std::ceil (opening.getY() + corner) + 1;
    const int bottomStart = (int) std::floor (opening.getBottom() - corner) - 1;
    const int leftEnd = (int) std::ceil (opening.getX()) + 1;
    const int rightStart = (int) std::floor (opening.getRight()) - 1;

    // An opening too small to have a straight-edged middle falls back to one band over the whole
    // area, which costs more blur but misses nothing.
    if (opening.isEmpty() || topEnd >= bottomStart || leftEnd >= rightStart)
    {
        bands.add (whole);
        return bands;
    }

    bands.add (whole.withBottom (juce::jmax (whole.getY(), topEnd)));
    bands.add (whole.withTop (juce::jmin (whole.getBottom(), bottomStart)));

    // The side bands take only the rows left between the top and bottom bands, which keeps all
    // four disjoint.
    const auto middle = whole.withTop (juce::jmax (whole.getY(), topEnd)).withBottom (juce::jmin (whole.getBottom(), bottomStart));
    bands.add (middle.withRight (juce::jmax (middle.getX(), leftEnd)));
    bands.add (middle.withLeft (juce::jmin (middle.getRight(), rightStart)));
    return bands;
}

/** Adds the integer rectangle [left, right) x [top, bottom) shrunk to whole pixels, when not empty. */
void addInner (juce::RectangleList<int>& list, float left, float top, float right, float bottom)
{
    // Rounding inwards keeps partly covered pixels out: 13.4 to 20.6 becomes 14 to 20. The size
    // test drops the inverted ranges that small areas produce.
    const int l = (int) std::ceil (left), t = (int) std::ceil (top);
    const int r = (int) std::floor (right), b = (int) std::floor (bottom);
    if (r > l && b > t)
        list.add ({ l, t, r - l, b - t });
}

/** Two rectangles that a rounded quadrilateral with near-vertical sides surely covers: a pixel
    inside its straight edges and clear of every corner's rounding. */
void addQuadInterior (juce::RectangleList<int>& list, juce::Point<float> a, juce::Point<float> b,
                      juce::Point<float> c, juce::Point<float> d, float r1, float r2)
{
    // The corners run clockwise from the top left. Where the sides slant, the inner x of each side
    // counts: tops at 18 and bottoms at 4 from the left give a left limit of 19.
    const float left = juce::jmax (a.x, d.x) + 1.0f, right = juce::jmin (b.x, c.x) - 1.0f;
    const float top = juce::jmax (a.y, b.y) + 1.0f, bottom = juce::jmin (c.y, d.y) - 1.0f;
    // The larger radius serves both ends, so the result holds whichever end is rounder. The two
    // rectangles form a cross, one full width and short of the corners in height, the other the
    // reverse.
    const float r = juce::jmax (r1, r2);
    addInner (list, left, top + r, right, bottom - r);
    addInner (list, left + r, top, right - r, bottom);
}

void addQuad (juce::Path& path, float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy,
              float r1, float r2)
{
    nui::addRoundedQuad (path, { ax, ay }, { bx, by }, { cx, cy }, { dx, dy }, r1, r2);
}

} // namespace

// Leaving out a part of the outline, such as a cap or neck, only costs some extra painting.
// Listing a pixel the body doesn't fully cover would leave it without its surround, so these
// rectangles must stay on the small side.
juce::RectangleList<int> heroFrameInterior (juce::Rectangle<float> area, HeroArtStyle style)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth();
    const float right = area.getRight(), bottom = area.getBottom();
    juce::RectangleList<int> inside;

    switch (normalisedHeroStyle (style))
    {
        case heroStyle::dabro4Track:
            addQuadInterior (inside, { x + 11, y + 27.2f }, { right - 11, y + 27.2f }, { right - 11, bottom - 2 }, { x + 11, bottom - 2 }, 6, 10);
            addQuadInterior (inside, { x + 4, y + 2 }, { right - 4, y + 2 }, { right - 3, y + 33 }, { x + 3, y + 33 }, 10, 4);
            break;

        case heroStyle::quorlaneLoud:
        {
            addQuadInterior (inside, { x + 6, y + 4 }, { right - 6, y + 4 }, { right - 6, bottom - 80 }, { x + 6, bottom - 80 }, 38, 30);
            // The base ellipse holds the rectangle of half-diagonals a / sqrt 2, b / sqrt 2.
            const float c = juce::jmax (0.0f, 0.7f * w + 14.0f);
            const float l = x + 0.5f * w + 5.0f - 0.35f * w;
            const float ex = l + 0.5f * c, ey = bottom - 96.16f + 0.5f * 95.16f;
            // With a half-width a and half-height b, the point (0.7071 a, 0.7071 b) lies on the
            // ellipse, as the two squares add up to one; the pixel taken off moves it inside. A
            // width of 400 gives c = 294, hx about 103 and hy about 33.
            const float hx = 0.5f * c * 0.7071f - 1.0f, hy = 0.5f * 95.16f * 0.7071f - 1.0f;
            addInner (inside, ex - hx, ey - hy, ex + hx, ey + hy);
            break;
        }

        case heroStyle::kindoraLab:
            addQuadInterior (inside, { x + 18, y + 2 }, { right - 18, y + 2 }, { right - 4, bottom - 2 }, { x + 4, bottom - 2 }, 22, 12);
            break;

        case heroStyle::dovetoneFix:
            addQuadInterior (inside, { x + 8, y + 2 }, { right - 8, y + 2 }, { right - 20, bottom - 2 }, { x + 20, bottom - 2 }, 40, 52);
            break;

        case heroStyle::halvioTune:
        case heroStyle::halvioTuneNoir:
            addInner (inside, x + 33, y + 2, right - 33, y + 22);      // under the top edge
            addInner (inside, x + 13, y + 22, right - 13, bottom - 2); // the upper case, down past the flare
            // The base's sides are straight from bottom - 84 to bottom - 8; this rectangle stays a
            // pixel inside that stretch and clear of the rounded feet.
            addInner (inside, x + 3, bottom - 83, right - 3, bottom - 9); // the wide base
            break;

        case heroStyle::ravik:
            addQuadInterior (inside, { x + 6, y + 12.24f }, { right - 6, y + 12.24f }, { right - 6, bottom - 2 }, { x + 6, bottom - 2 }, 12, 10);
            break;

        default:
            addInner (inside, x + 1, y + 1, right - 1, bottom - 1);
            break;
    }
    return inside;
}

// The style is matched as given, without normalising, so an unknown value gets a zero offset.
juce::Point<float> heroForegroundOffset (HeroArtStyle style) noexcept
{
    switch (style)
    {
        case heroStyle::dabro4Track:    return { 4.0f, 11.0f };
        case heroStyle::quorlaneLoud:
        case heroStyle::ravik:          return { 6.0f, 6.0f };
        case heroStyle::kindoraLab:     return { 18.0f, 4.0f };
        case heroStyle::dovetoneFix:    return { 8.0f, 20.0f };
        case heroStyle::halvioTune:
        case heroStyle::halvioTuneNoir: return { 12.0f, 2.0f };
        default:                        return { 0.0f, 0.0f };
    }
}

// The margins are 30 px at each side, 34 at the top and 96 at the bottom: 400 x 600 leaves an
// opening of 340 x 470. Small areas clamp to zero size, which callers detect with isEmpty.
juce::Rectangle<float> heroScreenOpening (juce::Rectangle<float> area) noexcept
{
    return { area.getX() + 30.0f, area.getY() + 34.0f, juce::jmax (0.0f, area.getWidth() - 60.0f),
             juce::jmax (0.0f, area.getHeight() - 130.0f) };
}

// For an area 400 px wide at the origin this gives 316 to 344 across and 10.8 to 22.8 down, above
// the opening's top at 34.
juce::Rectangle<float> heroMonitorBadge (juce::Rectangle<float> area) noexcept
{
    // The body's top-right corner is rounded by 38 px from 6 px in; the badge ends 12 px before
    // the straight part of the rim does.
    return { area.getRight() - 6.0f - 38.0f - 12.0f - 28.0f, area.getY() + 10.8f, 28.0f, 12.0f };
}

// The parts of a body are separate sub-paths that overlap on purpose, so the path must keep its
// default non-zero winding; even-odd filling would punch holes where they meet. An unknown style
// gives the plain rectangle.
juce::Path makeHeroFramePath (juce::Rectangle<float> area, HeroArtStyle style)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth();
    const float right = area.getRight(), bottom = area.getBottom(), cx = x + 0.5f * w;
    juce::Path path;

    switch (style)
    {
        case heroStyle::dabro4Track:
            addQuad (path, x + 11, y + 27.2f, right - 11, y + 27.2f, right - 11, bottom - 2, x + 11, bottom - 2, 6, 10);
            // The lid reaches down to y + 33 while the case starts at y + 27.2, so the two join
            // without a gap.
            addQuad (path, x + 4, y + 2, right - 4, y + 2, right - 3, y + 33, x + 3, y + 33, 10, 4);
            break;

        case heroStyle::quorlaneLoud:
        {
            addQuad (path, x + 6, y + 4, right - 6, y + 4, right - 6, bottom - 80, x + 6, bottom - 80, 38, 30);
            const float c = juce::jmax (0.0f, 0.7f * w + 14.0f);
            const float l = cx + 5.0f - 0.35f * w;
            // The neck spans the middle 72 percent of the base ellipse and widens by 40 px a side
            // at its top. It starts 24 px above the case's lower edge and ends inside the ellipse,
            // which ties the two together.
            addQuad (path, l + 0.14f * c - 40, bottom - 104, l + 0.86f * c + 40, bottom - 104, l + 0.86f * c, bottom - 48,
                     l + 0.14f * c, bottom - 48, 6, 4);
            path.addEllipse (l, bottom - 96.16f, c, 95.16f);
            break;
        }

        case heroStyle::kindoraLab:
            addQuad (path, x + 18, y + 2, right - 18, y + 2, right - 4, bottom - 2, x + 4, bottom - 2, 22, 12);
            break;

        case heroStyle::dovetoneFix:
            addQuad (path, x + 8, y + 2, right - 8, y + 2, right - 20, bottom - 2, x + 20, bottom - 2, 40, 52);
            // This cap has a fixed width, 220 px at the top and 280 at the bottom, and doesn't
            // scale with the area.
            addQuad (path, cx - 110, y, cx + 110, y, cx + 140, y + 20, cx - 140, y + 20, 8, 4);
            break;

        case heroStyle::halvioTune:
        case heroStyle::halvioTuneNoir:
            // Drawn clockwise from the top left. The sides stand 12 px in, then an S-curve between
            // bottom - 112 and bottom - 84 flares them out to 2 px for the base.
            path.startNewSubPath (x + 32, y + 1);
            path.lineTo (right - 32, y + 1);
            path.quadraticTo (right - 12, y + 1, right - 12, y + 21);
            path.lineTo (right - 12, bottom - 112);
            path.cubicTo (right - 12, bottom - 98, right - 2, bottom - 100, right - 2, bottom - 84);
            path.lineTo (right - 2, bottom - 8);
            path.quadraticTo (right - 2, bottom - 1, right - 10, bottom - 1);
            path.lineTo (x + 10, bottom - 1);
            path.quadraticTo (x + 2, bottom - 1, x + 2, bottom - 8);
            path.lineTo (x + 2, bottom - 84);
            path.cubicTo (x + 2, bottom - 100, x + 12, bottom - 98, x + 12, bottom - 112);
            path.lineTo (x + 12, y + 21);
            path.quadraticTo (x + 12, y + 1, x + 32, y + 1);
            path.closeSubPath();
            break;

        case heroStyle::ravik:
            addQuad (path, x + 6, y + 12.24f, right - 6, y + 12.24f, right - 6, bottom - 2, x + 6, bottom - 2, 12, 10);
            // The cap ends 6 px below the case's top edge, again so that the shapes overlap.
            addQuad (path, x + 80, y + 1, right - 80, y + 1, right - 54, y + 18.24f, x + 54, y + 18.24f, 8, 2);
            break;

        default:
            addQuad (path, x, y, right, y, right, bottom, x, bottom, 0, 0);
            break;
    }

    return path;
}

void paintHeroForeground (juce::Graphics& g, juce::Rectangle<float> area, HeroArtStyle style, juce::Colour primary,
                          HeroShadowExtent shadow)
{
    // An unknown style is painted with the generic row, but without fixtures at the end.
    const bool known = style >= 0 && style <= 7;
    const HeroArtStyle row = known ? style : heroStyle::generic;
    const float cx = area.getX() + 0.5f * area.getWidth();
    const auto opening = heroScreenOpening (area);
    const float corner = heroOverlaySize (row);
    const auto colours = bodyColours (row);

    juce::Path hole;
    hole.addRectangle (area);
    hole.addRoundedRectangle (opening, corner);
    // The even-odd rule is what cuts the rounded opening out of the area; both the surround and
    // the body use this path as their clip.
    hole.setUsingNonZeroWinding (false);

    const auto frame = makeHeroFramePath (area, row);

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (hole);

        // The body covers its interior opaquely right after, so the surround and its shadow are
        // only worked out where they stay visible: around the outline, outside it, and along the
        // opening's edge, where the body is only partly opaque.
        juce::RectangleList<int> exposed (area.getSmallestIntegerContainer());

        if (shadow == HeroShadowExtent::visibleOnly)
        {
            // With any other shadow extent the exposed list stays the whole area and nothing is
            // skipped.
            for (const auto& inner : heroFrameInterior (area, row))
                exposed.subtract (inner);

            // The opening's edge is put back as a ring: the opening grown by a pixel minus a cross
            // of two rectangles inside it. For an opening of 30..370 by 34..504 and a corner of
            // 20, the ring is 4 px wide along the sides, columns 29..33 on the left, and widens at
            // the corners to take in their curves.
            juce::RectangleList<int> rim (opening.getSmallestIntegerContainer().expanded (1));
            rim.subtract (juce::Rectangle<float> (opening.reduced (corner + 2.0f, 2.0f)).getSmallestIntegerContainer()
                              .reduced (1));
            rim.subtract (juce::Rectangle<float> (opening.reduced (2.0f, corner + 2.0f)).getSmallestIntegerContainer()
                              .reduced (1));
            for (const auto& piece : rim)
                exposed.add (piece.getIntersection (area.getSmallestIntegerContainer()));
        }

        const juce::Colour base (colours.surround);
        {
            // The extra clip has its own saved state, because the outline stroke further down must
            // not be cut to the exposed pieces.
            juce::Graphics::ScopedSaveState inExposed (g);
            g.reduceClipRegion (exposed);
            g.setGradientFill (juce::ColourGradient (liftedTowardWhite (base, 0.8f), cx, area.getY(), base, cx,
                                                     area.getBottom(), false));
            g.fillRect (area);
        }

        juce::RectangleList<int> shaded;
        for (const auto& band : shadowBands (area, opening, corner))
            for (const auto& piece : exposed)
            {
                const auto fragment = band.getIntersection (piece);
                // Bands and exposed pieces are each free of overlaps, so their intersections are
                // too. That matters because addWithoutMerging doesn't check for overlaps.
                if (! fragment.isEmpty())
                    shaded.addWithoutMerging (fragment);
            }
        drawPathShadow (g, frame, withAlphaFraction (juce::Colours::black, 0.85f), 18, { 0, 6 }, shaded);

        g.setColour (withAlphaFraction (juce::Colours::black, 0.55f));
        // The stroke is centred on the outline: the body covers its inner half next, and about 1.5
        // px stay visible outside as a dark contour.
        g.strokePath (frame, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    juce::Graphics::ScopedSaveState inFrame (g);
    // This clip lasts until the function returns, so it also holds the fixtures inside the body.
    // The hole clip of the next block ends sooner, which is why the fixtures get the hole as an
    // argument.
    g.reduceClipRegion (frame);

    {
        juce::Graphics::ScopedSaveState inBody (g);
        g.reduceClipRegion (hole);

        juce::ColourGradient body (juce::Colour (colours.top), cx, area.getY(), juce::Colour (colours.bottom), cx,
                                   area.getBottom(), false);
        // A stop of zero means a plain two-colour gradient. Both kinds run over the area's height,
        // not the outline's.
        if (colours.stop > 0.0f)
            body.addColour (colours.stop, juce::Colour (colours.middle));
        g.setGradientFill (body);
        g.fillRect (area);

        if (row == heroStyle::dovetoneFix || row == heroStyle::quorlaneLoud)
        {
            g.setColour (withAlphaFraction (juce::Colours::white, row == heroStyle::dovetoneFix ? 0.10f : 0.12f));
            // A sheen along the top edge, from y + 3 to y + 15.92; the frame clip trims it at the
            // rounded corners.
            g.fillRect (juce::Rectangle<float> (area.getX() + 10.5f, area.getY() + 3.0f, area.getWidth() - 21.0f, 12.92f));
        }

        if (row == heroStyle::dabro4Track || row == heroStyle::kindoraLab || row == heroStyle::ravik)
            paintBrushedHairlines (g, area);

        g.setGradientFill (juce::ColourGradient (withAlphaFraction (juce::Colours::white, 0.3f), cx, area.getY(),
                                                 withAlphaFraction (juce::Colours::white, 0.04f), cx, area.getBottom(),
                                                 false));
        // The frame clip removes the outer half of this stroke and leaves a 1.5 px light rim. Each
        // sub-path is stroked in full, so the seams where a lid, cap or neck overlaps the case are
        // drawn as well.
        g.strokePath (frame, juce::PathStrokeType (3.0f));
    }

    if (known)
        paintDeviceFixtures (g, area, row, primary, hole);
}

} // namespace art
