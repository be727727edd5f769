// The dispatcher: geometry, the screen panel, the vignette rule, the fallback table and the
// base clipping, which must not change a single pixel.
#include "ArtTestSupport.h"

namespace
{
using namespace arttest;

const juce::Rectangle<float> halvioArea (0.0f, 0.0f, 1300.0f, 640.0f);

juce::Image paintHero (int style, bool simple, float band = 96.0f, juce::Rectangle<float> area = halvioArea)
{
    // The image reaches from the origin to the area's right and bottom edges, so pixel and area
    // coordinates agree even for an area that does not start at 0, 0.
    return paintImage ((int) area.getRight(), (int) area.getBottom(), [&] (juce::Graphics& g) {
        art::paintHeroArt (g, area, primary, secondary, tertiary, band, style, simple);
    });
}

/** The four layers painted one after the other with no clipping of the base. */
juce::Image paintLayersUnclipped (int style, bool simple, float band, juce::Rectangle<float> area)
{
    return paintImage ((int) area.getRight(), (int) area.getBottom(), [&] (juce::Graphics& g) {
        // Styles 5 and 6 use the same base painter, so the noir wall has to be asked for through
        // the scene. Without this flag the style 6 reference would show the light wall.
        const auto scene = art::HeroScene::make (area, primary, secondary, tertiary, band, simple,
                                                 style == art::heroStyle::halvioTuneNoir);
        art::heroBasePainter (style) (g, scene);
        // The order of the four layers is part of the reference: the vignette darkens the base but
        // must lie under the overlay and foreground, or it would darken those too.
        if (art::heroStyleHasVignette (style))
            art::paintHeroVignette (g, area);
        art::paintHeroOverlay (g, area, style, band, primary, scene.cx, scene.cy, scene.s, scene.hero, simple);
        art::paintHeroForeground (g, area, style, primary);
    });
}

TEST (HeroScene, GeometryFollowsTheArea)
{
    // The offset area shows that the origin is added to the centre but not to the size: cx is 10 +
    // 500, cy is 20 + 0.6 * 500, and s is 130 with no offset in it. The hero point sits 0.32 * 130
    // = 41.6 above cy, at 278.4.
    const auto scene = art::HeroScene::make ({ 10.0f, 20.0f, 1000.0f, 500.0f }, primary, secondary, tertiary);
    EXPECT_FLOAT_EQ (scene.cx, 510.0f);
    EXPECT_FLOAT_EQ (scene.cy, 320.0f);
    EXPECT_FLOAT_EQ (scene.s, 130.0f);
    EXPECT_FLOAT_EQ (scene.hero.x, 510.0f);
    EXPECT_FLOAT_EQ (scene.hero.y, 320.0f - 0.32f * 130.0f);
    EXPECT_FLOAT_EQ (scene.level, 1.0f);
}

TEST (HeroOverlay, BandPanelAndCornerAtTheHalvioTuneSize)
{
    // A wanted band of 96 gives 80 here, and one of 10 is raised to 4. In an area only 142 high
    // the result is 0, so lack of height overrides that lower limit.
    EXPECT_FLOAT_EQ (art::heroOverlayBand (halvioArea, 96.0f), 80.0f);
    EXPECT_EQ (art::heroPanelBounds (halvioArea, 96.0f), juce::Rectangle<float> (36.0f, 120.0f, 1228.0f, 418.0f));
    EXPECT_FLOAT_EQ (art::heroOverlayBand (halvioArea, 10.0f), 4.0f);
    EXPECT_FLOAT_EQ (art::heroOverlayBand ({ 0, 0, 400, 142 }, 96.0f), 0.0f);
    // An area too short for a panel yields height 0, never a negative height that would upset
    // later drawing.
    EXPECT_FLOAT_EQ (art::heroPanelBounds ({ 0, 0, 400, 120 }, 96.0f).getHeight(), 0.0f);

    // The last two entries lie outside the style table and get the same 18 as style 0.
    const std::pair<int, float> sizes[] = { { 0, 18 }, { 1, 8 }, { 2, 36 }, { 3, 18 }, { 4, 30 },
                                            { 5, 18 }, { 6, 18 }, { 7, 10 }, { 9, 18 }, { -1, 18 } };
    for (const auto& [style, size] : sizes)
        EXPECT_FLOAT_EQ (art::heroOverlaySize (style), size) << style;
}

TEST (HeroOverlay, HalvioTuneScreenPixels)
{
    const auto light = paintHero (5, false);
    const auto noir = paintHero (6, false);

    // Between the opening's edge and the panel only the opaque dark cover shows.
    EXPECT_EQ (argbAt (light, 33, 300), 0xff0b0b0fu);
    // Column 33 lies just left of the panel, which starts at 36. The cover is the same colour in
    // both styles, although their walls differ.
    EXPECT_EQ (argbAt (noir, 33, 300), 0xff0b0b0fu);

    // Just under the panel's top edge: the top colours of the two panels.
    const auto near = [] (juce::uint32 actual, juce::uint32 expected) {
        // Alpha is left out of the comparison; each colour channel may be off by 2.
        const juce::Colour a (actual), e (expected);
        return std::abs (a.getRed() - e.getRed()) <= 2 && std::abs (a.getGreen() - e.getGreen()) <= 2
               && std::abs (a.getBlue() - e.getBlue()) <= 2;
    };
    EXPECT_TRUE (near (argbAt (light, 640, 130), 0xff08080a)) << juce::String::toHexString ((int) argbAt (light, 640, 130));
    EXPECT_TRUE (near (argbAt (noir, 640, 130), 0xff030305)) << juce::String::toHexString ((int) argbAt (noir, 640, 130));
}

TEST (HeroOverlay, ShortAreaDrawsNoPanel)
{
    const juce::Rectangle<float> shortArea (0.0f, 0.0f, 400.0f, 140.0f);
    // Recording the fills is stricter than comparing pixels: even a fill that changes nothing
    // would be counted, so the overlay has to return before it draws its cover.
    const auto fills = recordFills (400, 140, [&] (juce::Graphics& g) {
        art::paintHeroOverlay (g, shortArea, 0, 96.0f, primary, 200.0f, 84.0f, 52.0f, { 200.0f, 67.0f }, false);
    });
    EXPECT_TRUE (fills.empty());
}

TEST (HeroArt, StylesOutsideTheTablePaintAsGeneric)
{
    const auto generic = paintHero (0, true);
    EXPECT_EQ (countDifferentPixels (paintHero (9, true), generic), 0);
    EXPECT_EQ (countDifferentPixels (paintHero (-1, true), generic), 0);
}

TEST (HeroArt, VignetteOnlyOutsideTheHalvioTuneStyles)
{
    // The range runs past both ends of the style table, so unknown styles are shown to get the
    // vignette, like the generic scene they fall back to.
    for (int style = -1; style <= 9; ++style)
        EXPECT_EQ (art::heroStyleHasVignette (style), style != 5 && style != 6) << style;

    // The vignette shows in the opening's corners: compare the generic style's top-left corner
    // of the opening with the same scene painted without it.
    const auto withVignette = paintHero (0, false);
    const auto bare = paintImage (1300, 640, [] (juce::Graphics& g) {
        const auto scene = art::HeroScene::make (halvioArea, primary, secondary, tertiary);
        art::paintGenericScene (g, scene);
    });
    // Row 40 is above the panel's top at 120, where the base is still visible. Further down, the
    // overlay would hide the effect.
    const auto a = withVignette.getPixelAt (40, 40), b = bare.getPixelAt (40, 40);
    EXPECT_LT (a.getBrightness(), b.getBrightness());
}

TEST (HeroArt, OrnamentIsTheOnlyChangeOfTheSimpleView)
{
    // This scene is never painted; it supplies the hero point and the scale for the limits below.
    const auto scene = art::HeroScene::make (halvioArea, primary, secondary, tertiary);

    for (int style = 0; style <= 7; ++style)
    {
        const auto changed = differenceBounds (paintHero (style, false), paintHero (style, true));

        // Styles 0 and 7 have no ornament, so the simple switch must leave them alone to the last
        // pixel. The other styles must show some change, or the limits below would hold for an
        // empty rectangle.
        if (style == 0 || style == 7)
        {
            EXPECT_TRUE (changed.isEmpty()) << style;
            continue;
        }

        ASSERT_FALSE (changed.isEmpty()) << style;

        // Every ornament stays around the hero point (style 2's shadow reaches under the
        // horizon, style 4's screen follows the panel) and inside the screen.
        const auto limit = style == 4 ? art::heroPanelBounds (halvioArea, 96.0f).toNearestInt()
                                      : juce::Rectangle<float> (5.4f * scene.s, 4.6f * scene.s)
                                            .withCentre (scene.hero).toNearestInt()
                                            .getUnion (juce::Rectangle<float> (4.6f * scene.s, 1.3f * scene.s)
                                                           .withCentre ({ scene.hero.x, scene.cy + 0.85f * scene.s })
                                                           .toNearestInt());
        // With s = 169 the first rectangle is about 913 by 777 around the hero point, and the
        // second about 777 by 220 around y = 528, for the shadow. The two extra pixels absorb
        // rounding and soft edges.
        EXPECT_TRUE (limit.expanded (2).contains (changed)) << style << ": " << changed.toString();
        // No extra pixels are granted here, because the ornament must not spill over the screen's
        // frame at all.
        EXPECT_TRUE (art::heroScreenOpening (halvioArea).toNearestInt().contains (changed)) << style;
    }
}

TEST (HeroArt, ClippedBaseIsPixelIdentical)
{
    struct Case
    {
        int style;
        bool simple;
        float band;
        juce::Rectangle<float> area;
    };
    // The first eight rows take each style once. The last three are extremes: a thin band in an
    // area away from the origin, a band taller than its whole area, and an area 120 high, where
    // the panel has no height.
    const Case cases[] = {
        { 0, false, 96.0f, halvioArea },
        { 1, true, 100.0f, { 0, 0, 1320, 720 } },
        { 2, true, 96.0f, { 0, 0, 1140, 660 } },
        { 3, false, 96.0f, { 0, 0, 1280, 620 } },
        { 4, true, 96.0f, { 0, 0, 1220, 720 } },
        { 5, true, 96.0f, halvioArea },
        { 6, false, 96.0f, halvioArea },
        { 7, false, 96.0f, { 0, 0, 1360, 800 } },
        { 5, false, 10.0f, { 20, 10, 700, 400 } },
        { 2, false, 300.0f, { 0, 0, 500, 200 } },
        { 0, false, 96.0f, { 0, 0, 300, 120 } },
    };

    for (const auto& c : cases)
    {
        // Clipping may save work under the opaque parts but must not be visible. A difference
        // means that the clip cut away something which still shows, or that a soft edge was
        // blended differently at its border.
        const auto clipped = paintHero (c.style, c.simple, c.band, c.area);
        const auto reference = paintLayersUnclipped (c.style, c.simple, c.band, c.area);
        EXPECT_EQ (countDifferentPixels (clipped, reference), 0) << "style " << c.style << " " << c.area.toString() << " differs in " << differenceBounds (clipped, reference).toString();
    }
}

TEST (HeroArt, BaseIsClippedToWhatStaysVisible)
{
    // The HalvioTune base shows only in the opening's band; the others around the panel.
    const auto region = art::heroBaseVisibleRegion (halvioArea, 5, 96.0f);
    // The band of 80 starts at row 34, so the base must be kept down to row 114.
    EXPECT_TRUE (region.containsRectangle ({ 30, 34, 1240, 80 }));
    EXPECT_FALSE (region.intersectsRectangle ({ 40, 120, 1220, 420 }));
    // Starts at column 32, left of the panel's edge at 36: in this style the opaque cover hides
    // the strip beside the panel too, so the base is not needed there.
    EXPECT_FALSE (region.intersectsRectangle ({ 32, 140, 1236, 400 }));

    const auto generic = art::heroBaseVisibleRegion (halvioArea, 0, 96.0f);
    // Here the base stays visible down to the panel's top at 120, six rows further than in style
    // 5.
    EXPECT_TRUE (generic.containsRectangle ({ 30, 34, 1240, 86 }));
    EXPECT_FALSE (generic.intersectsRectangle ({ 60, 140, 1180, 380 }));
    // An area of 50 by 100 has no room for the screen opening, so nothing of the base can be seen
    // and the region is empty rather than inverted.
    EXPECT_TRUE (art::heroBaseVisibleRegion ({ 0, 0, 50, 100 }, 0, 96.0f).isEmpty());
}

TEST (HeroArt, FallbackListShowsTheScenesStillToCome)
{
    // Styles whose products have not plugged in their own base scene yet; each entry leaves
    // this list when its product's scene lands in the table.
    const juce::Array<int> expected {};
    // Empty means that each style in the table has its own scene. A style that loses its scene
    // appears in the result and fails this comparison.
    EXPECT_EQ (art::heroStylesOnFallback(), expected);

    // Does nothing while the list is empty; an entry added to it is checked here at once.
    for (int style : expected)
        EXPECT_EQ (art::heroBasePainter (style), &art::paintGenericScene) << style;

    // Style 0 also paints the generic scene, but as its own base, so it does not count as a
    // fallback.
    EXPECT_FALSE (art::heroBaseIsFallback (0));
    EXPECT_EQ (art::heroBasePainter (1), &art::paintDabro4TrackScene);
    EXPECT_EQ (art::heroBasePainter (2), &art::paintQuorlaneLoudScene);
    EXPECT_EQ (art::heroBasePainter (3), &art::paintKindoraLabScene);
    EXPECT_EQ (art::heroBasePainter (4), &art::paintDovetoneFixBaseScene);
    EXPECT_EQ (art::heroBasePainter (5), &art::paintHalvioTuneScene);
    EXPECT_EQ (art::heroBasePainter (6), &art::paintHalvioTuneScene);
    EXPECT_EQ (art::heroBasePainter (42), &art::paintGenericScene);
}

TEST (HeroArt, LeavesTheGraphicsStateAsItWas)
{
    auto image = blankImage (1300, 640);
    juce::Graphics g (image);
    // The caller's clip is smaller than the painted area. The painters may narrow it further but
    // must neither widen it nor leave their own clip behind.
    g.reduceClipRegion (100, 100, 300, 200);
    const auto before = g.getClipBounds();
    art::paintHeroArt (g, halvioArea, primary, secondary, tertiary, 96.0f, 5, true);
    EXPECT_EQ (g.getClipBounds(), before);
    // This point is inside the area but outside the caller's clip, so it must keep the blank
    // image's colour.
    EXPECT_EQ (image.getPixelAt (50, 50), juce::Colour (0xff204060));
}

} // namespace

