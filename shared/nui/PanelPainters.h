#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nui
{

/** Painters shared by the effect products' editors; they keep no state. */

/** Brushed-metal panel behind a row of knob columns: drop shadow, body gradient, a fixed-seed
    grain (identical at every paint), edge lines, an inner accent outline, four corner screws and
    a groove between each pair of the `columns` visible columns. */
void paintFaceplate (juce::Graphics& g, juce::Rectangle<int> plate, juce::Colour accent, int columns);

/** Capsule-shaped body (corner radius 0.42 of its height) with a vertical two-colour gradient
    and a faint white rim. */
void drawCapsule (juce::Graphics& g, juce::Rectangle<float> body, juce::Colour top, juce::Colour bottom);

/** Filled headphone glyph: a band of diameter `size` arching over `centre` and two ear pads,
    rotated by `angle` radians about the centre. */
void drawHeadphones (juce::Graphics& g, juce::Point<float> centre, float size, float angle, juce::Colour colour);

/** The headphone outline around the origin, before rotation and placement. */
juce::Path makeHeadphonesPath (float size);

/** x positions of the faceplate's column grooves. */
juce::Array<float> faceplateGrooveXs (juce::Rectangle<int> plate, int columns);

} // namespace nui
