// The linear-time shadow against the framework's own drop shadow, and its clip limit.
#include "ArtTestSupport.h"

#include <PathShadow.h>

namespace
{
using namespace arttest;

// An ellipse overlaps the top edge of a rounded rectangle, and together they span (60, 20) to
// (340, 210). In the 400 x 260 images below, that leaves room on each side for an 18 px blur moved
// down by 6.
juce::Path testOutline()
{
    juce::Path path;
    path.addRoundedRectangle (60.0f, 50.0f, 280.0f, 160.0f, 24.0f);
    path.addEllipse (150.0f, 20.0f, 100.0f, 60.0f);
    return path;
}

// A box of radius r has a variance of r(r + 1) / 3, so the sums are compared without the common
// third. A triplet pass is a box of radius 1 and adds 2, so 4 * radius stands for 2 * radius such
// passes. For radius 18, the radii 4, 5, 4 give 20 + 30 + 20 = 70 against 72.
TEST (PathShadow, BoxRadiiMatchTheSpreadOfTheTripletPasses)
{
    EXPECT_EQ (art::shadowBoxRadii (18), (std::array<int, 3> { 4, 5, 4 }));
    for (int radius : { 1, 2, 5, 10, 18, 30 })
    {
        const auto k = art::shadowBoxRadii (radius);
        const int spread = k[0] * (k[0] + 1) + k[1] * (k[1] + 1) + k[2] * (k[2] + 1);
        // Whole-number radii can't always hit the target. At radius 1 the smallest allowed radii,
        // 1, 1, 1, give 6 against 4, so the tolerance must not fall below 2.
        EXPECT_LE (std::abs (spread - 4 * radius), juce::jmax (2, radius)) << radius;
        for (int r : k)
            EXPECT_GE (r, 1);
    }
}

// The radii 2, 3, 2 reach 7 pixels in total. The rectangle keeps at least 14 pixels from each
// border, so no mass is lost there and the 1% margin only has to cover rounding.
TEST (PathShadow, BoxBlurKeepsMassAndFlatAreas)
{
    juce::Image image (juce::Image::SingleChannel, 64, 48, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.fillRect (20, 14, 24, 20);
    }
    const auto sum = [] (const juce::Image& im) {
        const juce::Image::BitmapData data (im, juce::Image::BitmapData::readOnly);
        long total = 0;
        for (int y = 0; y < im.getHeight(); ++y)
            for (int x = 0; x < im.getWidth(); ++x)
                total += data.getLinePointer (y)[x];
        return total;
    };
    const long before = sum (image);
    art::boxBlurSingleChannel (image, { 2, 3, 2 });
    EXPECT_NEAR ((double) sum (image), (double) before, 0.01 * (double) before);

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    EXPECT_EQ (data.getLinePointer (24)[32], 255);  // deep inside stays full
    EXPECT_EQ (data.getLinePointer (2)[2], 0);      // far outside stays empty
    // Column 20 is the first one inside the rectangle, so slightly more than half of its kernel is
    // covered: about 0.57 of 255, or 144.
    EXPECT_GT (data.getLinePointer (24)[20], 100);  // the edge is softened
    EXPECT_LT (data.getLinePointer (24)[20], 160);
}

TEST (PathShadow, LooksLikeTheFrameworksDropShadow)
{
    const auto shadowColour = juce::Colours::black.withAlpha ((juce::uint8) 217);
    const auto background = juce::Colour (0xffe0e0e0);
    const auto ours = paintImage (400, 260, [&] (juce::Graphics& g) {
        art::drawPathShadow (g, testOutline(), shadowColour, 18, { 0, 6 });
    }, background);
    const auto theirs = paintImage (400, 260, [&] (juce::Graphics& g) {
        juce::DropShadow (shadowColour, 18, { 0, 6 }).drawForPath (g, testOutline());
    }, background);

    int worst = 0;
    double total = 0.0;
    for (int y = 0; y < 260; ++y)
        for (int x = 0; x < 400; ++x)
        {
            // Background and shadow are both neutral greys, so the red channel stands for the
            // other two.
            const int d = std::abs (ours.getPixelAt (x, y).getRed() - theirs.getPixelAt (x, y).getRed());
            worst = juce::jmax (worst, d);
            total += d;
        }
    EXPECT_LE (worst, 8);
    EXPECT_LT (total / (400.0 * 260.0), 1.0);
    // The offset moves the shadow down: darker below the shape than above it.
    EXPECT_LT (ours.getPixelAt (200, 214).getRed(), ours.getPixelAt (200, 14).getRed());
}

TEST (PathShadow, BandByBandEqualsTheWholeShadow)
{
    const auto whole = paintImage (400, 260, [] (juce::Graphics& g) {
        art::drawPathShadow (g, testOutline(), juce::Colours::black, 18, { 0, 6 });
    });
    const auto banded = paintImage (400, 260, [] (juce::Graphics& g) {
        // The four bands tile the 400 x 260 image without overlap. An overlap would composite the
        // shadow twice there and come out darker than the single pass.
        for (const juce::Rectangle<int> band : { juce::Rectangle<int> (0, 0, 400, 37), { 0, 37, 151, 223 }, { 151, 37, 249, 100 },
                                                 { 151, 137, 249, 123 } })
        {
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (band);
            art::drawPathShadow (g, testOutline(), juce::Colours::black, 18, { 0, 6 });
        }
    });
    // The mask is rasterised at a different integer offset in each band, which may move a
    // coverage value by one level through float rounding; nothing more.
    EXPECT_EQ (countDifferentPixels (whole, banded, 1), 0);
    EXPECT_LT (countDifferentPixels (whole, banded), 100);
}

TEST (PathShadow, NothingOutsideTheClipOrForEmptyInput)
{
    const auto background = juce::Colour (0xff204060);
    const auto clipped = paintImage (400, 260, [] (juce::Graphics& g) {
        g.reduceClipRegion (0, 0, 40, 40);
        art::drawPathShadow (g, testOutline(), juce::Colours::black, 18, { 0, 6 });
    }, background);
    EXPECT_EQ (differenceBounds (clipped, blankImage (400, 260, background)).getIntersection ({ 40, 40, 360, 220 }),
               juce::Rectangle<int>());

    // Neither an empty path nor a radius of 0 may leave a mark; in particular, radius 0 does not
    // fall back to a hard-edged shadow.
    const auto empty = paintImage (100, 100, [] (juce::Graphics& g) {
        art::drawPathShadow (g, juce::Path(), juce::Colours::black, 18, {});
        art::drawPathShadow (g, testOutline(), juce::Colours::black, 0, {});
    }, background);
    EXPECT_EQ (countDifferentPixels (empty, blankImage (100, 100, background)), 0);
}

} // namespace
