#pragma once

#include "HeroScene.h"

namespace art
{

/** Seeded marble veins: `count` downward paths of four to six quadratic segments, each stroked
    twice (a fine line and a faint wide one) in the colour. The rectangle only places the start
    points; segment sizes are absolute. Sets no clip of its own. */
void paintMarbleVeins (juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour colour, int count,
                       juce::uint32 seed);

/** The HalvioTune backdrop: a veined marble wall (light, or dark with noir) from the top band to
    the horizon, a dark veined top band and floor, a pool of light and a halo around the hero
    point. Only the primary colour is read; every clip set is undone. */
void paintHalvioTuneHeroArt (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour primary,
                             juce::Colour secondary, juce::Colour tertiary, float cx, float cy, float s,
                             juce::Point<float> hero, float heroBand, bool noir);

/** Base painter of styles 5 and 6 over a scene (noir from the scene). */
void paintHalvioTuneScene (juce::Graphics& g, const HeroScene& scene);

} // namespace art
