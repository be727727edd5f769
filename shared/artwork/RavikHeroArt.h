#pragma once

#include "HeroScene.h"

namespace art
{

/** The Ravik night scene: a dark cyan sky under a faint grid, seeded stars in the primary and
    tertiary colours, a glowing sun with a ring at the hero point, an audio-like wave along the
    horizon, and a floor with a receding grid, the sun's reflection and a horizon line that breaks
    under the sun. The secondary colour is not read. Stars and wave come from fixed seeds, so the
    same area always gives the same picture. The one clip it sets is undone. */
void paintRavikHeroArt (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour primary,
                        juce::Colour secondary, juce::Colour tertiary, float cx, float cy, float s,
                        juce::Point<float> hero);

/** Base painter of style 7. */
void paintRavikScene (juce::Graphics& g, const HeroScene& scene);

} // namespace art
