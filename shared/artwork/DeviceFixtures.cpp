/*
 * Draws the hardware details that tell one device style from another, such as screws, pads, keys
 * and lamps. The entry point measures the area once into a Frame and picks one painter by style.
 * The painters place parts of mostly fixed size at set distances from the frame's edges or centre,
 * so a wider frame gains space between them more than larger parts. Later shapes cover earlier
 * ones, which makes the order of the calls part of the picture. The painters leave their last
 * colour, gradient or font set on the graphics context.
 */
#include "DeviceFixtures.h"

#include "ArtColours.h"
#include "HeroForeground.h"
#include "HeroOverlay.h"

#include <NeonPainters.h>
#include <PanelPainters.h>

namespace art
{
namespace
{

const juce::Colour white = juce::Colours::white;
const juce::Colour black = juce::Colours::black;
const juce::Colour gold (0xffc9a227);

// The area's edges and centre, kept so that parts can be anchored to either side without repeating
// the sums. An area at (10, 20) of 400 by 300 gives right 410, bottom 320 and cx 210.
struct Frame
{
    float x, y, w, h, right, bottom, cx;

    explicit Frame (juce::Rectangle<float> area)
        : x (area.getX()), y (area.getY()), w (area.getWidth()), h (area.getHeight()),
          right (area.getRight()), bottom (area.getBottom()), cx (area.getX() + 0.5f * area.getWidth())
    {
    }
};

// Takes a diameter, not a radius: 16 around (100, 50) gives a square from (92, 42) to (108, 58).
juce::Rectangle<float> circleAround (float cx, float cy, float diameter) noexcept
{
    return { cx - 0.5f * diameter, cy - 0.5f * diameter, diameter, diameter };
}

// Only sets the fill, so the caller must draw the shape next, before any setColour replaces it.
// The gradient is tied to the rectangle's own top and bottom and has to be set again for each
// shape.
void verticalGradient (juce::Graphics& g, juce::Colour top, juce::Colour bottom, juce::Rectangle<float> r)
{
    g.setGradientFill (juce::ColourGradient (top, r.getCentreX(), r.getY(), bottom, r.getCentreX(), r.getBottom(), false));
}

/** The four corner screws of styles 1, 3 and 7, placed in the middle of the body's margins. */
void paintCornerScrews (juce::Graphics& g, const Frame& f, HeroArtStyle style)
{
    const auto inset = heroForegroundOffset (style);
    // Both parts of the offset serve as horizontal insets here, x for the upper pair of screws and
    // y for the lower pair.
    const float e = inset.x, b = inset.y;
    const float top = f.y + (style == heroStyle::ravik ? 23.8f : 15.3f);

    // The sum is the midpoint between the inset and 30: an inset of 10 puts the screw 20 from the
    // side. The right-hand screws mirror it.
    nui::drawScrew (g, { f.x + e + 0.5f * (30.0f - e), top }, 6.0f, 0.6f);
    nui::drawScrew (g, { f.right - e - 0.5f * (30.0f - e), top }, 6.0f, 2.1f);
    nui::drawScrew (g, { f.x + b + 0.5f * (30.0f - b), f.bottom - 33.6f }, 6.0f, 1.2f);
    nui::drawScrew (g, { f.right - b - 0.5f * (30.0f - b), f.bottom - 33.6f }, 6.0f, 2.8f);
}

void paintDrumMachine (juce::Graphics& g, const Frame& f, juce::Colour primary, const juce::Path& hole)
{
    {
        // The lines and handles are confined to the caller's path, which trims lines drawn across
        // the full frame width. The scope ends before the screws, so those and the deck are not
        // clipped by it.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (hole);
        g.setColour (withAlphaFraction (black, 0.75f));
        g.drawLine (f.x, f.y + 31.0f, f.right, f.y + 31.0f, 2.0f);
        g.setColour (withAlphaFraction (white, 0.1f));
        g.drawLine (f.x, f.y + 33.0f, f.right, f.y + 33.0f, 1.0f);

        for (float handleX : { f.x + 120.0f, f.right - 120.0f })
        {
            g.setColour (juce::Colour (0xff3a3a44));
            g.fillRoundedRectangle (handleX - 23.0f, f.y + 27.0f, 46.0f, 8.0f, 3.0f);
            g.setColour (withAlphaFraction (white, 0.22f));
            g.drawLine (handleX - 21.0f, f.y + 28.5f, handleX + 21.0f, f.y + 28.5f, 1.0f);
        }
    }

    paintCornerScrews (g, f, heroStyle::dabro4Track);

    g.setColour (juce::Colour (0xff2a2a32));
    // A frame narrower than 180 would give a negative width, hence the clamp; the same guard
    // protects the deck below.
    g.fillRoundedRectangle (f.x + 90.0f, f.y + 7.48f, juce::jmax (0.0f, f.w - 180.0f), 17.0f, 8.0f);
    g.setColour (withAlphaFraction (juce::Colour (0xffc8c8d0), 0.35f));
    g.fillRoundedRectangle (f.cx - 40.0f, f.y + 10.88f, 80.0f, 9.52f, 4.0f);

    const juce::Rectangle<float> deck (f.x + 70.0f, f.bottom - 86.0f, juce::jmax (0.0f, f.w - 140.0f), 74.0f);
    g.setColour (juce::Colour (0xff111115));
    g.fillRoundedRectangle (deck, 8.0f);
    g.setColour (withAlphaFraction (white, 0.07f));
    g.drawRoundedRectangle (deck, 8.0f, 1.2f);

    // A pad takes an eighth of what is left after 220, up to 49.4. A frame 500 wide gives pads of
    // 35, and from about 615 on they stop growing.
    const float pad = juce::jlimit (0.0f, 49.4f, (f.w - 220.0f) / 8.0f);
    // Eight pads and seven gaps of 8 make the bank, which is centred on the deck. With pads of 35
    // it is 336 wide, leaving 12 at each end of a 360 deck.
    const float left = deck.getCentreX() - 0.5f * (8.0f * pad + 56.0f);

    for (int rowIndex = 0; rowIndex < 2; ++rowIndex)
        for (int col = 0; col < 8; ++col)
        {
            // Rows start 79 and 45 above the bottom; at 26 high they leave a gap of 8, the same as
            // between columns.
            const juce::Rectangle<float> body (left + (float) col * (pad + 8.0f), f.bottom - 79.0f + 34.0f * (float) rowIndex,
                                               pad, 26.0f);
            // Counts through both rows and lights pads 0, 4, 8 and 12, which are columns 0 and 4
            // of each row.
            const bool lit = (col + 8 * rowIndex) % 4 == 0;

            if (lit)
            {
                // The halo is filled first and reaches 4 past the pad. The gradient has to be set
                // after it, because the shared fill below uses whatever fill the branch left
                // behind.
                g.setColour (withAlphaFraction (primary, 0.18f));
                g.fillRoundedRectangle (body.expanded (4.0f), 7.0f);
                verticalGradient (g, primary.brighter (0.2f), primary.darker (0.6f), body);
            }
            else
            {
                verticalGradient (g, juce::Colour (0xff34343c), juce::Colour (0xff1c1c22), body);
            }

            g.fillRoundedRectangle (body, 5.0f);
            g.setColour (withAlphaFraction (white, 0.12f));
            // Pulled in by half the stroke width so that the outline stays inside the pad.
            g.drawRoundedRectangle (body.reduced (0.5f), 5.0f, 1.0f);
        }

    nui::drawScrew (g, { f.x + 86.0f, f.bottom - 49.0f }, 5.0f, 0.4f);
    nui::drawScrew (g, { f.right - 86.0f, f.bottom - 49.0f }, 5.0f, 1.9f);
}

void paintAirMonitor (juce::Graphics& g, const Frame& f, juce::Colour primary, juce::Rectangle<float> opening)
{
    const float size = heroOverlaySize (heroStyle::quorlaneLoud);
    g.setColour (withAlphaFraction (juce::Colour (0xffc8ffe0), 0.4f));
    // The corner radius shrinks along with the inset, so the inner rings follow the rounded
    // opening.
    g.drawRoundedRectangle (opening.reduced (2.0f), size - 2.0f, 3.5f);
    g.setColour (withAlphaFraction (primary, 0.45f));
    g.drawRoundedRectangle (opening.reduced (6.0f), size - 4.0f, 2.0f);

    // The gradient runs on past the bar. In a frame 400 high it spans 74 to 380.8 while the bar
    // ends at 314, about 78% of the way, so the lower end stays stronger than the final 0.15.
    g.setGradientFill (juce::ColourGradient (withAlphaFraction (juce::Colour (0xff8affc0), 0.55f), f.x + 10.5f, f.y + 74.0f,
                                             withAlphaFraction (primary, 0.15f), f.x + 10.5f, f.bottom - 19.2f, false));
    g.fillRoundedRectangle (f.x + 10.5f, f.y + 64.0f, 16.5f, juce::jmax (0.0f, f.h - 150.0f), 6.0f);
    g.setColour (withAlphaFraction (white, 0.25f));
    g.fillRoundedRectangle (f.x + 13.5f, f.y + 70.0f, 4.0f, 0.55f * juce::jmax (0.0f, f.h - 130.0f), 2.0f);

    const float dish = 0.7f * f.w;
    // The dish is centred 12 to the right of the frame's middle, and the inner pool below repeats
    // that shift; move both together. Its height of 88.32 ends 3.84 above the bottom edge.
    const juce::Rectangle<float> plate (f.cx + 12.0f - 0.5f * dish, f.bottom - 92.16f, dish, 88.32f);
    verticalGradient (g, withAlphaFraction (juce::Colour (0xffc8ffe0), 0.7f), withAlphaFraction (primary, 0.18f), plate);
    g.fillEllipse (plate);
    g.setColour (withAlphaFraction (white, 0.45f));
    g.drawEllipse (plate.reduced (4.0f), 3.0f);
    g.setColour (withAlphaFraction (primary, 0.75f));
    g.fillEllipse (juce::Rectangle<float> (0.58f * dish, 33.5616f).withCentre ({ f.cx + 12.0f, f.bottom - 42.0f }));

    g.setColour (withAlphaFraction (white, 0.35f));
    // Five bubbles step across from 25% to 73% of the dish. Their heights cycle through 30%, 38%
    // and 46%, and their sizes alternate between 8 and 12, which avoids a plain row.
    for (int i = 0; i < 5; ++i)
    {
        const float dot = i % 2 == 0 ? 8.0f : 12.0f;
        g.fillEllipse (circleAround (plate.getX() + (0.25f + 0.12f * (float) i) * dish,
                                     plate.getY() + (0.3f + 0.08f * (float) (i % 3)) * 88.32f, dot));
    }

    // The position comes from the shared helper rather than from numbers here, so a change there
    // moves this plate too.
    const auto badge = heroMonitorBadge ({ f.x, f.y, f.w, f.h });
    g.setColour (withAlphaByte (juce::Colour (0xffdfffee), 140));
    g.fillRoundedRectangle (badge, 5.0f);
    g.setColour (withAlphaByte (white, 115));
    g.drawLine (badge.getX() + 4.0f, badge.getY() + 3.0f, badge.getRight() - 4.0f, badge.getY() + 3.0f, 1.2f);
}

void paintDishConsole (juce::Graphics& g, const Frame& f, juce::Colour primary)
{
    paintCornerScrews (g, f, heroStyle::kindoraLab);

    const juce::Colour post (0xff4a4470);
    g.setColour (post);
    g.drawLine (f.x + 88.0f, f.bottom - 15.36f, f.x + 88.0f, f.bottom - 37.1904f, 3.0f);
    // The foot is 31.68 wide and starts at 72.16, which centres it under the post at 88.
    g.fillRoundedRectangle (f.x + 72.16f, f.bottom - 17.36f, 31.68f, 4.0f, 2.0f);

    const juce::Point<float> pivot (f.x + 88.0f, f.bottom - 42.72f);
    const float rx = 28.8f, ry = 13.824f;
    juce::Path shade;
    // Angles run clockwise from the top, so this arc goes from the right through the bottom to the
    // left. Closing it adds the flat rim, and the rotation then tips the bowl to open up and to
    // the left.
    shade.addCentredArc (pivot.x, pivot.y, rx, ry, 0.0f, juce::MathConstants<float>::halfPi,
                         1.5f * juce::MathConstants<float>::pi, true);
    shade.closeSubPath();
    shade.applyTransform (juce::AffineTransform::rotation (-0.55f, pivot.x, pivot.y));

    // These points are not rotated with the path: the light keeps coming from the upper left even
    // if the tilt changes.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffb8b0e0), pivot.x - rx, pivot.y - ry,
                                             juce::Colour (0xff3a3460), pivot.x + rx, pivot.y + ry, false));
    g.fillPath (shade);
    g.setColour (withAlphaFraction (white, 0.35f));
    g.strokePath (shade, juce::PathStrokeType (1.2f));

