#pragma once

#include "HeroScene.h"

namespace art
{

/** The default backdrop: a dusk sky, a striped sun with its glow at the hero point, a floor that
    hides the sun below the horizon, a horizon glow and the perspective grid. Only the primary
    colour tints it (the sun's top). */
void paintGenericHeroArt (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour primary, float cx,
                          float cy, float s, juce::Point<float> hero);

/** Base painter of style 0 (and of every style whose own scene has not been plugged in). */
void paintGenericScene (juce::Graphics& g, const HeroScene& scene);

} // namespace art
