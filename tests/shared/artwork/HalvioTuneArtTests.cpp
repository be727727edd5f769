// The marble veins, the HalvioTune scene and the generic scene.
#include "ArtTestSupport.h"

#include <ArtColours.h>

namespace
{
using namespace arttest;

const juce::Rectangle<float> halvioArea (0.0f, 0.0f, 1300.0f, 640.0f);

juce::Image paintMarble (bool noir, float band = 96.0f, juce::Point<float> hero = { 650.0f, 384.0f - 0.32f * 169.0f })
{
    return paintImage (1300, 640, [&] (juce::Graphics& g) {
        art::paintHalvioTuneHeroArt (g, halvioArea, primary, secondary, tertiary, 650.0f, 384.0f, 169.0f, hero, band, noir);
    });
}

TEST (MarbleVeins, SameSeedSamePathsAndAbsoluteSizes)
{
    const auto veins = [] (juce::Rectangle<float> rect, juce::uint32 seed) {
        return recordFills (2000, 2000, [&] (juce::Graphics& g) { art::paintMarbleVeins (g, rect, juce::Colours::white, 22, seed); });
    };

    const auto first = veins ({ 0, 0, 600, 300 }, 51799);
    const auto again = veins ({ 0, 0, 600, 300 }, 51799);
    ASSERT_EQ (first.size(), 44u); // two strokes per vein
    for (size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_EQ (first[i].bounds, again[i].bounds);
        EXPECT_EQ (first[i].colour(), again[i].colour());
    }
    EXPECT_NE (veins ({ 0, 0, 600, 300 }, 51800)[0].bounds, first[0].bounds);

    // A larger rectangle spreads the start points, not the veins: sizes stay within the
    // absolute limits of four to six segments of 40 to 100 units.
    for (const auto& stroke : veins ({ 0, 0, 1800, 1200 }, 51799))
    {
        EXPECT_LE (stroke.bounds.getWidth(), 6 * 100 * 1.2f + 30.0f);
        EXPECT_GE (stroke.bounds.getWidth(), 4 * 40 * 0.7f - 30.0f);
    }

    // The wide faint stroke follows the fine one at 0.35 of its alpha, 2.6 thick.
    for (size_t i = 0; i < first.size(); i += 2)
    {
        EXPECT_NEAR (first[i + 1].colour().getFloatAlpha(), 0.35f * first[i].colour().getFloatAlpha(), 0.006f);
        EXPECT_GE (first[i].colour().getAlpha(), art::alphaByte (0.04f));
        EXPECT_LE (first[i].colour().getAlpha(), art::alphaByte (0.11f));
    }
}

TEST (HalvioTuneScene, NoirChangesOnlyTheWall)
{
    const auto light = paintMarble (false);
    const auto noir = paintMarble (true);
    const auto changed = differenceBounds (light, noir);

    // Wall rows: topY = 34 + 96 - 10 = 120 to cy = 384 (the halo over it is the same).
    ASSERT_FALSE (changed.isEmpty());
    EXPECT_GE (changed.getY(), 120);
    EXPECT_LE (changed.getBottom(), 384);
    EXPECT_GT (light.getPixelAt (100, 200).getBrightness(), 0.7f);
    EXPECT_LT (noir.getPixelAt (100, 200).getBrightness(), 0.25f);
}

int seamsDrawn (juce::Point<float> hero)
{
    const auto fills = recordFills (1300, 640, [&] (juce::Graphics& g) {
        art::paintHalvioTuneHeroArt (g, halvioArea, primary, secondary, tertiary, 650.0f, 384.0f, 169.0f, hero, 96.0f, false);
    });
    int seams = 0;
    for (const auto& f : fills)
        if (! f.isGradient() && f.colour() == juce::Colour (0xff9a98a8).withAlpha ((juce::uint8) 71))
            ++seams;
    return seams;
}

TEST (HalvioTuneScene, SeamsStayOutOfTheHalo)
{
    const float s = 169.0f, seamX = 0.22f * 1300.0f;
    EXPECT_EQ (seamsDrawn ({ 650.0f, 330.0f }), 2);                    // the editor's own hero point
    EXPECT_EQ (seamsDrawn ({ seamX + 1.45f * s - 1.0f, 330.0f }), 1);  // too near the left seam
    EXPECT_EQ (seamsDrawn ({ seamX + 1.45f * s + 1.0f, 330.0f }), 2);
    EXPECT_EQ (seamsDrawn ({ 1300.0f - seamX - 10.0f, 330.0f }), 1);
}

TEST (HalvioTuneScene, HugeBandEmptiesTheWall)
{
    const auto fills = recordFills (1300, 640, [&] (juce::Graphics& g) {
        art::paintHalvioTuneHeroArt (g, halvioArea, primary, secondary, tertiary, 650.0f, 384.0f, 169.0f,
                                     { 650.0f, 330.0f }, 2000.0f, false);
    });
    for (const auto& f : fills)
    {
        if (f.isGradient())
        {
            for (int i = 0; i < f.fill.gradient->getNumColours(); ++i)
                EXPECT_NE (f.fill.gradient->getColour (i), juce::Colour (0xffe9e8ec));
        }
    }

    // Top band, floor, pool and halo remain.
    const auto image = paintMarble (false, 2000.0f);
    EXPECT_NEAR (image.getPixelAt (5, 100).getRed(), 0x17, 2);
    EXPECT_NEAR (image.getPixelAt (5, 100).getBlue(), 0x1b, 2);
    EXPECT_LT (image.getPixelAt (5, 630).getBrightness(), 0.1f);
}

TEST (HalvioTuneScene, TopBandFadesOutBelowItsEnd)
{
    const auto image = paintMarble (false);
    // At the top the band's first colour (veins are faint); below topY - 8 = 112 the band is
    // transparent and the wall's glare-lit marble shows.
    const auto top = image.getPixelAt (3, 1);
    EXPECT_NEAR (top.getRed(), 0x17, 3);
    EXPECT_GT (image.getPixelAt (3, 125).getBrightness(), 0.8f);
}

TEST (HalvioTuneScene, EveryPixelOfTheAreaIsPainted)
{
    // The band ends 8 rows above the wall; those rows must not stay unpainted.
    const auto magenta = juce::Colour (0xffff00ff);
    for (float band : { 96.0f, 10.0f, 200.0f })
    {
        const auto image = paintImage (1300, 640, [&] (juce::Graphics& g) {
            art::paintHalvioTuneHeroArt (g, halvioArea, primary, secondary, tertiary, 650.0f, 384.0f, 169.0f,
                                         { 650.0f, 330.0f }, band, false);
        }, magenta);
        int unpainted = 0;
        for (int yy = 0; yy < 640; ++yy)
            for (int xx = 0; xx < 1300; xx += 13)
                unpainted += image.getPixelAt (xx, yy) == magenta ? 1 : 0;
        EXPECT_EQ (unpainted, 0) << band;
        EXPECT_EQ (argbAt (image, 400, (int) (34.0f + band - 10.0f) - 4), 0xff0b0b0fu) << band;
    }
}

TEST (GenericScene, SunStripesAreCoveredBelowTheHorizon)
{
    const float s = 169.0f, cy = 384.0f;
    const juce::Point<float> hero (650.0f, cy - 0.32f * s);
    const auto fills = recordFills (1300, 640, [&] (juce::Graphics& g) {
        art::paintGenericHeroArt (g, halvioArea, primary, 650.0f, cy, s, hero);
    });

    // Six stripes, the lower ones reaching past the horizon; the floor fill comes after them.
    const auto stripes = [&] {
        std::vector<size_t> found;
        for (size_t i = 0; i < fills.size(); ++i)
            if (! fills[i].isGradient() && fills[i].colour() == juce::Colour (0xff8e1d63))
                found.push_back (i);
        return found;
    }();
    ASSERT_EQ (stripes.size(), 6u);
    EXPECT_GT (fills[stripes.back()].bounds.getBottom(), cy);

    size_t floorIndex = 0;
    for (size_t i = 0; i < fills.size(); ++i)
        if (fills[i].isGradient() && fills[i].fill.gradient->getColour (0) == juce::Colour (0xff5b123f))
            floorIndex = i;
    EXPECT_GT (floorIndex, stripes.back());

    const auto image = paintImage (1300, 640, [&] (juce::Graphics& g) { art::paintGenericHeroArt (g, halvioArea, primary, 650.0f, cy, s, hero); });
    // Under the horizon the sun is gone: the floor's dark violet with the grid.
    const auto below = image.getPixelAt (650 - 60, (int) cy + 40);
    EXPECT_LT (below.getRed(), 0x70);
}

} // namespace