    // Uses the same 0.55 as the bowl's rotation to keep the arm square to the rim, about 12.8 left
    // of and 20.9 above the pivot. Changing one angle means changing the other.
    const juce::Point<float> lamp (pivot.x - 24.48f * std::sin (0.55f), pivot.y - 24.48f * std::cos (0.55f));
    g.setColour (juce::Colour (0xff8a80c0));
    g.drawLine ({ pivot, lamp }, 1.6f);
    g.setColour (withAlphaFraction (primary, 0.3f));
    g.fillEllipse (circleAround (lamp.x, lamp.y, 12.0f));
    g.setColour (withAlphaFraction (primary, 0.95f));
    g.fillEllipse (circleAround (lamp.x, lamp.y, 5.0f));

    for (int i = 0; i < 8; ++i)
    {
        // Lights 0, 3 and 6 take the primary colour. The row runs from 160 after the left edge to
        // 70 before the right one, so a frame 580 wide spaces them 50 apart.
        g.setColour (withAlphaFraction (i % 3 == 0 ? primary : juce::Colour (0xff40c8ff), 0.55f));
        g.fillEllipse (circleAround (f.x + 160.0f + (float) i * (f.w - 230.0f) / 7.0f, f.bottom - 46.08f, 10.0f));
    }
}

