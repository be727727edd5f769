#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace art
{

/** Drop shadow of a path in linear time.

    juce::DropShadow::drawForPath blurs the path's mask with 2 x radius passes of a three-tap
    filter over the whole path, which costs tens of milliseconds for a window-sized outline. This
    draws the same shadow (same colour, radius and offset) with three box passes of running sums
    per direction whose combined spread matches those passes, and only over the part of the mask
    that can reach the current clip bounds. A caller can therefore cut the work further by
    painting the shadow band by band, each band inside its own reduced clip. */
void drawPathShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius,
                     juce::Point<int> offset);

/** The same, drawn only inside `limit` (and the clip). The renderer's clip bounds do not always
    shrink with the clip itself (a path clip keeps its first bounds), so a caller that paints in
    bands passes each band here. */
void drawPathShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius,
                     juce::Point<int> offset, juce::Rectangle<int> limit);

/** The same over several disjoint limits: nearby pieces share one mask when that is cheaper than
    a mask each (as for a small dirty region), distant ones get their own. */
void drawPathShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius,
                     juce::Point<int> offset, const juce::RectangleList<int>& limits);

/** The three box radii whose sum of k (k + 1) comes closest to 4 x radius, the variance (times 3)
    of 2 x radius passes of the three-tap filter. Each is at least 1 for a positive radius. */
std::array<int, 3> shadowBoxRadii (int radius) noexcept;

/** Blurs a single-channel image in place with three box passes horizontally, then three
    vertically; pixels outside the image count as 0. */
void boxBlurSingleChannel (juce::Image& image, const std::array<int, 3>& radii);

} // namespace art
