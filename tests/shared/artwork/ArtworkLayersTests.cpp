// The seeded generator, the sparkles and the perspective grid.
#include "ArtTestSupport.h"

#include <ArtColours.h>

namespace
{
using namespace arttest;

TEST (ArtworkGenerator, SeedsGiveTheKnownSequences)
{
    // The expected values pin the generator's own arithmetic, since sparkle positions are built
    // from these draws and would move if it changed. For seed 1 the first step gives 25214903928,
    // and dropping its low 16 bits leaves 384748.
    juce::Random one (1);
    for (juce::uint32 expected : { 384748u, 3143714957u, 3745583449u, 1612966641u, 3411513254u })
        EXPECT_EQ ((juce::uint32) one.nextInt(), expected);

    juce::Random zero (0);
    // From seed 0 the first step leaves a state of 11, whose low 16 bits are dropped, so the first
    // draw is 0 although the generator has advanced.
    EXPECT_EQ ((juce::uint32) zero.nextInt(), 0u);
    EXPECT_EQ ((juce::uint32) zero.nextInt(), 4232237u);

    // A 32-bit seed with the top bit set draws as the same 64-bit value, zero-extended.
    juce::Random narrow ((juce::int64) (juce::uint32) 0xfedcba98u), wide ((juce::int64) 0xfedcba98LL);
    // Sign-extending the same 32 bits would set the high bits of the generator's 48-bit state and
    // give another sequence.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (narrow.nextInt(), wide.nextInt());
}

TEST (ArtworkGenerator, AlphaFractionsRoundToEven)
{
    // Fractions outside 0 to 1 are clamped before scaling, so -0.2 ends at 0 and 3.0 at 255
    // instead of wrapping in the byte.
    EXPECT_EQ (art::alphaByte (-0.2f), 0);
    EXPECT_EQ (art::alphaByte (0.0f), 0);
    EXPECT_EQ (art::alphaByte (1.0f), 255);
    EXPECT_EQ (art::alphaByte (3.0f), 255);
    EXPECT_EQ (art::alphaByte (0.5f), 128);   // 127.5 goes to the even 128
    EXPECT_EQ (art::alphaByte (0.85f), 217);
    EXPECT_EQ (art::alphaByte (0.12f), 31);
    // The factor is the share of the original colour that is kept: red is 4 * 0.8 + 255 * 0.2 =
    // 54.2, which rounds to 54 or 0x36. Green comes to 57 and blue to 62 in the same way.
    EXPECT_EQ (art::liftedTowardWhite (juce::Colour (0xff04080e), 0.8f).getARGB(), 0xff36393eu);
}

TEST (Sparkles, FirstDotOfSeedOneSitsWhereTheDrawsPutIt)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 1000.0f, 512.0f);
    const float floorY = 500.0f;
    const juce::Colour colour (0xff9a94a8);

    const auto fills = recordFills (1000, 512, [&] (juce::Graphics& g) { art::paintSparkles (g, area, floorY, 1, 1, colour); });

    // One dot, no glint: its fifth draw is 0.794.
    ASSERT_EQ (fills.size(), 1u);
    // The dot uses the draws of seed 1 in a fixed order: x, y, size, alpha, then glint. Divided by
    // 2^32, the first four known values are 0.0000896, 0.732, 0.8721 and 0.3755, the numbers used
    // below. Adding or swapping a draw would move every later value.
    const auto dot = fills[0].bounds;
    const float size = 0.8f + 1.8f * 0.8721f;
    EXPECT_NEAR (dot.getX() / area.getWidth(), 0.0000896f, 2e-6f);
    // Heights are spread over the space down to 12 units above the floor line, so y is 0.732 *
    // 488, about 357.
    EXPECT_NEAR (dot.getY() / (floorY - 12.0f), 0.732f, 5e-4f);
    EXPECT_NEAR (dot.getWidth(), size, 1e-3f);
    EXPECT_EQ (fills[0].colour().getAlpha(), art::alphaByte (0.12f + 0.55f * 0.3755f));
    EXPECT_EQ (fills[0].colour().withAlpha ((juce::uint8) 255), colour);
}

TEST (Sparkles, RunsArePrefixesAndGlintsAreCrosses)
{
    const juce::Rectangle<float> area (10.0f, 20.0f, 600.0f, 300.0f);
    const auto run = [&] (int count) {
        return recordFills (640, 340, [&] (juce::Graphics& g) { art::paintSparkles (g, area, 300.0f, count, 3710, juce::Colours::white); });
    };

    // Both runs share one seed, so the count may decide only where drawing stops. If it influenced
    // a draw, the shorter run would no longer match the start of the longer one.
    const auto shortRun = run (40);
    const auto longRun = run (200);
    ASSERT_LE (shortRun.size(), longRun.size());
    for (size_t i = 0; i < shortRun.size(); ++i)
        EXPECT_EQ (shortRun[i].bounds, longRun[i].bounds) << i;

    // Dots and glints: every glint is two lines at half the dot's alpha, centred on the dot.
    int dots = 0, glints = 0;
    for (size_t i = 0; i < longRun.size(); ++i)
    {
        ++dots;
        const auto& dot = longRun[i];
        EXPECT_GE (dot.bounds.getBottom(), area.getY());
        EXPECT_LE (dot.bounds.getY(), 300.0f - 12.0f);

        // Width tells a glint from the next dot: a glint's horizontal line is the dot's width plus
        // about 7, while the dot sizes, from 0.8 to 2.6, stay far below 6.
        if (i + 2 < longRun.size() && longRun[i + 1].bounds.getWidth() > 6.0f)
        {
            const auto& across = longRun[i + 1];
            EXPECT_NEAR (across.bounds.getCentreY(), dot.bounds.getCentreY(), 1e-3f);
            EXPECT_NEAR (across.bounds.getWidth(), dot.bounds.getWidth() + 7.0f, 0.7f);
            EXPECT_EQ (across.colour().getAlpha(), longRun[i + 2].colour().getAlpha());
            // The tolerance of 0.01 leaves room for both alphas having been rounded to whole
            // bytes.
            EXPECT_NEAR (2.0f * across.colour().getFloatAlpha(), dot.colour().getFloatAlpha(), 0.01f);
            // Skips the two lines of the cross, so the loop's own increment lands on the next dot
            // and the dot count stays true.
            i += 2;
            ++glints;
        }
    }
    EXPECT_EQ (dots, 200);
    EXPECT_GT (glints, 2);
    EXPECT_LT (glints, 30);
}