void paintHandset (juce::Graphics& g, const Frame& f, juce::Colour primary)
{
    g.setColour (withAlphaFraction (black, 0.9f));
    g.fillRoundedRectangle (f.cx - 75.0f, f.y + 9.32f, 150.0f, 14.0f, 5.0f);
    g.setColour (withAlphaFraction (white, 0.22f));
    for (int i = 0; i < 9; ++i)
    {
        const float lineX = f.cx - 61.0f + 14.0f * (float) i;
        g.drawLine (lineX, f.y + 11.82f, lineX, f.y + 20.82f, 2.0f);
    }

    g.setColour (juce::Colour (0xff1a222c));
    g.fillRoundedRectangle (f.x + 48.0f, f.bottom - 104.0f, 56.0f, 10.0f, 3.0f);
    g.fillRoundedRectangle (f.right - 104.0f, f.bottom - 104.0f, 56.0f, 10.0f, 3.0f);

    const juce::Rectangle<float> keypad (f.x + 46.0f, f.bottom - 90.0f, juce::jmax (0.0f, f.w - 92.0f), 84.0f);
    g.setColour (withAlphaByte (black, 178));
    g.fillRoundedRectangle (keypad, 12.0f);
    g.setColour (withAlphaByte (white, 31));
    g.drawRoundedRectangle (keypad, 12.0f, 1.8f);

    // The two tables are read with the same index and must stay in step: index 7 is the key with 8
    // and TUV, in the middle column of the third row.
    static const char* const digits[] = { "1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#" };
    static const char* const letters[] = { "", "ABC", "DEF", "GHI", "JKL", "MNO", "PQRS", "TUV", "WXYZ", "", "+", "" };
    const juce::Font digitFont (11.7f, juce::Font::bold);
    const juce::Font letterFont (7.2f, juce::Font::bold);
    // Three keys of 63 with two gaps of 6 span 201, so half of that puts the grid in the centre.
    // The keys do not scale with the frame.
    const float gridLeft = f.cx - 100.5f;

    for (int key = 0; key < 12; ++key)
    {
        const juce::Rectangle<float> cap (gridLeft + 69.0f * (float) (key % 3), f.bottom - 84.0f + 19.0f * (float) (key / 3),
                                          63.0f, 15.0f);
        verticalGradient (g, juce::Colour (0xff4a5668), juce::Colour (0xff1a222c), cap);
        g.fillRoundedRectangle (cap, 6.3f);
        g.setColour (withAlphaByte (white, 46));
        g.drawRoundedRectangle (cap, 6.3f, 1.2f);

        // Laying out text is the dearest part of a key; a repaint that misses it skips it.
        if (! g.clipRegionIntersects (cap.getSmallestIntegerContainer()))
            continue;

        const juce::String group (letters[key]);
        g.setColour (withAlphaByte (white, 199));
        // Set again for each key, because a key with letters leaves the smaller font and the
        // primary colour behind.
        g.setFont (digitFont);

        if (group.isEmpty())
        {
            g.drawText (digits[key], juce::Rectangle<float> (cap.getX() + 8.0f, cap.getY(), 47.0f, 15.0f),
                        juce::Justification::centred, false);
        }
        else
        {
            // Digit and letters share the 47 that a lone digit is centred in: 21.15 for the digit,
            // a gap of 5, then 20.85 for the letters. Aligning them toward the gap keeps the pair
            // together.
            g.drawText (digits[key], juce::Rectangle<float> (cap.getX() + 8.0f, cap.getY(), 21.15f, 15.0f),
                        juce::Justification::centredRight, false);
            g.setColour (withAlphaByte (primary, 178));
            g.setFont (letterFont);
            g.drawText (group, juce::Rectangle<float> (cap.getX() + 34.15f, cap.getY(), 20.85f, 15.0f),
                        juce::Justification::centredLeft, false);
        }
    }

    // Call buttons fill the free width beside the keys, and only when there is room for them.
    const float free = gridLeft - keypad.getX();
    // A button takes half of the free strip, up to 132. A frame 500 wide leaves 103.5 and gives
    // 51.75; one 400 wide leaves 53.5, and the resulting 26.75 is too narrow to draw.
    const float width = juce::jmin (0.5f * free, 132.0f);

    if (width > 40.0f)
    {
        const float top = f.bottom - 65.0f;
        const juce::Rectangle<float> answer (keypad.getX() + 0.5f * free - 0.5f * width, top, width, 34.0f);
        // Starts from the grid's right edge, 100.5 past the centre. The strip there is as wide as
        // the left one, so the two buttons mirror each other.
        const juce::Rectangle<float> hangUp (f.cx + 100.5f + 0.5f * free - 0.5f * width, top, width, 34.0f);
        const auto glyph = withAlphaByte (white, 224);

        nui::drawCapsule (g, answer, juce::Colour (0xff3fae5c), juce::Colour (0xff17502a));
        nui::drawHeadphones (g, answer.getCentre(), 21.08f, -0.75f, glyph);
        nui::drawCapsule (g, hangUp, juce::Colour (0xffc8424a), juce::Colour (0xff5a1418));
        // The drop of 3.7944 is 0.18 of the glyph size 21.08, so the two numbers should change
        // together.
        nui::drawHeadphones (g, hangUp.getCentre().translated (0.0f, 3.7944f), 21.08f, 0.0f, glyph);
    }
}

