#include "HeroArt.h"

namespace art
{
namespace
{

// One row per style; an empty row falls back to the generic scene.
constexpr HeroBasePainter basePainters[heroStyle::count] = {
    paintGenericScene,    // 0 generic
    paintDabro4TrackScene, // 1 Dabro4Track
    paintQuorlaneLoudScene, // 2 Quorlane Loud
    paintKindoraLabScene, // 3 Kindora Lab
    paintDovetoneFixBaseScene, // 4 Dovetone Fix
    paintHalvioTuneScene, // 5 HalvioTune
    paintHalvioTuneScene, // 6 HalvioTune noir
    paintRavikScene,      // 7 Ravik
};

bool isPixelAligned (juce::Rectangle<float> area) noexcept
{
    return area == area.getSmallestIntegerContainer().toFloat();
}

/** The largest integer rectangle inside r, moved in by a further pixel on every side. */
juce::Rectangle<int> opaqueInterior (juce::Rectangle<float> r) noexcept
{
    const int left = (int) std::ceil (r.getX()) + 1;
    const int top = (int) std::ceil (r.getY()) + 1;
    const int right = (int) std::floor (r.getRight()) - 1;
    const int bottom = (int) std::floor (r.getBottom()) - 1;
    return right > left && bottom > top ? juce::Rectangle<int> (left, top, right - left, bottom - top)
                                        : juce::Rectangle<int>();
}

} // namespace

HeroBasePainter heroBasePainter (HeroArtStyle style) noexcept
{
    const auto painter = basePainters[normalisedHeroStyle (style)];
    return painter != nullptr ? painter : paintGenericScene;
}

bool heroBaseIsFallback (HeroArtStyle style) noexcept
{
    return basePainters[normalisedHeroStyle (style)] == nullptr;
}

juce::Array<HeroArtStyle> heroStylesOnFallback()
{
    juce::Array<HeroArtStyle> styles;
    for (int style = 1; style < heroStyle::count; ++style)
        if (heroBaseIsFallback (style))
            styles.add (style);
    return styles;
}

bool heroStyleHasVignette (HeroArtStyle style) noexcept
{
    style = normalisedHeroStyle (style);
    return style != heroStyle::halvioTune && style != heroStyle::halvioTuneNoir;
}

juce::RectangleList<int> heroBaseVisibleRegion (juce::Rectangle<float> area, HeroArtStyle style, float heroBand)
{
    juce::RectangleList<int> region;
    style = normalisedHeroStyle (style);
    const auto opening = heroScreenOpening (area);

    if (opening.isEmpty())
        return region;

    region.add (opening.getSmallestIntegerContainer().expanded (1));

    if (style == heroStyle::halvioTune || style == heroStyle::halvioTuneNoir)
    {
        // The cover spans the opening's full width, so it is widened by the spare pixel that
        // opaqueInterior takes off: no thin columns down the sides remain, which would stretch
        // every fill of the base over the full height.
        const float band = heroOverlayBand (area, heroBand);
        region.subtract (opaqueInterior ({ opening.getX() - 2.0f, opening.getY() + band, opening.getWidth() + 4.0f,
                                           juce::jmax (0.0f, opening.getHeight() - band) }));
    }
    else
    {
        const auto panel = heroPanelBounds (area, heroBand);
        const float r = juce::jmax (heroOverlaySize (style) - 8.0f, 6.0f);
        region.subtract (opaqueInterior (panel.reduced (r, 0.0f)));
        region.subtract (opaqueInterior (panel.reduced (0.0f, r)));
    }
    return region;
}

void paintHeroBackdrop (juce::Graphics& g, const HeroScene& scene, HeroArtStyle style, HeroBasePainter painter)
{
    if (painter == nullptr)
        painter = heroBasePainter (style);

    const auto area = scene.area;
    const auto paintBase = [&] (const juce::RectangleList<int>* region) {
        juce::Graphics::ScopedSaveState saved (g);
        if (region != nullptr)
            g.reduceClipRegion (*region);

        if (! g.isClipEmpty())
        {
            painter (g, scene);
            if (heroStyleHasVignette (style))
                paintHeroVignette (g, area);
        }
    };

    if (isPixelAligned (area))
    {
        const auto visible = heroBaseVisibleRegion (area, style, scene.heroBand);
        paintBase (&visible);

        // The renderer clamps a path clip a 256th of a pixel short of the image's right edge, so
        // a trace of the base shows through the frame's last column. That column is painted on
        // its own: inside the opening's bounds it would make every fill of the base work over
        // the full height.
        const auto whole = area.getSmallestIntegerContainer();
        const juce::RectangleList<int> lastColumn (whole.withLeft (whole.getRight() - 1));
        paintBase (&lastColumn);
    }
    else
    {
        // Off the pixel grid the frame's edges blend partly with the base: paint all of it.
        paintBase (nullptr);
    }
}

void paintHeroArt (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour primary, juce::Colour secondary,
                   juce::Colour tertiary, float heroBand, HeroArtStyle style, bool simpleView)
{
    style = normalisedHeroStyle (style);
    const auto scene = HeroScene::make (area, primary, secondary, tertiary, heroBand, simpleView,
                                        style == heroStyle::halvioTuneNoir);

    paintHeroBackdrop (g, scene, style);
    paintHeroOverlay (g, area, style, heroBand, primary, scene.cx, scene.cy, scene.s, scene.hero, simpleView);
    paintHeroForeground (g, area, style, primary);
}

} // namespace art
