/*
 * Draws a row of flickering indicators and limits repainting to the ones whose look changed. Each
 * timer tick eases the levels toward random targets, turns them into shades and compares these
 * with the shades recorded at the last paint; paint then redraws what the clip touches and records
 * the new shades. That works only while the shade functions cover every colour that depends on the
 * level, and while indicatorArea covers all that the drawing functions touch. A change to a
 * drawing's size or glow therefore has to be made in both places.
 */
#include "TubeBank.h"

#include "NeonLookAndFeel.h"

#include <cmath>

namespace nui
{

// The slots are filled in drawing order, widest ring first: n = 6 goes to slots 0 and 6, n = 1 to
// slots 5 and 11. drawGlassTube reads them back with the same index formulas, so the two must
// change together.
IndicatorShades glassTubeShades (juce::Colour C, float level)
{
    // A level that is not finite counts as 0, and the clamp keeps the alphas below within 0..1;
    // the strongest halo ring reaches 0.05 x 6 = 0.3 at full level.
    const float L = juce::jlimit (0.0f, 1.0f, std::isfinite (level) ? level : 0.0f);
    IndicatorShades shades;
    for (int n = 6; n >= 1; --n)
    {
        shades.colours[(size_t) (6 - n)] = C.withAlpha (0.05f * (float) n * L);
        shades.colours[(size_t) (12 - n)] = C.withAlpha (0.14f * (float) n * L);
    }
    // The filament keeps an alpha of 0.55 even at level 0, so a dark tube still shows its core.
    shades.colours[12] = C.brighter (0.4f).withAlpha (0.55f + 0.45f * L);
    shades.colours[13] = juce::Colours::white.withAlpha (0.7f * L);
    return shades;
}

namespace
{
/** A bulb's glow, the top of its body and its highlight. */
IndicatorShades bulbShades (juce::Colour colour, float level)
{
    // Slots 3 to 13 stay at their default, so they compare equal between any two bulbs.
    const float L = juce::jlimit (0.0f, 1.0f, level);
    IndicatorShades shades;
    shades.colours[0] = colour.withAlpha (0.16f * L);
    shades.colours[1] = colour.brighter (0.35f * L);
    shades.colours[2] = juce::Colours::white.withAlpha (0.55f * L);
    return shades;
}
} // namespace

// Paints from back to front: halo, socket, glass, filament glows, filament, highlight, reflection,
// outline. The translucent glass goes over the socket's top, and the glows go over the glass.
void drawGlassTube (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour C, float level)
{
    const auto shades = glassTubeShades (C, level);
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    const float tw = juce::jmin (w, 30.0f);
    const float tx = x + w * 0.5f - tw * 0.5f;
    const float rt = tw * 0.5f;
    const juce::Rectangle<float> tube (tx, y, tw, h);

    // The rings are filled shapes lying on top of each other, so their alphas add up toward the
    // tube. The widest reaches 12 px past it, the margin indicatorArea allows for.
    for (int n = 6; n >= 1; --n)
    {
        g.setColour (shades.colours[(size_t) (6 - n)]);
        g.fillRoundedRectangle (tube.expanded (2.0f * (float) n), rt + 2.0f * (float) n);
    }

    const float sh = 0.16f * h;
    const float sw = 1.18f * tw;
    // The socket runs from 0.87 h to 1.03 h, so it ends slightly below the given area.
    const juce::Rectangle<float> socket (tx + tw * 0.5f - sw * 0.5f, y + 0.87f * h, sw, sh);
    g.setGradientFill (juce::ColourGradient (palette::steel, 0.0f, socket.getY(), palette::dark, 0.0f, socket.getBottom(), false));
    g.fillRoundedRectangle (socket, 3.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 128));
    for (float at : { 0.3f, 0.5f, 0.7f })
    {
        const float px = socket.getX() + at * sw;
        g.drawLine (px, socket.getY() + 2.0f, px, socket.getBottom() - 2.0f, 1.0f);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 26), tube.getX(), tube.getY(),
                                             palette::dark.withAlpha ((juce::uint8) 140), tube.getRight(), tube.getBottom(), false));
    g.fillRoundedRectangle (tube, rt);

    const float fw = 0.32f * tw;
    const float fh = 0.68f * h;
    const juce::Rectangle<float> filament (tx + 0.34f * tw, y + 0.16f * h, fw, fh);
    for (int n = 6; n >= 1; --n)
    {
        g.setColour (shades.colours[(size_t) (12 - n)]);
        g.fillRoundedRectangle (filament.expanded (1.6f * (float) n), fw * 0.5f + (float) n);
    }

    g.setColour (shades.colours[12]);
    g.fillRoundedRectangle (filament, fw * 0.5f);

    g.setColour (shades.colours[13]);
    g.fillRoundedRectangle ({ filament.getX() + 0.29f * fw, filament.getY(), 0.42f * fw, fh }, 0.2f * fw);

    // The reflection covers only the straight part of the glass, between the two rounded ends of
    // radius rt.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 46));
    g.fillRoundedRectangle ({ tx + 0.16f * tw, y + rt, 0.18f * tw, h - tw }, 0.4f * rt);

    g.setColour (C.withAlpha ((juce::uint8) 115));
    g.drawRoundedRectangle (tube, rt, 1.2f);
}

