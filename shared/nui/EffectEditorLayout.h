#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace nui
{

/** What the effect editors' windows have in common, placed in one place: the screen area inside
    the device frame, the header band (painted title block on the left; in PRO the input and
    output meters at the right, then the A/B strip; in SIMPLE the A/B key alone), the control
    row's mode switch, and the PRO knob panel (a section caption, then a panel with a row of
    tubes over one column per knob). Each call takes its band off the content rectangle it is
    given, so an editor lays its own widgets into what is left. */
namespace effectlayout
{

/** The screen inside the device frame: 30 px in at the sides, 34 at the top, 96 at the bottom. */
juce::Rectangle<int> contentArea (juce::Rectangle<int> editorBounds);

/** Takes the 96 px header band off the top of content and places the meters (PRO only) and the
    A/B strip (430 px wide at most and 44 tall in PRO, a 52 x 28 key in SIMPLE) right of the
    364 px title block. */
void placeHeader (juce::Rectangle<int>& content, bool simple, juce::Component& inMeter, juce::Component& outMeter,
                  juce::Component& abControls);

/** Takes the 48 px control row off the top of content, puts the 140 x 30 mode switch at its
    right end and returns the rest of the row (less a 12 px gap) for the editor's own controls. */
juce::Rectangle<int> placeControlRow (juce::Rectangle<int>& content, juce::Component& modeToggle);

/** Where the PRO knob panel went. */
struct KnobPanel
{
    juce::Rectangle<int> caption, panel;
};

/** Lays the PRO knob panel into middle: a 24 px caption, then the panel with the tubes over the
    knob columns. In a low window the tubes give way first (from 54 down to 24 px), so the knobs
    keep about 96 px of height before they shrink too. */
KnobPanel placeKnobPanel (juce::Rectangle<int> middle, juce::Component& tubes, const std::vector<juce::Component*>& knobs);

/** The colours of the painted title block: the badge's ring, the title's glow, the subtitle and
    the end of the title's gradient. */
struct TitleColours
{
    juce::Colour badge, glow, subtitle, gradientEnd;
};

/** Paints the header's title block for an editor `width` wide: the suite's emblem in its badge,
    then the product's name and subtitle beside it. */
void paintTitleBlock (juce::Graphics& g, int width, const juce::Image& logo, const juce::String& title,
                      const juce::String& subtitle, const TitleColours& colours);

/** Paints the PRO knob panel placed by placeKnobPanel: the caption text as a section header and
    the faceplate with one column per knob. Nothing where an area is empty (the SIMPLE view). */
void paintKnobPanel (juce::Graphics& g, const KnobPanel& placed, const juce::String& caption, juce::Colour accent,
                     int columns);

} // namespace effectlayout
} // namespace nui
