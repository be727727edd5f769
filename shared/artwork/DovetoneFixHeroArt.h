#pragma once

#include "HeroScene.h"

namespace art
{

/** The Dovetone Fix backdrop: a navy wash deepening towards the middle, a soft glow of the glow
    colour around the given centre (fading out at 2.4 radii) and a faint 8 px raster of vertical
    hairlines across the whole area, the last one on the right edge itself. */
void paintDovetoneFixHeroArt (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour glowColour,
                              juce::Point<float> glowCentre, float glowRadius);

/** Base painter of style 4: the glow in the scene's secondary colour around its hero point, with
    the scene's scale as the radius. */
void paintDovetoneFixScene (juce::Graphics& g, const HeroScene& scene);

} // namespace art