void paintMarbleKeyboard (juce::Graphics& g, const Frame& f)
{
    g.setColour (withAlphaFraction (black, 0.55f));
    g.drawLine (f.x, f.bottom - 90.0f, f.right, f.bottom - 90.0f, 2.0f);
    g.setColour (withAlphaFraction (gold, 0.3f));
    g.drawLine (f.x, f.bottom - 87.5f, f.right, f.bottom - 87.5f, 1.0f);

    // No rail down the frame's left edge: a gold bar there stood for nothing a user could read.

    g.setColour (juce::Colour (0xff1a1a20));
    // Taken together the subtractions come to 92, so the bed keeps 46 free on both sides, matching
    // the span divided into keys below.
    g.fillRoundedRectangle (f.x + 46.0f, f.bottom - 86.0f, juce::jmax (0.0f, juce::jmax (0.0f, f.w - 60.0f) - 32.0f), 78.0f, 6.0f);

    // The width of one of fourteen white keys, gap included: about 29.1 in a frame 500 wide. At 3
    // or less, a frame of 134 or narrower, the gaps would use up the key, so only the bed is left.
    const float u = (f.w - 92.0f) / 14.0f;
    if (u <= 3.0f)
        return;

    for (int i = 0; i < 14; ++i)
    {
        const juce::Rectangle<float> key (f.x + 46.0f + (float) i * u + 1.5f, f.bottom - 82.0f, u - 3.0f, 70.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff4eee0), key.getX(), key.getY(),
                                                 juce::Colour (0xffc8c0b0), key.getX(), key.getY() + 70.0f, false));
        g.fillRoundedRectangle (key, 2.0f);
        g.setColour (withAlphaFraction (black, 0.35f));
        g.drawRoundedRectangle (key, 2.0f, 0.8f);
    }

    g.setColour (juce::Colour (0xff121216));
    // These are the white keys with a black key to their right. Leaving out 2, 6, 9 and 13 gives
    // the usual groups of two and three over two octaves. Each black key spans 0.62 to 1.17 of a
    // key width, across the gap, and must be drawn after the white ones to lie on top.
    for (int k : { 0, 1, 3, 4, 5, 7, 8, 10, 11, 12 })
        g.fillRoundedRectangle (f.x + 46.0f + (float) k * u + 0.62f * u, f.bottom - 82.0f, 0.55f * u, 45.24f, 1.5f);
}

