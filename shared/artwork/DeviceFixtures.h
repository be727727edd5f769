#pragma once

#include "HeroScene.h"

namespace art
{

/** The fittings each product's device shows on its body (hinges, handles, screws, pads, dish,
    keypad, keyboard, display), drawn inside the body clip that the foreground has set. `hole` is
    the area minus the screen opening (even-odd), for fittings that must stay off the screen. */
void paintDeviceFixtures (juce::Graphics& g, juce::Rectangle<float> area, HeroArtStyle style,
                          juce::Colour primary, const juce::Path& hole);

/** Sixty faint brushed-metal lines across the area at seeded heights (seed 177, one draw each). */
void paintBrushedHairlines (juce::Graphics& g, juce::Rectangle<float> area);

} // namespace art
