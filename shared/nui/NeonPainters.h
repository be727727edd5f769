#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nui
{

/** Free painting functions of the kit. The drawing ones leave the context's colour or fill
    changed; none keeps state between calls. */

/** Glyph outlines of a one-line text, letter-spaced by `tracking` pixels (no spacing after the
    last glyph), placed in `area` by the horizontal flags of `justification` and with the font's
    full height centred vertically. An empty text gives an empty path. */
juce::Path makeTrackedTextPath (const juce::String& text, juce::Rectangle<float> area,
                                const juce::Font& font, juce::Justification justification,
                                float tracking);

/** Fills makeTrackedTextPath's outlines with the current colour or fill. */
void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                      const juce::Font& font, juce::Justification justification, float tracking);

/** Glowing gradient title in the top 42 px of `area`, with a tracked subtitle line below it. */
void drawGlowTitle (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                    const juce::String& subtitle, juce::Colour glowColour,
                    juce::Colour subtitleColour, juce::Colour gradientEndColour);

/** Round badge (at most 40 px) centred in `area` with the image inside and two rings. */
void drawLogoBadge (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area,
                    juce::Colour ringColour);

/** Glowing dot at the left of `area` and a tracked caption after it. */
void drawSectionHeader (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text,
                        juce::Colour accent);

/** Shaded screw head of radius `radius` with a slot at `slotAngle` radians. */
void drawScrew (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle);

/** p moved toward q by `distance`, never beyond the middle of the segment p..q. */
juce::Point<float> pointToward (juce::Point<float> p, juce::Point<float> q, float distance);

/** Appends a closed quadrilateral a-b-c-d with corners a and b rounded by r1 and c and d by r2. */
void addRoundedQuad (juce::Path& path, juce::Point<float> a, juce::Point<float> b,
                     juce::Point<float> c, juce::Point<float> d, float r1, float r2);

} // namespace nui
