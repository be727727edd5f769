#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace art
{

/** Alpha byte of a fraction: 0 at or below 0, 255 at or above 1, otherwise f x 255 rounded to
    the nearest integer with ties going to the even one (the default floating-point rounding). */
inline juce::uint8 alphaByte (float fraction) noexcept
{
    if (! (fraction > 0.0f))
        return 0;
    if (fraction >= 1.0f)
        return 255;
    return (juce::uint8) std::nearbyint (fraction * 255.0f);
}

/** The colour with its own alpha replaced by a fraction (not multiplied). */
inline juce::Colour withAlphaFraction (juce::Colour colour, float fraction) noexcept
{
    return colour.withAlpha (alphaByte (fraction));
}

/** The colour with its own alpha replaced by a byte. */
inline juce::Colour withAlphaByte (juce::Colour colour, int alpha) noexcept
{
    return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha));
}

/** An opaque colour whose red, green and blue move toward white: each becomes
    255 - (255 - c) x keep, truncated. */
inline juce::Colour liftedTowardWhite (juce::Colour colour, float keep) noexcept
{
    const auto lift = [keep] (juce::uint8 c) { return (juce::uint8) (255.0f - (255.0f - (float) c) * keep); };
    return juce::Colour (lift (colour.getRed()), lift (colour.getGreen()), lift (colour.getBlue()));
}

/** Red, green and blue scaled by a factor and truncated; alpha kept. */
inline juce::Colour scaledRgb (juce::Colour colour, float factor) noexcept
{
    const auto scale = [factor] (juce::uint8 c) { return (juce::uint8) juce::jlimit (0.0f, 255.0f, (float) c * factor); };
    return juce::Colour (scale (colour.getRed()), scale (colour.getGreen()), scale (colour.getBlue()), colour.getAlpha());
}

/** Nearest integer, ties to even, as used for every clip rectangle of the artwork. */
inline int roundEven (float value) noexcept
{
    return (int) std::nearbyint (value);
}

/** The integer clip rectangle (round(x), round(y), round(w), round(h)); negative sizes become 0. */
inline juce::Rectangle<int> roundedClip (float x, float y, float w, float h) noexcept
{
    return { roundEven (x), roundEven (y), juce::jmax (0, roundEven (w)), juce::jmax (0, roundEven (h)) };
}

/** Strokes a path only when its stroke can touch the clip: paths far outside a small dirty
    region or a reduced base clip then cost nothing, and the pixels are the same. */
inline void strokeIfVisible (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& stroke)
{
    const auto margin = stroke.getStrokeThickness() + 2.0f;
    const auto bounds = path.getBounds().expanded (margin).getSmallestIntegerContainer();

    if (g.clipRegionIntersects (bounds))
        g.strokePath (path, stroke);
}

} // namespace art
