// Dovetone Fix's painters under their own names are the shared layers of style 4, no second copy:
// each paints (or returns) exactly what the shared layer does for the handset.
#include "ArtTestSupport.h"

#include "DovetoneFixHeroArt.h"

namespace
{
using namespace arttest;

const juce::Rectangle<float> handset (0.0f, 0.0f, 1220.0f, 720.0f);

juce::Image paintOver (const std::function<void (juce::Graphics&)>& paint)
{
    return paintImage ((int) handset.getWidth(), (int) handset.getHeight(), paint);
}

TEST (DovetoneFixArt, NamedPaintersAreTheSharedLayersOfTheHandset)
{
    const auto scene = art::HeroScene::make (handset, primary, secondary, tertiary, 96.0f, true);
    const auto style = art::heroStyle::dovetoneFix;

    // The base scene, in the table's form and in the glow-colour, centre and radius form.
    EXPECT_EQ (countDifferentPixels (paintOver ([&] (juce::Graphics& g) { art::heroBasePainter (style) (g, scene); }),
                                     paintOver ([&] (juce::Graphics& g) {
                                         art::paintDovetoneFixHeroArt (g, handset, secondary, scene.hero, scene.s);
                                     })), 0);

    EXPECT_EQ (countDifferentPixels (paintOver ([&] (juce::Graphics& g) {
                                         art::paintHeroOverlay (g, handset, style, 96.0f, primary, scene.cx, scene.cy,
                                                                scene.s, scene.hero, true);
                                     }),
                                     paintOver ([&] (juce::Graphics& g) { art::paintDovetoneFixPanel (g, handset, 96.0f); })),
               0);

    EXPECT_EQ (countDifferentPixels (paintOver ([&] (juce::Graphics& g) { art::paintHeroForeground (g, handset, style, primary); }),
                                     paintOver ([&] (juce::Graphics& g) { art::paintDovetoneFixScene (g, handset, primary); })),
               0);

    const auto outline = art::makeDeviceOutline (handset);
    EXPECT_FALSE (outline.isEmpty());
    EXPECT_TRUE (outline == art::makeHeroFramePath (handset, style));
}

} // namespace
