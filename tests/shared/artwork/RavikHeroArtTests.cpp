/*
 * Checks the Ravik scene in two ways: by reading pixels of painted images and by searching
 * recorded fills for known colours. The paintRavik helpers derive centre, scale and sun position
 * from the area, so most tests only choose an image size. The test with the horizon on the bottom
 * edge calls the painter itself through recordFills, because the absence of a part shows more
 * clearly in a list of fills than in pixels.
 */
#include "ArtTestSupport.h"

#include <ArtColours.h>
#include <HeroArt.h>

#include <gtest/gtest.h>

namespace
{

const juce::Colour primary (0xff2fdcc6), secondary (0xffa066ff), tertiary (0xff54e08a);

juce::Image paintRavik (juce::Rectangle<int> imageSize, juce::Rectangle<float> area, float cy)
{
    juce::Image image (juce::Image::ARGB, imageSize.getWidth(), imageSize.getHeight(), true);
    juce::Graphics g (image);
    const float cx = area.getCentreX(), s = 0.13f * area.getWidth();
    art::paintRavikHeroArt (g, area, primary, secondary, tertiary, cx, cy, s, { cx, cy - 0.32f * s });
    return image;
}

// Puts cy at 60% of the height, which for 800 rows is row 480.
juce::Image paintRavik (juce::Rectangle<int> size)
{
    const auto area = size.toFloat();
    return paintRavik (size, area, area.getY() + 0.6f * area.getHeight());
}

// Both images must have the same size, since only the dimensions of a are walked.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

} // namespace

// The two images are painted independently, so anything scattered over the scene has to come out
// in the same place on each call.
TEST (RavikHeroArt, RepaintsAreIdentical)
{
    const juce::Rectangle<int> size (0, 0, 640, 400);
    EXPECT_TRUE (sameImage (paintRavik (size), paintRavik (size)));
    EXPECT_FALSE (art::heroBaseIsFallback (art::heroStyle::ravik));
    EXPECT_EQ (art::heroBasePainter (art::heroStyle::ravik), &art::paintRavikScene);
}

TEST (RavikHeroArt, HorizonBreaksUnderTheSun)
{
    // At 1360 x 800 the horizon is row 480 and its gap runs from x 441.3 to 918.7.
    const auto image = paintRavik ({ 0, 0, 1360, 800 });
    // Columns 300 and 1000 lie on either side of the gap and column 500 lies inside it, all on the
    // horizon's row.
    const auto onLine = image.getPixelAt (300, 480), inGap = image.getPixelAt (500, 480);
    const auto belowLine = image.getPixelAt (300, 486);

    EXPECT_GT (onLine.getGreen(), belowLine.getGreen() + 15);
    EXPECT_GT (onLine.getGreen(), inGap.getGreen() + 10);
    EXPECT_TRUE (image.getPixelAt (1000, 480).getGreen() > inGap.getGreen() + 10);
}

TEST (RavikHeroArt, HorizonAtTheBottomDrawsNoFloor)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 400.0f, 300.0f);
    const float cx = 200.0f, cy = 300.0f, s = 52.0f;
    const auto fills = arttest::recordFills (400, 300, [&] (juce::Graphics& g) {
        art::paintRavikHeroArt (g, area, primary, secondary, tertiary, cx, cy, s, { cx, cy - 0.32f * s });
    });

    // The 1 x 1 renderer draws nothing here. It only lends its search functions to the fills
    // copied into it.
    arttest::RecordingRenderer probe (arttest::blankImage (1, 1));
    probe.fills = fills;

    // The floor gradient may still be recorded, provided it covers no area; the reflection and
    // horizon colours must not turn up at all.
    for (const auto& f : probe.gradientFillsWith (juce::Colour (0xff04181c)))
        EXPECT_TRUE (f.bounds.isEmpty()) << "floor gradient";
    EXPECT_TRUE (probe.gradientFillsWith (primary.withAlpha ((juce::uint8) 36)).empty()) << "reflection";
    EXPECT_TRUE (probe.solidFillsOf (primary.withAlpha ((juce::uint8) 89)).empty()) << "horizon";
    for (const auto& f : fills) // floor lines, fan and horizon would all start on or below row 299
        EXPECT_FALSE (f.bounds.getY() >= 299.0f && ! f.bounds.isEmpty()) << f.bounds.toString();

    // Sky, stars, sun and wave are still there.
    EXPECT_FALSE (probe.gradientFillsWith (juce::Colour (0xff020608)).empty());
    EXPECT_FALSE (probe.solidFillsOf (tertiary.withAlpha ((juce::uint8) 76)).empty());
    EXPECT_FALSE (probe.solidFillsOf (tertiary.withAlpha ((juce::uint8) 56)).empty());
}