void paintSynthSlab (juce::Graphics& g, const Frame& f, juce::Colour primary)
{
    paintCornerScrews (g, f, heroStyle::ravik);
    g.setColour (withAlphaFraction (black, 0.65f));
    g.drawLine (f.x, f.y + 18.24f, f.right, f.y + 18.24f, 1.6f);

    g.setColour (juce::Colour (0xff5a7078));
    g.fillRoundedRectangle (f.x + 66.0f, f.y + 7.48f, juce::jmax (0.0f, f.w - 132.0f), 18.7f, 5.0f);
    g.setColour (withAlphaFraction (primary, 0.55f));
    g.fillEllipse (circleAround (f.cx, f.y + 16.32f, 16.0f));

    // The lid narrows downward, from 110 in at the top to 140 in at the bottom. At 0.85 alpha it
    // darkens the bar and lamp already painted beneath it without hiding them.
    juce::Path lid;
    lid.startNewSubPath (f.x + 110.0f, f.y + 4.0f);
    lid.lineTo (f.right - 110.0f, f.y + 4.0f);
    lid.lineTo (f.right - 140.0f, f.y + 28.9f);
    lid.lineTo (f.x + 140.0f, f.y + 28.9f);
    lid.closeSubPath();
    g.setColour (withAlphaFraction (juce::Colour (0xff1a3038), 0.85f));
    g.fillPath (lid);

    const juce::Rectangle<float> display (f.x + 54.0f, f.bottom - 84.0f, juce::jmax (0.0f, f.w - 108.0f), 74.0f);
    verticalGradient (g, juce::Colour (0xff0a161a), juce::Colour (0xff1c3036), display);
    g.fillRoundedRectangle (display, 6.0f);
    g.setColour (withAlphaFraction (primary, 0.22f));
    g.drawRoundedRectangle (display, 6.0f, 1.6f);
    g.setColour (withAlphaFraction (black, 0.85f));
    g.fillRect (juce::Rectangle<float> (0.62f * display.getWidth(), 5.0f).withCentre ({ f.cx, display.getY() + 5.5f }));

    // The tray's top edge, from which the rest of the tray is sized: a display 500 wide gives
    // 266.6. The lower edge is 1.04 times as wide, which suggests a slight perspective.
    const float a = 0.5332f * display.getWidth();
    juce::Path tray;
    tray.startNewSubPath (f.cx - 0.5f * a, f.bottom - 77.0f);
    tray.lineTo (f.cx + 0.5f * a, f.bottom - 77.0f);
    tray.lineTo (f.cx + 0.52f * a, f.bottom - 16.0f);
    tray.lineTo (f.cx - 0.52f * a, f.bottom - 16.0f);
    tray.closeSubPath();

    g.setColour (withAlphaFraction (black, 0.35f));
    // The shadow is the same path moved by (1, 3) and must come before the tray. The gradient is
    // set after it, since the shadow's colour would replace it.
    g.fillPath (tray, juce::AffineTransform::translation (1.0f, 3.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd8e2e0), f.cx, f.bottom - 77.0f, juce::Colour (0xfff2f6f5),
                                             f.cx, f.bottom - 16.0f, false));
    g.fillPath (tray);

    // Leaves 14 on each side of the grid. A tray of 28 or less has no room for it, and the grid
    // and bars are skipped.
    const float gridWidth = a - 28.0f;
    if (gridWidth <= 0.0f)
        return;

    const float gridLeft = f.cx - 0.5f * gridWidth;
    const float gridTop = f.bottom - 68.0f;
    // Eight rows add up to 47, which ends the grid 21 above the frame's bottom and 5 above the
    // tray's lower edge.
    const float rowHeight = 5.875f;
    const float gridBottom = gridTop + 8.0f * rowHeight;
    const juce::Colour ink (0xff1f4a52);

    g.setColour (withAlphaFraction (ink, 0.12f));
    for (int j = 0; j <= 8; ++j)
        g.fillRect (roundEven (gridLeft), roundEven (gridTop + rowHeight * (float) j), roundEven (gridWidth), 1);

    const float step = gridWidth / 16.0f;
    for (int k = 0; k <= 16; ++k)
    {
        // Each fourth line is stronger and splits the sixteen columns into four groups.
        g.setColour (withAlphaFraction (ink, k % 4 == 0 ? 0.22f : 0.08f));
        g.fillRect (roundEven (gridLeft + (float) k * step), roundEven (gridTop), 1, roundEven (8.0f * rowHeight));
    }

    struct Bar { int column, width, row; };
    // Columns and widths count sixteenths of the grid, and rows count up from the bottom. The bars
    // follow one another without overlap and fill the sixteen columns, so a changed width calls
    // for moving the bars after it.
    static constexpr Bar bars[] = { { 0, 2, 5 }, { 2, 1, 3 }, { 3, 1, 4 }, { 4, 2, 2 }, { 6, 1, 3 }, { 7, 1, 5 },
                                    { 8, 3, 6 }, { 11, 1, 4 }, { 12, 2, 3 }, { 14, 1, 2 }, { 15, 1, 1 } };
    g.setColour (scaledRgb (primary, 0.7407f));
    for (const auto& bar : bars)
        g.fillRoundedRectangle (gridLeft + (float) bar.column * step + 1.0f, gridBottom - (float) (bar.row + 1) * rowHeight + 1.0f,
                                (float) bar.width * step - 2.0f, rowHeight - 2.0f, 1.5f);
}

} // namespace

