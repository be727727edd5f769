/*
 * Checks the shared look of the widgets at two levels: values that can be compared directly, such
 * as colours, fonts, bounds and arc origins, and geometry or pixels produced by the free painting
 * functions. The look-and-feel tests build an object from one or two product colours and query it
 * as JUCE would. The path tests compare outlines with each other or probe points inside and
 * outside them, which avoids depending on exact glyph shapes or curves. The badge is drawn into an
 * off-screen image and sampled.
 */
#include "NeonLookAndFeel.h"
#include "NeonPainters.h"

#include "KitPixels.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour accent (0xff2fdcc6), secondary (0xffa066ff);

TEST (NeonLookAndFeel, SetsTheFixedColourTableAndTheProductColours)
{
    nui::NeonLookAndFeel lf (accent, secondary);

    // The first constructor colour has to reach the slider fill and the combo outline, the second
    // the menu highlight at alpha 102 of 255, which is 40 %. The other entries do not depend on
    // the product.
    const std::pair<int, juce::Colour> expected[] = {
        { juce::ResizableWindow::backgroundColourId, juce::Colour (0xff140a2e) },
        { juce::Slider::rotarySliderFillColourId, accent },
        { juce::Slider::textBoxTextColourId, juce::Colour (0xfff4f4ff) },
        { juce::Label::textColourId, juce::Colour (0xfff4f4ff) },
        { juce::ComboBox::backgroundColourId, juce::Colour (0xff23232f) },
        { juce::ComboBox::textColourId, juce::Colour (0xfff4f4ff) },
        { juce::ComboBox::outlineColourId, accent },
        { juce::PopupMenu::backgroundColourId, juce::Colour (0xff23232f) },
        { juce::PopupMenu::textColourId, juce::Colour (0xfff4f4ff) },
        { juce::PopupMenu::highlightedBackgroundColourId, secondary.withAlpha ((juce::uint8) 102) },
    };

    for (const auto& [id, colour] : expected)
        EXPECT_EQ (lf.findColour (id), colour) << "colour id 0x" << juce::String::toHexString (id);

    // Everything else keeps the dark scheme of the base.
    juce::LookAndFeel_V4 base;
    // Compared with a fresh base object instead of a literal, so the check follows the base scheme
    // whatever its colour is.
    EXPECT_EQ (lf.findColour (juce::TextButton::buttonColourId), base.findColour (juce::TextButton::buttonColourId));
}

TEST (NeonLookAndFeel, ButtonFontFollowsTheButtonHeightWithinLimits)
{
    nui::NeonLookAndFeel lf (accent, secondary);
    juce::TextButton button;

    // Between the limits the font is 0.34 of the button height: 36 gives 12.24. At 32 the product
    // is 10.88 and is raised to 11, and at 40 it is 13.6 and is held at 13.5.
    const std::pair<int, float> cases[] = { { 10, 11.0f }, { 32, 11.0f }, { 36, 12.24f }, { 40, 13.5f }, { 80, 13.5f } };

    for (const auto& [height, fontHeight] : cases)
    {
        const auto font = lf.getTextButtonFont (button, height);
        EXPECT_NEAR (font.getHeight(), fontHeight, 1.0e-4f) << "button height " << height;
        EXPECT_TRUE (font.isBold());
    }

    juce::ComboBox box;
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 14.0f);
    EXPECT_TRUE (lf.getComboBoxFont (box).isBold());
}

TEST (NeonLookAndFeel, ButtonColourIsLitAbovePerceivedBrightnessPointThree)
{
    // The two greys are one level apart on either side of 0.3, so a small shift of the threshold
    // or of the weighting fails here.
    const std::pair<juce::Colour, bool> cases[] = {
        { juce::Colour (0xff0d0d14), false },            // the strip's off face
        { accent.withAlpha ((juce::uint8) 235), true },  // the strip's on face: alpha is ignored
        { juce::Colour (0xff4c4c4c), false },            // grey 76/255 = 0.298: just below
        { juce::Colour (0xff4d4d4d), true },             // grey 77/255 = 0.302: just above
        { juce::Colour (0xff000080), false },            // blue weighs little
        { juce::Colour (0xffe6192e), true },
    };

    for (const auto& [colour, lit] : cases)
        EXPECT_EQ (nui::NeonLookAndFeel::isLitColour (colour), lit) << colour.toDisplayString (true);
}

