#pragma once

#include "HeroScene.h"

namespace art
{

/** The Dabro4Track backdrop: a dark storm sky with haze, stars and one lightning bolt, a glow
    around the sun point, a lit perspective floor under rain, and a horizon broken under the sun
    with lamps along it. colourA lights the sun, floor and lamps, colourB the bolt and fan lines,
    rain colours the streaks. Every random run is reseeded, so repeated paints are identical. */
void paintDabro4TrackHeroArt (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colourA,
                              juce::Colour colourB, juce::Colour rain, float centreX, float horizonY,
                              float radius, juce::Point<float> sun);

/** Base painter of style 1 over a scene (primary, secondary, tertiary -> colourA, colourB, rain). */
void paintDabro4TrackScene (juce::Graphics& g, const HeroScene& scene);

} // namespace art

namespace art
{

/** The dark control plate below a header band of 100 and, in SIMPLE, the bolt ring around the
    sun point: the shared screen panel of style 1. */
void paintDabro4TrackPanel (juce::Graphics& g, juce::Rectangle<float> area, float headerHeight, juce::Colour accent,
                            float radius, juce::Point<float> sun, bool simple);

/** The drum-machine chassis outline of style 1 (lid and body). */
juce::Path makeDabro4TrackDevicePath (juce::Rectangle<float> area);

/** Frame, chassis, screws, vents and the sixteen-pad bank: the shared device frame of style 1. */
void paintDabro4TrackDevice (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent);

} // namespace art
