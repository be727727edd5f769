#pragma once

#include <juce_graphics/juce_graphics.h>

namespace art
{

/** Receding floor grid below a horizon: sixteen horizontal lines spaced quadratically toward the
    horizon, 29 lines fanning out from (centreX, horizonY) to the bottom edge, and a doubled
    horizon line. Line alphas scale with the colours' own alphas, except the fixed alpha-31
    horizon stroke. Clipped to the area below the horizon; the graphics state is restored. */
void paintPerspectiveGrid (juce::Graphics& g, juce::Rectangle<float> area, float centreX, float horizonY,
                           juce::Colour gridColour, juce::Colour fanColour);

/** `count` seeded dots above floorY - 12, about one in sixteen with a four-armed glint. Every dot
    takes five draws from a juce::Random started at `seed`, so a run of n dots is the start of any
    longer run with the same seed. Does nothing for count <= 0; leaves the last colour set. */
void paintSparkles (juce::Graphics& g, juce::Rectangle<float> area, float floorY, int count,
                    juce::uint32 seed, juce::Colour colour);

} // namespace art