namespace
{
using namespace arttest;

// A product's own base: busy everywhere, so any clipping fault shows.
void stripedScene (juce::Graphics& g, const art::HeroScene& scene)
{
    // Stripes 3.5 high, one every 7 units, end in the middle of a pixel row. Such half-covered
    // rows blend with what lies below, so painting one twice or cutting it wrongly changes its
    // colour.
    for (float y = scene.area.getY(); y < scene.area.getBottom(); y += 7.0f)
    {
        g.setColour (juce::Colour::fromHSV (y / scene.area.getHeight(), 0.8f, 0.9f, 1.0f));
        g.fillRect (juce::Rectangle<float> (scene.area.getX(), y, scene.area.getWidth(), 3.5f));
    }
}

TEST (HeroArt, EditorsOwnBaseIsClippedWithoutChangingPixels)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 1140.0f, 660.0f);
    const auto scene = art::HeroScene::make (area, primary, secondary, tertiary);
    // Both pictures need these layers on top: the clipped base leaves out what they cover, so
    // without them the two would differ.
    const auto layers = [&] (juce::Graphics& g) {
        art::paintHeroOverlay (g, area, 2, 96.0f, primary, scene.cx, scene.cy, scene.s, scene.hero, true);
        art::paintHeroForeground (g, area, 2, primary);
    };

    int calls = 0;
    // The painter below captures nothing, so it cannot reach the local count directly. A static
    // pointer can be used without a capture, and it is aimed at this run's count before painting
    // starts.
    static int* counter = nullptr;
    counter = &calls;
    const auto clipped = paintImage (1140, 660, [&] (juce::Graphics& g) {
        art::paintHeroBackdrop (g, scene, 2, [] (juce::Graphics& gc, const art::HeroScene& s) { ++*counter; stripedScene (gc, s); });
        layers (g);
    });
    const auto reference = paintImage (1140, 660, [&] (juce::Graphics& g) {
        stripedScene (g, scene);
        // The backdrop call adds the vignette itself for style 2, so the reference has to paint it
        // by hand, between the base and the layers.
        art::paintHeroVignette (g, area);
        layers (g);
    });
    // A lower bound is enough: the painter must have been used, but how many passes the backdrop
    // makes with it is left open.
    EXPECT_GE (calls, 1);
    EXPECT_EQ (countDifferentPixels (clipped, reference), 0) << differenceBounds (clipped, reference).toString();
}

} // namespace