TEST (NeonLookAndFeel, ComboTextSitsInsideTheFaceCentred)
{
    nui::NeonLookAndFeel lf (accent, secondary);
    juce::ComboBox box;
    box.setSize (120, 30);
    juce::Label label;

    lf.positionComboBoxText (box, label);

    // In a box of 120 by 30 this leaves 12 px on the left, 18 on the right and one row above and
    // below. Text is centred in the label, so its middle lies at x 57, not at the box's 60.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (12, 1, 90, 28));
    EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 14.0f);
}

//==============================================================================
TEST (TrackedText, EmptyTextGivesNothing)
{
    const juce::Font font (14.0f);
    // Empty text must give an empty path, not one with stray points, because callers may take its
    // bounds.
    EXPECT_TRUE (nui::makeTrackedTextPath ({}, { 0, 0, 100, 20 }, font, juce::Justification::centred, 2.0f).isEmpty());

    // The last argument clears the image to transparent, so whatever the call below drew would
    // show up in the count.
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    nui::drawTrackedText (g, {}, { 0, 0, 20, 20 }, font, juce::Justification::centred, 2.0f);
    EXPECT_EQ (nuitest::countPixelsDifferentFrom (image, image.getBounds(), juce::Colours::transparentBlack), 0);
}

TEST (TrackedText, TrackingSpreadsGlyphsWithoutTrailingSpace)
{
    const juce::Font font (20.0f, juce::Font::bold);
    const juce::String text ("ABC");
    const juce::Rectangle<float> area (10.0f, 0.0f, 300.0f, 40.0f);
    // This is the sum of the glyph advances, whereas the path bounds below cover the ink. The two
    // differ by the space around the outer glyphs, so the checks compare shifts between paths,
    // where that space cancels out.
    const float naturalWidth = font.getStringWidthFloat (text);

    const auto plain = nui::makeTrackedTextPath (text, area, font, juce::Justification::left, 0.0f).getBounds();
    const auto tracked = nui::makeTrackedTextPath (text, area, font, juce::Justification::left, 5.0f).getBounds();

    // Without glyph outlines the bounds would be empty and the comparisons below would say
    // nothing.
    ASSERT_FALSE (plain.isEmpty());
    EXPECT_NEAR (tracked.getWidth() - plain.getWidth(), 2 * 5.0f, 0.01f); // two gaps for three glyphs
    EXPECT_NEAR (tracked.getX(), plain.getX(), 0.01f);

    // Right-justified text ends at the right edge: the shift from left is the area width less the
    // tracked width, which does not count tracking after the last glyph.
    const auto right = nui::makeTrackedTextPath (text, area, font, juce::Justification::right, 5.0f).getBounds();
    EXPECT_NEAR (right.getX() - tracked.getX(), area.getWidth() - (naturalWidth + 10.0f), 0.05f);

    const auto centred = nui::makeTrackedTextPath (text, area, font, juce::Justification::centred, 5.0f).getBounds();
    // Centring shifts by half the free width: 300 less the natural width and two gaps of 5,
    // divided by two. Counting a third gap would move the text 2.5 px to the left.
    EXPECT_NEAR (centred.getX() - tracked.getX(), 0.5f * (area.getWidth() - (naturalWidth + 10.0f)), 0.05f);
}

