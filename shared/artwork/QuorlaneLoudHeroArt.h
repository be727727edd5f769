#pragma once

#include "HeroScene.h"

namespace art
{

/** One rising smoke-like wisp from `base` up by `height`: a seeded sine wiggle whose swing grows
    with the climb, stroked three times from wide and faint to narrow and brighter. */
void paintAirWisp (juce::Graphics& g, juce::Point<float> base, float height, float width, juce::Colour colour,
                   int seed);

/** The Quorlane Loud night scene: a green sky with air streaks, a glow at the hero point, a floor
    with ripples and two wisps. A lower `airLevel` (the vocal being ducked harder) draws more,
    longer and brighter streaks; the picture is the same for the same arguments. */
void paintQuorlaneLoudHeroArt (juce::Graphics& g, juce::Rectangle<float> area, float airLevel,
                               juce::Colour colourA, juce::Colour colourB, float centreX, float horizonY,
                               float scale, juce::Point<float> glowCentre);

/** Base painter of style 2 over a scene: primary and secondary as the two colours, level as the
    air level. */
void paintQuorlaneLoudScene (juce::Graphics& g, const HeroScene& scene);

/** The air-reactive glow over the card, clipped to the screen opening: a soft ellipse that grows
    with the level and, while the level is low, five faint bars. */
void paintQuorlaneLoudAirGlow (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colourA,
                               juce::Colour colourB, float airLevel);

/** The product's card panel (and its hero halo in the Simple view): the shared screen panel of
    style 2. */
void paintQuorlaneLoudPanel (juce::Graphics& g, juce::Rectangle<float> area, float headerHeight, juce::Colour accent,
                             juce::Point<float> glowCentre, float scale, float horizonY, bool simple);

/** The outline of the product's device body: the shared frame path of style 2. */
juce::Path makeQuorlaneLoudDevicePath (juce::Rectangle<float> area);

/** The product's device frame around the card: the shared foreground of style 2. */
void paintQuorlaneLoudDevice (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent);

} // namespace art