namespace
{
using namespace arttest;

TEST (HeroVignette, SameAsTheFullGradientFill)
{
    // The image is larger than each of these areas, so darkening that spills past an area's edge
    // shows up as a difference too.
    for (const juce::Rectangle<float> area : { juce::Rectangle<float> (0, 0, 1300, 640), { 0, 0, 300, 900 }, { 10, 5, 640, 480 } })
    {
        const auto background = juce::Colour (0xff8090a0);
        const auto ours = paintImage (1400, 950, [&] (juce::Graphics& g) { art::paintHeroVignette (g, area); }, background);
        const auto full = paintImage (1400, 950, [&] (juce::Graphics& g) {
            // A radial gradient whose radius runs from the centre to the top-left corner. For 1300
            // by 640 that is about 724.5, so the fill is fully clear out to 0.72 of it, about 522,
            // and darkens from there to alpha 71 in the corners.
            juce::ColourGradient vignette (juce::Colours::transparentBlack, area.getCentreX(), area.getCentreY(),
                                           juce::Colours::black.withAlpha ((juce::uint8) 0x47), area.getX(), area.getY(), true);
            vignette.addColour (0.72, juce::Colours::transparentBlack);
            g.setGradientFill (vignette);
            g.fillRect (area);
        }, background);
        // The painter may skip the clear middle, but the result must equal filling the whole
        // rectangle.
        EXPECT_EQ (countDifferentPixels (ours, full), 0) << area.toString();
        // The corners darken, the middle does not.
        EXPECT_LT (ours.getPixelAt ((int) area.getX() + 1, (int) area.getY() + 1).getBrightness(), background.getBrightness() - 0.05f);
        EXPECT_EQ (ours.getPixelAt ((int) area.getCentreX(), (int) area.getCentreY()), background);
    }
}

} // namespace