TubeBank::TubeBank()
{
    startTimer (flickerIntervalMs);
}

TubeBank::~TubeBank()
{
    // Stops the ticks while the lists that timerCallback reads still exist.
    stopTimer();
}

void TubeBank::setColours (std::vector<juce::Colour> newColours)
{
    colours = std::move (newColours);
    // resize fills only the added entries, so indicators that stay keep their current glow.
    levels.resize (colours.size(), restingLevel);
    targets.resize (colours.size(), restingLevel);
    // The full repaint is needed because the shades of a segment stack hold no colour: the timer's
    // comparison would not notice a new one.
    repaint();
}

namespace
{
// A flicker step that moves no level further than this is not worth looking at.
constexpr float repaintStep = 0.004f;
} // namespace

bool TubeBank::advanceFlicker()
{
    bool moved = false;
    // Owners keep the lists in step; a short target list only limits which indicators move.
    const size_t n = juce::jmin (levels.size(), targets.size());
    for (size_t i = 0; i < n; ++i)
    {
        // Each indicator has a one in ten chance per step of a new target between 0.78 and 1, so
        // it holds a target for about ten steps on average.
        if (rng.nextFloat() < 0.1f)
            targets[i] = 0.78f + 0.22f * rng.nextFloat();

        // Moves a quarter of the remaining gap: from 0.95 toward 0.78 the first step is -0.0425,
        // giving 0.9075, and the next is about -0.032. Steps fall to repaintStep once the gap is
        // down to 0.016.
        const float step = (targets[i] - levels[i]) * 0.25f;
        levels[i] += step;
        moved = moved || std::abs (step) > repaintStep;
    }
    return moved;
}

void TubeBank::timerCallback()
{
    // Even a step too small to count as movement can tip a shade, so every indicator is compared.
    advanceFlicker();

    // One rectangle around the indicators that changed: a clip of many small rectangles makes
    // every shape drawn under it dearer than the few pixels it saves.
    const size_t n = juce::jmin (colours.size(), levels.size());
    // Indicators without a level are left out, as paint draws them at the constant resting level.
    juce::Rectangle<int> changed;
    // The tests run in this order so that the optional is read only when it exists and holds a
    // value. Comparing with the last painted shades, not the last step's, lets slow drift add up
    // until a colour really changes.
    for (size_t i = 0; i < n; ++i)
        if (i >= paintedShades.size() || ! paintedShades[i].has_value() || ! (shadesFor (i, levels[i]) == *paintedShades[i]))
            changed = changed.isEmpty() ? indicatorArea (i) : changed.getUnion (indicatorArea (i));

    if (! changed.isEmpty())
        repaint (changed);
}

IndicatorShades TubeBank::shadesFor (size_t index, float level) const
{
    const auto colour = index < colours.size() ? colours[index] : juce::Colours::transparentBlack;

    if (style == glassTubes)
        return glassTubeShades (colour, level);

    if (style == segmentStacks)
    {
        // Only the count is set, so a stack is repainted just when a segment switches: between
        // 0.78 and 1 that happens at 0.875, where 3 lit segments become 4.
        IndicatorShades shades;
        shades.litSegments = litSegments (level);
        return shades;
    }

    return bulbShades (colour, level);
}

// With W = 200 and four tubes, c is 50 and the half width 12.5 + 12 = 24.5; indicator 1 is centred
// on 75, spans 50.5 to 99.5, and becomes 49 to 101 after rounding outward and the extra pixel.
// Neighbouring areas may overlap.
juce::Rectangle<int> TubeBank::indicatorArea (size_t index) const
{
    const size_t n = colours.size();
    // Also keeps the division by n below from meeting zero.
    if (n == 0 || index >= n)
        return {};

    const float W = (float) getWidth();
    const float H = (float) getHeight();
    const float c = W / (float) n;
    const float cellX = (float) index * c;
    const float centre = cellX + 0.5f * c;
    float halfWidth = 0.0f;

    if (style == glassTubes)
        halfWidth = 0.5f * juce::jmin (c * 0.5f, 28.0f) + 12.0f;       // the outermost halo ring
    else if (style == segmentStacks)
        halfWidth = 10.0f;                                            // the dark frame behind the stack
    else
    {
        const float d = juce::jmin (H * 0.5f, 22.0f);
        // The rim wins only for tiny bulbs: d = 5 gives 4.75 against 5.5, d = 20 gives 19 against
        // 13.
        halfWidth = juce::jmax (0.95f * d, 0.5f * d + 3.0f);         // the glow ring, or the rim
    }

    // One pixel more for the anti-aliased edge.
    return juce::Rectangle<float> (centre - halfWidth, 0.0f, 2.0f * halfWidth, H)
               .getSmallestIntegerContainer().expanded (1, 0).getIntersection (getLocalBounds());
}

