/*
 * Splits an editor's window into bands by cutting rectangles. placeHeader() and placeControlRow()
 * shorten the content rectangle passed by reference, so they are called from top to bottom and
 * what is left goes to the next step. placeKnobPanel() returns the areas it chose, which the
 * editor keeps for paintKnobPanel(), while paintTitleBlock() works from fixed positions that match
 * the header band.
 */
#include "EffectEditorLayout.h"

#include "NeonPainters.h"
#include "PanelPainters.h"

namespace nui::effectlayout
{

juce::Rectangle<int> contentArea (juce::Rectangle<int> editorBounds)
{
    return editorBounds.withTrimmedLeft (30).withTrimmedRight (30).withTrimmedTop (34).withTrimmedBottom (96);
}

void placeHeader (juce::Rectangle<int>& content, bool simple, juce::Component& inMeter, juce::Component& outMeter,
                  juce::Component& abControls)
{
    auto header = content.removeFromTop (96).reduced (14, 10);
    header.removeFromLeft (364); // the title block, painted by the editor

    if (! simple)
    {
        auto meters = header.removeFromRight (90);
        inMeter.setBounds (meters.removeFromLeft (30));
        meters.removeFromLeft (10);
        outMeter.setBounds (meters.removeFromLeft (30));
    }

    // Keeps 16 px clear of the title block. A 1000 px editor in PRO leaves 458 px here, so room is
    // 442 and the strip gets its full 430. With 40 px or less the strip's bounds are left
    // untouched.
    const int room = header.getWidth() - 16;
    if (room > 40)
    {
        const int boxW = simple ? 52 : juce::jmin (room, 430);
        const int boxH = simple ? 28 : 44;
        abControls.setBounds (header.getRight() - boxW, header.getY() + (header.getHeight() - boxH) / 2, boxW, boxH);
    }
}

juce::Rectangle<int> placeControlRow (juce::Rectangle<int>& content, juce::Component& modeToggle)
{
    auto row = content.removeFromTop (48).reduced (14, 2);
    auto toggleArea = row.removeFromRight (140);
    modeToggle.setBounds (toggleArea.withSizeKeepingCentre (toggleArea.getWidth(), juce::jmin (30, toggleArea.getHeight())));
    row.removeFromRight (12);
    return row;
}

KnobPanel placeKnobPanel (juce::Rectangle<int> middle, juce::Component& tubes, const std::vector<juce::Component*>& knobs)
{
    KnobPanel placed;
    auto panel = middle.reduced (18, 8);
    placed.caption = panel.removeFromTop (24).reduced (8, 0);
    panel.removeFromTop (4);
    placed.panel = panel;

    // At least one, so an empty knob list does not divide by zero below.
    const int count = juce::jmax (1, (int) knobs.size());
    auto inner = panel.reduced (14, 16);
    const int column = (panel.getWidth() - 28) / count;
    // The tubes get what is left after a 10 px gap and 96 px of knob: an inner height of 150 gives
    // 44, 200 gives the upper limit 54, and 120 gives 24 with 86 for the knobs. The inner jmin
    // calls keep both limits within a very low panel and in order, as jlimit requires.
    const int tubeH = juce::jlimit (juce::jmin (24, inner.getHeight()), juce::jmin (54, inner.getHeight()),
                                    inner.getHeight() - 10 - 96);
    tubes.setBounds (inner.getX(), inner.getY(), juce::jmax (0, count * column), tubeH);
    inner.removeFromTop (tubeH);
    inner.removeFromTop (10);

    for (size_t k = 0; k < knobs.size(); ++k)
        knobs[k]->setBounds (inner.getX() + (int) k * column, inner.getY(), juce::jmax (0, column), inner.getHeight());
    return placed;
}

void paintTitleBlock (juce::Graphics& g, int width, const juce::Image& logo, const juce::String& title,
                      const juce::String& subtitle, const TitleColours& colours)
{
    // Matches the header band for an editor at the origin: 30 + 14 across, 34 + 10 down, and 96
    // less two 10 px insets makes 76. A change to contentArea() or placeHeader() has to be
    // repeated here.
    drawLogoBadge (g, logo, { 44, 44, juce::jmin (width - 88, 56), 76 }, colours.badge);
    drawGlowTitle (g, { 44 + 56 + 16, 44, juce::jmin (width - 88 - 56 - 16, 340), 76 }, title, subtitle, colours.glow,
                   colours.subtitle, colours.gradientEnd);
}

void paintKnobPanel (juce::Graphics& g, const KnobPanel& placed, const juce::String& caption, juce::Colour accent,
                     int columns)
{
    // A default KnobPanel has empty areas, so an editor can pass one when no panel was placed.
    if (! placed.caption.isEmpty())
        drawSectionHeader (g, placed.caption, caption, accent);
    if (! placed.panel.isEmpty())
        paintFaceplate (g, placed.panel, accent, columns);
}

} // namespace nui::effectlayout