namespace
{
using namespace arttest;

TEST (HeroArt, TinyAndEmptyAreasPaintWithoutTrouble)
{
    // The sizes 59 by 129 and 61 by 131 lie just below and just above the screen's margins of 60
    // and 130, where the opening goes from nothing to one pixel. The others cover emptiness,
    // fractional edges and very long shapes.
    const juce::Rectangle<float> areas[] = { { 0, 0, 0, 0 }, { 0, 0, 1, 1 }, { 0, 0, 59, 129 }, { 0, 0, 61, 131 },
                                             { 5.5f, 3.25f, 220.5f, 150.75f }, { 0, 0, 3000, 90 }, { 0, 0, 90, 1500 } };
    for (const auto& area : areas)
        for (int style = -1; style <= 8; ++style)
            for (bool simple : { false, true })
            {
                // At least one pixel keeps the image valid for the empty area, and the two extra
                // rows and columns give spilled paint somewhere to show.
                auto image = blankImage (juce::jmax (1, (int) area.getRight() + 2), juce::jmax (1, (int) area.getBottom() + 2));
                juce::Graphics g (image);
                const auto before = g.getClipBounds();
                art::paintHeroArt (g, area, primary, secondary, tertiary, 96.0f, style, simple);
                // Checked for each size and style, since a painter that returns early on a tiny
                // area could leave its clip behind.
                EXPECT_EQ (g.getClipBounds(), before);
                // Nothing lands outside the area (a pixel of anti-aliasing aside). Fixed-size
                // ornament details may overhang an area smaller than the screen's margins.
                if (area.getWidth() > 60.0f && area.getHeight() > 130.0f)
                    EXPECT_EQ (image.getPixelAt (image.getWidth() - 1, image.getHeight() - 1), juce::Colour (0xff204060))
                        << style << " " << area.toString() << (simple ? " simple" : "");
            }
}

} // namespace