// Scatters sixty very faint full-width lines at random heights. The generator is local with a
// fixed seed and gives one draw per line, so the texture stays still between repaints and
// stretches with the area's height.
void paintBrushedHairlines (juce::Graphics& g, juce::Rectangle<float> area)
{
    juce::Random random (177);
    g.setColour (withAlphaFraction (white, 0.04f));

    for (int i = 0; i < 60; ++i)
    {
        const float lineY = area.getY() + random.nextFloat() * area.getHeight();
        g.drawLine (area.getX(), lineY, area.getRight(), lineY, 0.55f);
    }
}

// Only the drum machine uses the hole, and only the air monitor needs the screen opening, so that
// is worked out in its own case. Both halvio styles share one keyboard, and a style not listed
// draws nothing.
void paintDeviceFixtures (juce::Graphics& g, juce::Rectangle<float> area, HeroArtStyle style, juce::Colour primary,
                          const juce::Path& hole)
{
    const Frame f (area);

    switch (style)
    {
        case heroStyle::dabro4Track:    paintDrumMachine (g, f, primary, hole); break;
        case heroStyle::quorlaneLoud:   paintAirMonitor (g, f, primary, heroScreenOpening (area)); break;
        case heroStyle::kindoraLab:     paintDishConsole (g, f, primary); break;
        case heroStyle::dovetoneFix:    paintHandset (g, f, primary); break;
        case heroStyle::halvioTune:
        case heroStyle::halvioTuneNoir: paintMarbleKeyboard (g, f); break;
        case heroStyle::ravik:          paintSynthSlab (g, f, primary); break;
        default: break;
    }
}

} // namespace art
