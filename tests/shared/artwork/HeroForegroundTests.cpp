// The device frame: outlines, the opening, the HalvioTune keyboard and the per-style fittings.
#include "ArtTestSupport.h"

namespace
{
using namespace arttest;

const juce::Rectangle<float> halvioArea (0.0f, 0.0f, 1300.0f, 640.0f);

juce::Image paintFrame (int style, juce::Rectangle<float> area = halvioArea, juce::Colour accent = primary)
{
    return paintImage ((int) area.getRight(), (int) area.getBottom(),
                       [&] (juce::Graphics& g) { art::paintHeroForeground (g, area, style, accent); });
}

std::vector<Fill> recordFrame (int style, juce::Rectangle<float> area = halvioArea)
{
    return recordFills ((int) area.getRight(), (int) area.getBottom(),
                        [&] (juce::Graphics& g) { art::paintHeroForeground (g, area, style, primary); });
}

TEST (HeroForeground, InsetsAndOpening)
{
    const std::tuple<int, float, float> insets[] = { { 0, 0, 0 }, { 1, 4, 11 }, { 2, 6, 6 }, { 3, 18, 4 }, { 4, 8, 20 },
                                                     { 5, 12, 2 }, { 6, 12, 2 }, { 7, 6, 6 }, { 12, 0, 0 } };
    for (const auto& [style, e, f] : insets)
        EXPECT_EQ (art::heroForegroundOffset (style), juce::Point<float> (e, f)) << style;

    EXPECT_EQ (art::heroScreenOpening (halvioArea), juce::Rectangle<float> (30, 34, 1240, 510));
    EXPECT_FLOAT_EQ (art::heroOverlaySize (5), 18.0f);
    EXPECT_EQ (art::heroScreenOpening ({ 0, 0, 50, 100 }), juce::Rectangle<float> (30, 34, 0, 0));
}

TEST (HeroForeground, OutlinesStayInsideTheArea)
{
    for (int style = 0; style <= 7; ++style)
    {
        const auto outline = art::makeHeroFramePath (halvioArea, style);
        EXPECT_TRUE (halvioArea.contains (outline.getBounds())) << style;
        // Every body encloses the screen opening.
        const auto opening = art::heroScreenOpening (halvioArea);
        for (auto corner : { opening.getTopLeft(), opening.getBottomRight(), opening.getCentre() })
            EXPECT_TRUE (outline.contains (corner)) << style;
    }
    EXPECT_EQ (art::makeHeroFramePath (halvioArea, 12).getBounds(), halvioArea);
}

TEST (HeroForeground, HalvioTuneKeyboardGeometry)
{
    const auto fills = recordFrame (5);

    const auto beds = [&] {
        std::vector<Fill> found;
        for (const auto& f : fills)
            if (! f.isGradient() && f.colour() == juce::Colour (0xff1a1a20))
                found.push_back (f);
        return found;
    }();
    ASSERT_EQ (beds.size(), 1u);
    EXPECT_EQ (beds[0].bounds, juce::Rectangle<float> (46, 554, 1208, 78));

    std::vector<juce::Rectangle<float>> whites, blacks;
    for (const auto& f : fills)
    {
        if (f.isGradient() && f.fill.gradient->getColour (0) == juce::Colour (0xfff4eee0))
            whites.push_back (f.bounds);
        if (! f.isGradient() && f.colour() == juce::Colour (0xff121216))
            blacks.push_back (f.bounds);
    }

    const float u = 1208.0f / 14.0f;
    ASSERT_EQ (whites.size(), 14u);
    ASSERT_EQ (blacks.size(), 10u);
    EXPECT_NEAR (u, 86.29f, 0.005f);
    EXPECT_NEAR (whites[0].getX(), 47.5f, 1e-3f);
    EXPECT_NEAR (whites[0].getY(), 558.0f, 1e-3f);
    EXPECT_NEAR (whites[0].getWidth(), 83.29f, 0.005f);
    EXPECT_NEAR (whites[0].getHeight(), 70.0f, 1e-3f);
    EXPECT_NEAR (blacks[0].getX(), 99.5f, 0.01f);
    EXPECT_NEAR (blacks[0].getWidth(), 47.46f, 0.01f);
    EXPECT_NEAR (blacks[0].getHeight(), 45.24f, 1e-3f);
    EXPECT_NEAR (blacks[9].getX(), 46.0f + 12.62f * u, 0.01f);

    // The first white key's centre pixel lies between its gradient's two ends.
    const auto image = paintFrame (5);
    const auto centre = image.getPixelAt (89, 593);
    const juce::Colour top (0xfff4eee0), bottom (0xffc8c0b0);
    EXPECT_LE (centre.getRed(), top.getRed());
    EXPECT_GE (centre.getRed(), bottom.getRed());
    EXPECT_LE (centre.getBlue(), top.getBlue());
    EXPECT_GE (centre.getBlue(), bottom.getBlue());
    EXPECT_EQ (centre.getAlpha(), 255);
}

TEST (HeroForeground, NoirDiffersOnlyInTheBody)
{
    const auto light = paintFrame (5);
    const auto noir = paintFrame (6);
    EXPECT_GT (countDifferentPixels (light, noir), 1000);

    // Opaque fittings (a white and a black key), the surround and the opening are the same.
    for (auto p : { juce::Point<int> (89, 593), juce::Point<int> (120, 580), juce::Point<int> (3, 10),
                    juce::Point<int> (640, 300), juce::Point<int> (1296, 300) })
        EXPECT_EQ (light.getPixelAt (p.x, p.y), noir.getPixelAt (p.x, p.y)) << p.toString();

    // The body gradient itself differs.
    EXPECT_NE (light.getPixelAt (640, 20), noir.getPixelAt (640, 20));
}

TEST (HeroForeground, UnknownStyleIsThePlainGreyBody)
{
    const auto unknown = paintFrame (12);
    EXPECT_EQ (countDifferentPixels (unknown, paintFrame (0)), 0);

    // No fittings: besides the shadow's bands (each filled in black at 0.85 through its blurred
    // mask) the only fills are the surround, its edge, the body and the rim.
    int others = 0;
    for (const auto& f : recordFrame (12))
        if (f.isGradient() || f.colour() != juce::Colours::black.withAlpha ((juce::uint8) 217))
            ++others;
    EXPECT_EQ (others, 4);

    const auto body = unknown.getPixelAt (640, 10);
    EXPECT_NEAR (body.getRed(), body.getGreen(), 1);
    EXPECT_LT (std::abs (body.getBlue() - body.getRed()), 12);
    EXPECT_EQ (unknown.getPixelAt (640, 300), juce::Colour (0xff204060)); // the opening stays open
}

TEST (HeroForeground, HandsetCallButtonsNeedRoom)
{
    struct Case
    {
        float width;
        float expectedCapsule; // 0 when the buttons are left out
    };
    const Case cases[] = { { 453.0f, 0.0f }, { 400.0f, 0.0f }, { 455.0f, 40.5f }, { 700.0f, 101.75f },
                           { 821.0f, 132.0f }, { 1220.0f, 132.0f } };

    for (const auto& c : cases)
    {
        const juce::Rectangle<float> area (0.0f, 0.0f, c.width, 720.0f);
        std::vector<juce::Rectangle<float>> green, red;
        for (const auto& f : recordFrame (4, area))
            if (f.isGradient())
            {
                if (f.fill.gradient->getColour (0) == juce::Colour (0xff3fae5c))
                    green.push_back (f.bounds);
                if (f.fill.gradient->getColour (0) == juce::Colour (0xffc8424a))
                    red.push_back (f.bounds);
            }

        if (c.expectedCapsule == 0.0f)
        {
            EXPECT_TRUE (green.empty() && red.empty()) << c.width;
            continue;
        }

        ASSERT_EQ (green.size(), 1u) << c.width;
        ASSERT_EQ (red.size(), 1u) << c.width;
        EXPECT_NEAR (green[0].getWidth(), c.expectedCapsule, 1e-3f) << c.width;
        EXPECT_NEAR (green[0].getHeight(), 34.0f, 1e-3f);
        EXPECT_NEAR (green[0].getY(), 720.0f - 65.0f, 1e-3f);
        // Each button is centred in the free width beside the keys.
        const float free = (0.5f * c.width - 100.5f) - 46.0f;
        EXPECT_NEAR (green[0].getCentreX(), 46.0f + 0.5f * free, 1e-3f);
        EXPECT_NEAR (red[0].getCentreX(), 0.5f * c.width + 100.5f + 0.5f * free, 1e-3f);
    }
}

TEST (HeroForeground, DrumPadsUseTheProductsOwnColours)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 1320.0f, 720.0f);
    const auto accent = juce::Colour (0xffff5560);
    const auto fills = recordFills (1320, 720, [&] (juce::Graphics& g) { art::paintHeroForeground (g, area, 1, accent); });

    std::vector<Fill> litPads, darkPads;
    for (const auto& f : fills)
        if (f.isGradient())
        {
            if (f.fill.gradient->getColour (0) == accent.brighter (0.2f))
                litPads.push_back (f);
            if (f.fill.gradient->getColour (0) == juce::Colour (0xff34343c))
                darkPads.push_back (f);
        }

    ASSERT_EQ (litPads.size(), 4u);
    ASSERT_EQ (darkPads.size(), 12u);
    // Top colour: each channel 255 - (255 - c) / 1.2, truncated; bottom: c x 0.625, truncated.
    EXPECT_EQ (litPads[0].fill.gradient->getColour (0).getARGB(), 0xffff717au);
    EXPECT_EQ (litPads[0].fill.gradient->getColour (1).getARGB(), 0xff9f353cu);
    // Pads of 49.4 centred in the deck (70, 634, 1180, 74), the first row at 641.
    EXPECT_NEAR (litPads[0].bounds.getX(), 434.4f, 1e-3f);
    EXPECT_NEAR (litPads[0].bounds.getY(), 641.0f, 1e-3f);
    EXPECT_NEAR (litPads[0].bounds.getWidth(), 49.4f, 1e-3f);
    EXPECT_NEAR (litPads[1].bounds.getX(), 434.4f + 4.0f * 57.4f, 1e-3f);
    EXPECT_NEAR (litPads[2].bounds.getY(), 675.0f, 1e-3f);

    // Every pad outline, lit or dark, is white at alpha 0.12 (31).
    int outlines = 0;
    for (const auto& f : fills)
        if (! f.isGradient() && f.colour() == juce::Colours::white.withAlpha ((juce::uint8) 31)
            && f.bounds.getHeight() < 30.0f && f.bounds.getY() > 600.0f)
            ++outlines;
    EXPECT_EQ (outlines, 16);
    for (const auto& f : fills)
        EXPECT_NE (f.colour(), juce::Colours::white.withAlpha ((juce::uint8) 89)) << f.bounds.toString();
}