int TubeBank::litSegments (float level) noexcept
{
    if (! std::isfinite (level))
        return 1;
    // Clamping before the cast keeps the conversion to int in range; the outer limit keeps one
    // segment lit even at level 0.
    return juce::jlimit (1, 4, (int) std::round (juce::jlimit (0.0f, 1.0f, level) * 4.0f));
}

void TubeBank::paint (juce::Graphics& g)
{
    const size_t n = colours.size();
    if (n == 0)
        return;

    const float W = (float) getWidth();
    const float H = (float) getHeight();
    const float c = W / (float) n;
    // Added entries stay empty until their indicator is drawn, which makes the timer ask for them
    // again.
    paintedShades.resize (n);

    for (size_t i = 0; i < n; ++i)
    {
        // A step's repaint covers a few indicators; the others are not drawn again.
        if (! g.clipRegionIntersects (indicatorArea (i)))
            continue;

        const float cellX = (float) i * c;
        const float level = i < levels.size() ? levels[i] : restingLevel;
        // Recorded from the same level that is drawn below, so the next tick compares against what
        // is on screen.
        paintedShades[i] = shadesFor (i, level);

        if (style == glassTubes)
        {
            // The same width formula as in indicatorArea.
            const float tubeWidth = juce::jmin (c * 0.5f, 28.0f);
            drawGlassTube (g, { cellX + (c - tubeWidth) * 0.5f, 0.0f, tubeWidth, H }, colours[i], level);
        }
        else if (style == segmentStacks)
        {
            paintSegmentStack (g, cellX, c, colours[i], level);
        }
        else
        {
            paintBulb (g, cellX, c, colours[i], level);
        }
    }
}

void TubeBank::paintSegmentStack (juce::Graphics& g, float cellX, float cellWidth, juce::Colour colour, float level) const
{
    const float H = (float) getHeight();
    const float sh = juce::jmin (36.0f, H);
    const float st = (H - sh) * 0.5f;
    const float sx = cellX + (cellWidth - 14.0f) * 0.5f;

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 115));
    g.fillRoundedRectangle ({ sx - 3.0f, st - 3.0f, 20.0f, sh + 6.0f }, 4.0f);

    // Four segments share the height left by three 3 px gaps: (36 - 9) / 4 = 6.75.
    const float seg = (sh - 9.0f) / 4.0f;
    const int lit = litSegments (level);
    for (int j = 0; j < 4; ++j)
    {
        // Counts from the bottom: at full height segment 0 starts 29.25 px below the stack's top
        // and segment 3 at 0.
        const float top = st + sh - (float) (j + 1) * seg - 3.0f * (float) j;
        const juce::Rectangle<float> segment (sx, top, 14.0f, seg);
        if (j < lit)
        {
            g.setColour (colour.withAlpha ((juce::uint8) 64));
            // The glow spreads 2.5 px, less than the gap, so it does not reach the next segment.
            g.fillRoundedRectangle ({ sx - 2.5f, top - 2.5f, 19.0f, seg + 5.0f }, 3.0f);
            g.setColour (colour.brighter (0.15f));
        }
        else
        {
            g.setColour (colour.withAlpha ((juce::uint8) 31));
        }
        g.fillRoundedRectangle (segment, 1.5f);
    }
}

void TubeBank::paintBulb (juce::Graphics& g, float cellX, float cellWidth, juce::Colour colour, float level) const
{
    const float H = (float) getHeight();
    const float d = juce::jmin (H * 0.5f, 22.0f);
    const juce::Rectangle<float> bulb (cellX + (cellWidth - d) * 0.5f, (H - d) * 0.5f, d, d);
    // The same function shadesFor uses, so the recorded shades match the drawn ones.
    const auto shades = bulbShades (colour, level);

    g.setColour (shades.colours[0]);
    g.fillEllipse (bulb.expanded (0.45f * d));

    g.setGradientFill (juce::ColourGradient (palette::warmWhite, 0.0f, bulb.getY(), palette::paleSteel, 0.0f, bulb.getBottom(), false));
    g.fillEllipse (bulb.expanded (2.5f));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 102));
    g.drawEllipse (bulb.expanded (0.5f), 1.0f);

    // Only the upper colour follows the level; the lower one is fixed and needs no slot in the
    // shades.
    g.setGradientFill (juce::ColourGradient (shades.colours[1], 0.0f, bulb.getY(),
                                             colour.darker (0.45f), 0.0f, bulb.getBottom(), false));
    g.fillEllipse (bulb);

    g.setColour (shades.colours[2]);
    g.fillEllipse ({ bulb.getX() + 0.2f * d, bulb.getY() + 0.19f * d, 0.24f * d, 0.18f * d });
}

} // namespace nui