namespace
{
using namespace arttest;

TEST (HeroOverlay, HandsetGlassIsUnchangedByLeavingOutItsClearQuarter)
{
    // The handset screen's reflection, painted by the overlay over a busy background, against
    // the same gradient filled over the whole glass.
    const juce::Rectangle<float> area (0.0f, 0.0f, 1220.0f, 720.0f);
    const auto scene = art::HeroScene::make (area, primary, secondary, tertiary);
    const auto background = [] (juce::Graphics& g) {
        for (int y = 0; y < 720; y += 5)
        {
            g.setColour (juce::Colour::fromHSV ((float) y / 720.0f, 0.6f, 0.7f, 1.0f));
            g.fillRect (0, y, 1220, 3);
        }
    };
    const auto panel = art::heroPanelBounds (area, 96.0f);
    // Repeats the inset of the handset's screen, 10 at each side and 8 above and below. It has to
    // match the overlay's own, or each stroke drawn by hand below would be displaced.
    const juce::Rectangle<float> screen (panel.getX() + 10.0f, panel.getY() + 8.0f, panel.getWidth() - 20.0f, panel.getHeight() - 16.0f);

    const auto ours = paintImage (1220, 720, [&] (juce::Graphics& g) {
        background (g);
        art::paintHeroOverlay (g, area, 4, 96.0f, primary, scene.cx, scene.cy, scene.s, scene.hero, true);
    });
    const auto full = paintImage (1220, 720, [&] (juce::Graphics& g) {
        background (g);
        // Paints the overlay without its ornament, so the strokes and reflection added below take
        // the place of what the simple view draws.
        art::paintHeroOverlay (g, area, 4, 96.0f, primary, scene.cx, scene.cy, scene.s, scene.hero, false);
        // The ornament of the simple view, drawn without any clip.
        g.setColour (juce::Colour (0xff8a96a8).withAlpha ((juce::uint8) 140));
        g.drawRoundedRectangle (screen, 18.0f, 3.5f);
        g.setColour (juce::Colour (0xff1a222e));
        g.drawRoundedRectangle (screen.reduced (3.0f), 16.0f, 1.6f);
        // The white fades from alpha 26 at the top-left corner to nothing at the centre and stays
        // clear beyond it. The bottom-right quarter therefore receives no colour, and the overlay
        // can leave it out without changing a pixel.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 26), screen.getX(), screen.getY(),
                                                 juce::Colours::transparentBlack, screen.getCentreX(), screen.getCentreY(), false));
        g.fillRoundedRectangle (screen.reduced (5.0f), 14.0f);
    });
    EXPECT_EQ (countDifferentPixels (ours, full), 0) << differenceBounds (ours, full).toString();
}

} // namespace