TEST (TrackedText, FontHeightIsCentredWhateverTheVerticalFlags)
{
    const juce::Font font (20.0f);
    const juce::Rectangle<float> area (0.0f, 100.0f, 200.0f, 60.0f);

    // The text has both a tall letter and one that reaches below the baseline. Its top must come
    // out the same for both flags, since just the horizontal part of the justification has an
    // effect.
    const auto top = nui::makeTrackedTextPath ("Hg", area, font, juce::Justification::topLeft, 0.0f).getBounds();
    const auto bottom = nui::makeTrackedTextPath ("Hg", area, font, juce::Justification::bottomLeft, 0.0f).getBounds();
    EXPECT_FLOAT_EQ (top.getY(), bottom.getY());

    // The baseline lies at the centre less half the font height plus the ascent: "H" sits on it.
    const auto capital = nui::makeTrackedTextPath ("H", area, font, juce::Justification::left, 0.0f).getBounds();
    // The area runs from 100 to 160, so its centre is 130, and half of the font height of 20 is
    // 10. The tolerance allows for the outline not ending exactly on the baseline.
    EXPECT_NEAR (capital.getBottom(), 130.0f - 10.0f + font.getAscent(), 0.6f);
}

//==============================================================================
TEST (RoundedQuad, PointTowardNeverPassesTheMiddle)
{
    using P = juce::Point<float>;
    // Capping at half the edge keeps the cuts from both ends of one edge from crossing: on a
    // length of 10, a request for 8 stops at 5. For coinciding points there is no direction to
    // divide out, and the start point must come back instead of NaN.
    const std::tuple<P, P, float, P> cases[] = {
        { P (0, 0), P (10, 0), 3.0f, P (3, 0) },
        { P (0, 0), P (10, 0), 8.0f, P (5, 0) },   // limited to the midpoint
        { P (2, 2), P (2, 2), 4.0f, P (2, 2) },    // zero-length edge
        { P (0, 10), P (0, 0), 2.5f, P (0, 7.5f) },
    };

    for (const auto& [p, q, distance, expected] : cases)
    {
        const auto moved = nui::pointToward (p, q, distance);
        EXPECT_NEAR (moved.x, expected.x, 1.0e-5f);
        EXPECT_NEAR (moved.y, expected.y, 1.0e-5f);
    }
}

TEST (RoundedQuad, RoundsCornersByTheirOwnRadiusAndClosesThePath)
{
    juce::Path path;
    // The corners go round in order from a at the origin to c opposite it. The first radius
    // belongs to a and the second to c.
    nui::addRoundedQuad (path, { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 }, 10.0f, 40.0f);

    EXPECT_TRUE (path.contains (50.0f, 50.0f));
    EXPECT_TRUE (path.contains (50.0f, 1.0f));      // straight top edge
    EXPECT_FALSE (path.contains (1.0f, 1.0f));      // corner a cut by r1
    // Together with the point before it, this brackets the radius of 10: (1, 1) is cut away but
    // (6, 6) is not. With the radius of 40 at this corner, (6, 6) would be lost as well.
    EXPECT_TRUE (path.contains (6.0f, 6.0f));       // small rounding of a
    EXPECT_FALSE (path.contains (92.0f, 92.0f));    // corner c cut by the larger r2
    EXPECT_TRUE (path.contains (85.0f, 70.0f));

    juce::Path huge;
    // A radius of 100 on edges of length 10 is cut to 5, so neighbouring roundings meet at the
    // middle of each edge. Points just inside the midpoints stay covered while the area next to a
    // corner does not.
    nui::addRoundedQuad (huge, { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, 100.0f, 100.0f);
    EXPECT_TRUE (huge.contains (5.0f, 0.2f));       // the edge midpoints are still reached
    EXPECT_TRUE (huge.contains (9.8f, 5.0f));
    EXPECT_FALSE (huge.contains (9.0f, 1.0f));
}

//==============================================================================
TEST (LogoBadge, UsesAtMostFortyPixelsCentredAndDrawsWithoutAnImage)
{
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    {
        // The inner block destroys the graphics context before the pixels are read, so drawing has
        // been completed by then.
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff140a2e));
        // The null image leaves the badge with its own drawing alone, which is what the colours
        // below sample.
        nui::drawLogoBadge (g, juce::Image(), { 0, 0, 100, 100 }, accent);
    }

    // At most 40 px centred in a square of 100 gives a radius of 20 around (50, 50). The samples
    // 22 px above and to the right lie just beyond it and must still show the background fill.
    EXPECT_TRUE (nuitest::pixelNear (image, 50, 50, juce::Colour (0xff0a0418), 2));   // dark disc
    EXPECT_TRUE (nuitest::pixelNear (image, 50, 28, juce::Colour (0xff140a2e), 2));   // 22 px up: outside
    EXPECT_TRUE (nuitest::pixelNear (image, 72, 50, juce::Colour (0xff140a2e), 2));
    EXPECT_GT (nuitest::countPixelsDifferentFrom (image, { 30, 30, 41, 4 }, juce::Colour (0xff0a0418)), 0); // rings at the top
}

} // namespace