TEST (HeroForeground, OpeningStaysUntouchedAndTheRestIsOpaque)
{
    for (int style = 0; style <= 7; ++style)
    {
        const auto image = paintFrame (style);
        // Deep inside the opening, away from style 2's screen rims, nothing is painted.
        EXPECT_EQ (image.getPixelAt (640, 300), juce::Colour (0xff204060)) << style;
        // Outside the opening every pixel is opaque and covers the background.
        for (auto p : { juce::Point<int> (2, 2), juce::Point<int> (1297, 637), juce::Point<int> (15, 300),
                        juce::Point<int> (640, 20), juce::Point<int> (640, 600) })
            EXPECT_NE (image.getPixelAt (p.x, p.y), juce::Colour (0xff204060)) << style << " " << p.toString();
    }
}

} // namespace

namespace
{
using namespace arttest;

TEST (HeroForeground, ShadowWorkedOutOnlyWhereVisibleChangesNoPixel)
{
    const juce::Rectangle<float> areas[] = { { 0, 0, 1300, 640 }, { 0, 0, 1140, 660 }, { 0, 0, 500, 300 }, { 0, 0, 1360, 800 } };
    for (const auto& area : areas)
        for (int style = 0; style <= 7; ++style)
        {
            const auto paint = [&] (art::HeroShadowExtent extent) {
                return paintImage ((int) area.getWidth(), (int) area.getHeight(),
                                   [&] (juce::Graphics& g) { art::paintHeroForeground (g, area, style, primary, extent); });
            };
            EXPECT_EQ (countDifferentPixels (paint (art::HeroShadowExtent::visibleOnly), paint (art::HeroShadowExtent::whole), 1), 0)
                << style << " " << area.toString() << " in " << differenceBounds (paint (art::HeroShadowExtent::visibleOnly), paint (art::HeroShadowExtent::whole)).toString();

            // Every interior rectangle really lies inside the outline.
            const auto outline = art::makeHeroFramePath (area, style);
            for (const auto& r : art::heroFrameInterior (area, style))
                for (auto p : { r.getTopLeft(), r.getTopRight(), r.getBottomLeft(), r.getBottomRight() })
                    EXPECT_TRUE (outline.contains (p.toFloat())) << style << " " << r.toString();
        }
}

} // namespace