TEST (Sparkles, NoDotsLeaveTheContextUntouched)
{
    for (int count : { 0, -3 })
    {
        auto image = blankImage (50, 50);
        RecordingRenderer renderer (image);
        juce::Graphics g (renderer);
        // The red set here must survive the call. If the function changed the colour before
        // noticing that there is nothing to draw, the rectangle below would be recorded in white.
        g.setColour (juce::Colours::red);
        art::paintSparkles (g, { 0, 0, 50, 50 }, 50.0f, count, 1, juce::Colours::white);
        g.fillRect (0, 0, 1, 1);
        ASSERT_EQ (renderer.fills.size(), 1u);
        EXPECT_EQ (renderer.fills[0].colour(), juce::Colours::red);
    }
}

/** Alpha bytes of the grid's fills in drawing order: 16 lines, 29 fan lines, 2 horizon lines. */
std::vector<int> gridAlphas (juce::Colour grid, juce::Colour fan, float horizon = 100.0f)
{
    const auto fills = recordFills (400, 300, [&] (juce::Graphics& g) {
        art::paintPerspectiveGrid (g, { 0.0f, 0.0f, 400.0f, 300.0f }, 200.0f, horizon, grid, fan);
    });
    std::vector<int> alphas;
    for (const auto& f : fills)
        alphas.push_back (f.colour().getAlpha());
    return alphas;
}

TEST (PerspectiveGrid, LineAlphasFollowTheColoursOwnAlpha)
{
    const auto opaque = gridAlphas (juce::Colour (0xff20e6ff), juce::Colour (0xffff2e9a));
    ASSERT_EQ (opaque.size(), 16u + 29u + 2u);
    EXPECT_EQ (opaque.front(), 4);
    EXPECT_EQ (opaque[15], 17);
    for (int i = 1; i < 16; ++i)
        EXPECT_GE (opaque[(size_t) i], opaque[(size_t) i - 1]);
    // Indices 16 to 44 are the 29 fan lines, which share one alpha, unlike the lines before them
    // that grow stronger from 4 to 17.
    for (size_t i = 16; i < 45; ++i)
        EXPECT_EQ (opaque[i], 9);
    EXPECT_EQ (opaque[45], 140);
    EXPECT_EQ (opaque[46], 31);

    // A transparent colour leaves only the fixed alpha-31 horizon stroke with any alpha.
    const auto clear = gridAlphas (juce::Colour (0x0020e6ff), juce::Colour (0x00ff2e9a));
    ASSERT_EQ (clear.size(), opaque.size());
    for (size_t i = 0; i + 1 < clear.size(); ++i)
        EXPECT_EQ (clear[i], 0) << i;
    EXPECT_EQ (clear.back(), 31);
}

TEST (PerspectiveGrid, StaysBelowTheHorizonAndRestoresTheClip)
{
    const auto background = juce::Colour (0xff204060);
    const auto image = paintImage (400, 300, [] (juce::Graphics& g) {
        art::paintPerspectiveGrid (g, { 0.0f, 0.0f, 400.0f, 300.0f }, 200.0f, 120.0f, juce::Colours::white, juce::Colours::white);
    });
    // Stops two rows short of the horizon at 120 to leave room for the soft edge of the horizon
    // strokes.
    for (int y = 0; y < 118; y += 3)
        for (int x = 0; x < 400; x += 7)
            ASSERT_EQ (image.getPixelAt (x, y), background) << x << ", " << y;
    EXPECT_NE (image.getPixelAt (200, 200), background);

    // Horizons on and below the area's bottom edge leave no floor to draw. The red pixel in the
    // corner lies above them, so a clip left behind by the grid would swallow it.
    for (float horizon : { 300.0f, 340.0f })
    {
        auto target = blankImage (400, 300, background);
        juce::Graphics g (target);
        const auto before = g.getClipBounds();
        art::paintPerspectiveGrid (g, { 0.0f, 0.0f, 400.0f, 300.0f }, 200.0f, horizon, juce::Colours::white, juce::Colours::white);
        EXPECT_EQ (g.getClipBounds(), before);
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, 1, 1);
        EXPECT_EQ (target.getPixelAt (0, 0), juce::Colours::red);
        EXPECT_EQ (countDifferentPixels (target, paintImage (400, 300, [] (juce::Graphics& g2) {
                       g2.setColour (juce::Colours::red);
                       g2.fillRect (0, 0, 1, 1);
                   }, background)), 0);
    }
}

} // namespace
