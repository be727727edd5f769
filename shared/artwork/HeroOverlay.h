#pragma once

#include "HeroScene.h"

namespace art
{

/** Corner size of a style's screen: 8 for style 1, 36 for 2, 30 for 4, 10 for 7, 18 otherwise.
    The screen panel's corner is this minus 8 (at least 6); the device frame's opening uses it
    as it stands. */
float heroOverlaySize (HeroArtStyle style) noexcept;

/** Height that the screen panel leaves free at the top of the screen for a given hero band:
    min(max(0, h - 142), max(heroBand - 16, 4)). */
float heroOverlayBand (juce::Rectangle<float> area, float heroBand) noexcept;

/** The screen panel rectangle (x + 36, y + 40 + band, w - 72, h - 142 - band), sizes at least 0. */
juce::Rectangle<float> heroPanelBounds (juce::Rectangle<float> area, float heroBand) noexcept;

/** The glass of the Dovetone Fix handset screen inside the screen panel: the panel less 10 px at
    the sides and 8 px at top and bottom (the bezel's outer line), less 5 px more (its inner rim). */
juce::Rectangle<float> heroHandsetGlass (juce::Rectangle<float> area, float heroBand) noexcept;

/** Darkens the corners: transparent over the middle 72 % of the radius from the area's centre
    to its top-left corner, then rising to black at alpha 0x47 at the corners. */
void paintHeroVignette (juce::Graphics& g, juce::Rectangle<float> area);

/** The dark screen panel behind the controls, in the style's colours, with an inner rim and an
    outer edge. Styles 5 and 6 first cover the whole screen below the band opaquely. With
    simpleView, styles 1 to 6 add their ornament around the hero point (the Dovetone Fix editor
    shows its handset screen always, so it passes true on every paint; Dabro4Track uses a band
    of 100, the others 96). */
void paintHeroOverlay (juce::Graphics& g, juce::Rectangle<float> area, HeroArtStyle style, float heroBand,
                       juce::Colour primary, float cx, float cy, float s, juce::Point<float> hero,
                       bool simpleView);

} // namespace art
