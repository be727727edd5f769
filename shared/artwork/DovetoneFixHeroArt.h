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
void paintDovetoneFixBaseScene (juce::Graphics& g, const HeroScene& scene);

/** The glass panel of the handset screen under a header band of `headerHeight`: the shared
    screen panel of style 4, handset screen included. */
void paintDovetoneFixPanel (juce::Graphics& g, juce::Rectangle<float> area, float headerHeight);

/** The handset around the screen, with its keypad and call buttons lettered in `letterColour`:
    the shared device frame of style 4. */
void paintDovetoneFixScene (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour letterColour);

/** The handset's outline (non-zero winding), the shape the scene's body is cut from. */
juce::Path makeDeviceOutline (juce::Rectangle<float> area);

} // namespace art
