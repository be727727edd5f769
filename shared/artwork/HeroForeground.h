#pragma once

#include "HeroScene.h"

namespace art
{

/** Insets (e, f) of a style's device body at the top and at the bottom of its outline. */
juce::Point<float> heroForegroundOffset (HeroArtStyle style) noexcept;

/** The screen opening (x + 30, y + 34, w - 60, h - 130), sizes at least 0; its corners are
    rounded by heroOverlaySize of the style. */
juce::Rectangle<float> heroScreenOpening (juce::Rectangle<float> area) noexcept;

/** The little lamp badge on Quorlane Loud's monitor: on the body's straight top rim, left of the
    rounded top-right corner, so it sits on the frame instead of across its edge. */
juce::Rectangle<float> heroMonitorBadge (juce::Rectangle<float> area) noexcept;

/** The outline of a style's device body (non-zero winding). Styles outside 1..7, and 0, give the
    plain area rectangle. */
juce::Path makeHeroFramePath (juce::Rectangle<float> area, HeroArtStyle style);

/** Integer rectangles that the style's outline surely covers (a pixel clear of its edges and
    corner roundings); the opaque body hides everything painted there before it. */
juce::RectangleList<int> heroFrameInterior (juce::Rectangle<float> area, HeroArtStyle style);

/** How much of the surround and the body's drop shadow is worked out: only where the body
    leaves them visible (the same pixels, far cheaper), or all of it (for comparisons). */
enum class HeroShadowExtent
{
    visibleOnly,
    whole,
};

/** The device frame around the screen: an opaque surround outside the opening with the body's
    drop shadow and edge, the metal body with its lit rim, then the style's fixtures. Everything
    outside the screen opening is painted opaquely. Every clip set is undone. */
void paintHeroForeground (juce::Graphics& g, juce::Rectangle<float> area, HeroArtStyle style,
                          juce::Colour primary, HeroShadowExtent shadow = HeroShadowExtent::visibleOnly);

} // namespace art
