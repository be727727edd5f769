#pragma once

#include "HeroScene.h"

namespace art
{

/** The Kindora Lab night scene: a violet sky with three nebulae and sparkles, a glow at the hero
    point with throw arcs that appear while the throw is ducked (open level below 0.8), and a
    floor with a perspective grid. The picture is the same for the same arguments. */
void paintKindoraLabHeroArt (juce::Graphics& g, juce::Rectangle<float> area, float openLevel, juce::Colour colourA,
                             juce::Colour colourB, juce::Colour colourC, float centreX, float horizonY, float scale,
                             juce::Point<float> glowCentre);

/** Base painter of style 3 over a scene: primary, secondary and tertiary as the three colours,
    level as the open level. */
void paintKindoraLabScene (juce::Graphics& g, const HeroScene& scene);

/** Arcs sweeping out from the hero point over the card, clipped to the screen opening: more,
    longer, brighter and wider the more the throw is ducked; none while it is nearly open. */
void paintKindoraLabThrowArcs (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colourA,
                               juce::Colour colourB, float openLevel);

/** The product's card panel (and its rings in the Simple view): the shared screen panel of
    style 3. */
void paintKindoraLabPanel (juce::Graphics& g, juce::Rectangle<float> area, float headerHeight, juce::Colour colour,
                           juce::Point<float> glowCentre, float scale, bool simple);

/** The outline of the product's device body: the shared frame path of style 3. */
juce::Path makeKindoraLabDevicePath (juce::Rectangle<float> area);

/** The product's device frame with its screws, dish and lamps: the shared foreground of style 3. */
void paintKindoraLabDevice (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);

} // namespace art
