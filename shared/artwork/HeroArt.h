#pragma once

#include "ArtworkLayers.h"
#include "Dabro4TrackHeroArt.h"
#include "DovetoneFixHeroArt.h"
#include "GenericHeroArt.h"
#include "HalvioTuneHeroArt.h"
#include "KindoraLabHeroArt.h"
#include "QuorlaneLoudHeroArt.h"
#include "HeroForeground.h"
#include "HeroOverlay.h"
#include "HeroScene.h"
#include "RavikHeroArt.h"

namespace art
{

/** A product's base scene: the first of the four backdrop layers. */
using HeroBasePainter = void (*) (juce::Graphics&, const HeroScene&);

/** The base painter of a style, from one table indexed by the normalised style:

        0 generic          paintGenericScene
        1 Dabro4Track      paintDabro4TrackScene
        2 Quorlane Loud    paintQuorlaneLoudScene
        3 Kindora Lab      paintKindoraLabScene
        4 Dovetone Fix     paintDovetoneFixBaseScene
        5 HalvioTune       paintHalvioTuneScene (scene.noir false)
        6 HalvioTune noir  paintHalvioTuneScene (scene.noir true)
        7 Ravik            paintRavikScene

    A product plugs its scene in by adding shared/artwork/<Product>HeroArt.h/.cpp with a painter
    of this signature and putting it in its row of `basePainters` in HeroArt.cpp. Until then its
    row is empty and the style paints the generic scene (under its own vignette, panel and
    frame); heroStylesOnFallback() lists those styles, and its test names them.

    The products' own painter arguments map onto the scene as follows:
        Dovetone Fix   glow colour, glow centre, glow radius   -> secondary, hero, s
        Dabro4Track    colourA, colourB, rain                  -> primary, secondary, tertiary
        Quorlane Loud  colourA, colourB, airLevel              -> primary, secondary, level
        Kindora Lab    colourA, colourB, colourC, openLevel    -> primary, secondary, tertiary, level
    Both levels are 1 at rest, which is what the dispatcher passes. The base may get other
    colours than the panel and the frame (an editor builds its own scene for it). */
HeroBasePainter heroBasePainter (HeroArtStyle style) noexcept;

/** True while a style has no base scene of its own and paints the generic one. */
bool heroBaseIsFallback (HeroArtStyle style) noexcept;

/** The styles 1..7 that still paint the generic scene, in ascending order. */
juce::Array<HeroArtStyle> heroStylesOnFallback();

/** Whether a style darkens its corners after the base (all but the HalvioTune styles). */
bool heroStyleHasVignette (HeroArtStyle style) noexcept;

/** The pixels of the base scene that the panel and the device frame leave visible: the screen
    opening's top band (styles 5 and 6) or the opening minus the opaque middle of the panel,
    with a pixel to spare on every edge; empty when there is no opening. */
juce::RectangleList<int> heroBaseVisibleRegion (juce::Rectangle<float> area, HeroArtStyle style, float heroBand);

/** The first two layers, the base scene and (except for styles 5 and 6) the vignette, clipped
    to what the screen panel and the device frame leave visible, which changes no pixel once
    those layers are painted over it. An editor that paints the layers itself calls this with
    its own painter (or none, for the table's), then paintHeroOverlay and paintHeroForeground. */
void paintHeroBackdrop (juce::Graphics& g, const HeroScene& scene, HeroArtStyle style,
                        HeroBasePainter painter = nullptr);

/** Paints a whole backdrop: base scene, vignette (not for styles 5 and 6), screen panel and
    device frame, with the geometry of HeroScene::make. The base and vignette are clipped to
    what the later opaque layers leave visible, which changes no pixel. The graphics state is
    left as it was. */
void paintHeroArt (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour primary, juce::Colour secondary,
                   juce::Colour tertiary, float heroBand, HeroArtStyle style, bool simpleView);

} // namespace art