namespace
{

// Quorlane Loud's lamp badge sits on the monitor's top rim, inside its outline and clear of the
// screen at every editor size (it used to stick out over the rounded top-right corner).
TEST (HeroForeground, MonitorBadgeSitsOnTheFrame)
{
    for (const auto& area : { juce::Rectangle<float> (0, 0, 1140, 660), juce::Rectangle<float> (0, 0, 1000, 580),
                              juce::Rectangle<float> (0, 0, 1600, 980) })
    {
        const auto badge = art::heroMonitorBadge (area);
        // The monitor's body: 6 px in at the sides, 4 px at the top, its top corners rounded by 38 px.
        juce::Path body;
        body.addRoundedRectangle (area.getX() + 6.0f, area.getY() + 4.0f, area.getWidth() - 12.0f, area.getHeight() - 84.0f, 38.0f);
        for (const auto corner : { badge.getTopLeft(), badge.getTopRight(), badge.getBottomLeft(), badge.getBottomRight() })
            EXPECT_TRUE (body.contains (corner)) << area.toString() << " " << corner.toString();
        EXPECT_TRUE (art::makeHeroFramePath (area, art::heroStyle::quorlaneLoud).contains (badge.getCentre()));
        EXPECT_FALSE (badge.intersects (art::heroScreenOpening (area))) << area.toString();
    }
}

} // namespace