// A knob whose range spans zero draws its arc from zero, so zero reads as off; others from the
// minimum.
TEST (NeonLookAndFeelArc, BipolarRangesStartTheArcAtZero)
{
    juce::Slider slider;
    slider.setRange (-12.0, 12.0);
    // The result is the position of zero as a share of the dial's travel: 12 of 24 is one half.
    EXPECT_DOUBLE_EQ (nui::NeonLookAndFeel::arcOriginProportion (slider), 0.5);
    slider.setRange (-100.0, 100.0);
    // Sets the skew so that the value 0 lies at the middle of the travel; the origin has to
    // respect the slider's own mapping from value to position.
    slider.setSkewFactorFromMidPoint (0.0);
    EXPECT_NEAR (nui::NeonLookAndFeel::arcOriginProportion (slider), 0.5, 1.0e-9);
    slider.setRange (-2.0, 4.0);
    // The slider is reused, so the skew goes back to linear before the uneven range is checked:
    // zero lies 2 of 6 above the minimum, one third.
    slider.setSkewFactor (1.0);
    EXPECT_NEAR (nui::NeonLookAndFeel::arcOriginProportion (slider), 1.0 / 3.0, 1.0e-9);
    slider.setRange (0.0, 100.0);
    EXPECT_DOUBLE_EQ (nui::NeonLookAndFeel::arcOriginProportion (slider), 0.0);
    // Zero at the top end does not count as spanned. The origin stays at the minimum, where the
    // bare position of zero would have been 1.
    slider.setRange (-60.0, 0.0);
    EXPECT_DOUBLE_EQ (nui::NeonLookAndFeel::arcOriginProportion (slider), 0.0);
}

// Lists and menus read like the boxes they open from, and open inside the window of the
// component they belong to (a caller's own parent wins).
TEST (NeonLookAndFeelMenus, ListsUseTheComboFaceAndOpenInsideTheWindow)
{
    nui::NeonLookAndFeel lf (nui::accents::dabro4Track);
    juce::ComboBox box;
    // Both fonts come from the same object and are compared by height, weight and typeface, so a
    // change to one has to be made to the other.
    const auto popupFont = lf.getPopupMenuFont(), comboFont = lf.getComboBoxFont (box);
    EXPECT_EQ (popupFont.getHeight(), comboFont.getHeight());
    EXPECT_EQ (popupFont.isBold(), comboFont.isBold());
    EXPECT_EQ (popupFont.getTypefaceName(), comboFont.getTypefaceName());

    // The box sits two levels deep, so the expected answer is the outermost component and not the
    // direct parent, the panel, which might be too small for a list.
    juce::Component window, panel, other;
    window.addAndMakeVisible (panel);
    panel.addAndMakeVisible (box);
    EXPECT_EQ (lf.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&box)), &window);
    EXPECT_EQ (lf.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&box).withParentComponent (&other)),
               &other);
    // With neither a target nor a parent there is nothing to search from, and null leaves JUCE to
    // open the menu as a window of its own.
    EXPECT_EQ (lf.getParentComponentForMenuOptions (juce::PopupMenu::Options()), nullptr);
}
