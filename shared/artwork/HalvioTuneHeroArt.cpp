/*
 * Paints the HalvioTune backdrop as three clipped bands, wall, top band and floor, followed by an
 * unclipped halo over them. Each band saves the graphics state, clips, fills a gradient and
 * scatters marble veins that may run past its edges, so the clip is what keeps them in. The veins
 * come from fixed seeds, which makes every repaint identical. The wall has to come before the top
 * band, whose lower edge overlaps it.
 */
#include "HalvioTuneHeroArt.h"

#include "ArtColours.h"

namespace art
{

void paintMarbleVeins (juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour colour, int count,
                       juce::uint32 seed)
{
    // A local generator restarted from the seed gives the same veins on each call. Adding,
    // removing or reordering a draw changes every vein after it, so each statement below takes one
    // draw at most, which also fixes the order of evaluation.
    juce::Random random ((juce::int64) seed);
    const juce::PathStrokeType wide (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    for (int vein = 0; vein < count; ++vein)
    {
        float x0 = rect.getX() + random.nextFloat() * rect.getWidth();
        float y0 = rect.getY() + random.nextFloat() * rect.getHeight();

        juce::Path path;
        path.startNewSubPath (x0, y0);

        const float sign = random.nextBool() ? 1.0f : -1.0f;
        // The sideways factor is 0.7 to 1.2 in size and keeps its sign for the whole vein, so a
        // vein never doubles back.
        const float dir = (0.7f + 0.5f * random.nextFloat()) * sign;
        const float slope = 0.35f + 0.3f * random.nextFloat();
        const int segments = 4 + random.nextInt (3);

        for (int segment = 0; segment < segments; ++segment)
        {
            // One segment moves at least 28 px sideways and 8.4 px down (40 * 0.7 and 0.6 * 40 *
            // 0.35) and at most about 120 and 71.5. Six long ones can therefore leave a small
            // rectangle far behind, and the caller must clip.
            const float length = 40.0f + 60.0f * random.nextFloat();
            const float x1 = x0 + length * dir;
            const float y1 = y0 + (0.6f + 0.5f * random.nextFloat()) * length * slope;
            // The control point is the segment's midpoint shifted by up to 9 px across and 6 px
            // down or up, which bends the line slightly.
            const float controlX = 0.5f * (x0 + x1) + (random.nextFloat() - 0.5f) * 18.0f;
            const float controlY = 0.5f * (y0 + y1) + (random.nextFloat() - 0.5f) * 12.0f;
            path.quadraticTo (controlX, controlY, x1, y1);
            x0 = x1;
            y0 = y1;
        }

        const float alpha = 0.04f + 0.07f * random.nextFloat();
        const float thickness = 0.7f + random.nextFloat();

        g.setColour (withAlphaFraction (colour, alpha));
        strokeIfVisible (g, path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved,
                                                        juce::PathStrokeType::butt));
        // The wide pass uses 0.35 of the fine line's alpha, so a vein at 0.10 gets a soft edge of
        // 0.035.
        g.setColour (withAlphaFraction (colour, 0.35f * alpha));
        strokeIfVisible (g, path, wide);
    }
}

void paintHalvioTuneHeroArt (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour primary,
                             juce::Colour secondary, juce::Colour tertiary, float cx, float cy, float s,
                             juce::Point<float> hero, float heroBand, bool noir)
{
    juce::ignoreUnused (secondary, tertiary);

    const float x = area.getX(), y = area.getY(), w = area.getWidth();
    // The wall starts 24 px plus heroBand below the area's top: with y = 0 and heroBand = 50, topY
    // is 74.
    const float topY = y + 34.0f + heroBand - 10.0f;
    const float bottom = area.getBottom();
    const auto white = juce::Colours::white;

    // Marble wall between the top band and the horizon.
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (roundedClip (x, topY, w, cy - topY));

        if (! g.isClipEmpty())
        {
            const juce::Rectangle<float> wall (x, topY, w, cy - topY);
            juce::ColourGradient marble (juce::Colour (noir ? 0xff232229 : 0xffe9e8ec), cx, topY,
                                         juce::Colour (noir ? 0xff121116 : 0xffcecdd6), cx, cy, false);
            marble.addColour (0.5, juce::Colour (noir ? 0xff1b1a21 : 0xffdedde4));
            g.setGradientFill (marble);
            g.fillRect (wall);

            // Different seeds keep the tinted veins from retracing the neutral ones.
            paintMarbleVeins (g, wall, juce::Colour (noir ? 0xff8f8da2 : 0xff77758a), 22, 51799);
            paintMarbleVeins (g, wall, primary, 6, 51800);

            g.setGradientFill (juce::ColourGradient (withAlphaFraction (white, noir ? 0.10f : 0.35f), cx, topY,
                                                     withAlphaFraction (white, 0.0f), cx, topY + 70.0f, false));
            g.fillRect (juce::Rectangle<float> (x, topY, w, 70.0f));

            for (float seamX : { x + 0.22f * w, x + 0.78f * w })
            {
                // A seam through the halo would cut the motif in two.
                if (std::abs (seamX - hero.x) < 1.45f * s)
                    continue;

                // A dark line with a light one a pixel to its right reads as a groove in the
                // stone.
                g.setColour (noir ? withAlphaByte (juce::Colours::black, 89) : withAlphaByte (juce::Colour (0xff9a98a8), 71));
                g.drawLine (seamX, topY + 8.0f, seamX, cy - 4.0f, 1.0f);
                g.setColour (withAlphaByte (white, noir ? 20 : 56));
                g.drawLine (seamX + 1.0f, topY + 8.0f, seamX + 1.0f, cy - 4.0f, 0.7f);
            }
        }
    }

    // Dark top band; its gradient turns transparent below topY - 8 so the wall's top stays.
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (roundedClip (x, y, w, topY - y + 14.0f));

        if (! g.isClipEmpty())
        {
            juce::ColourGradient shade (juce::Colour (0xff17171b), cx, y, juce::Colour (0xff0b0b0f), cx, topY - 8.0f, false);
            // Added after the end colour at the same position, this stop makes the fill stop dead
            // at topY - 8; a gradient otherwise holds its last colour, which would darken the
            // wall's first 14 px.
            shade.addColour (1.0, juce::Colours::transparentBlack);
            g.setGradientFill (shade);
            g.fillRect (juce::Rectangle<float> (x, y, w, topY - y + 14.0f));

            // Between the band's end (topY - 8) and the wall's top (topY) nothing else paints;
            // hold the band's last colour there so no unpainted rows show through.
            g.setColour (juce::Colour (0xff0b0b0f));
            g.fillRect (juce::Rectangle<float> (x, topY - 8.0f, w, 8.0f));
            // The rectangle only limits where veins start; the clip ends them 14 px below topY.
            paintMarbleVeins (g, { x, y, w, topY - y - 6.0f }, juce::Colour (0xffbdbccb), 14, 51801);
        }
    }

    // Dark floor with a pool of reflected light under the hero point.
    {
        // A horizon below the area's bottom gives a floor of zero height instead of a negative
        // one.
        const float floorHeight = juce::jmax (0.0f, bottom - cy);
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (roundedClip (x, cy, w, floorHeight));

        if (! g.isClipEmpty())
        {
            const juce::Rectangle<float> floor (x, cy, w, floorHeight);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff17161b), cx, cy,
                                                     juce::Colour (0xff08080b), cx, bottom, false));
            g.fillRect (floor);
            paintMarbleVeins (g, floor, juce::Colour (0xffb9b8c8), 16, 51802);

            const float poolY = cy + 0.15f * s;
            g.setGradientFill (juce::ColourGradient (withAlphaByte (primary, 26), hero.x, poolY,
                                                     withAlphaByte (primary, 0), hero.x + 1.5f * s, poolY, true));
            // The ellipse's centre is 0.22 s below the horizon and its half-height 0.6 s, so its
            // top 0.38 s would lie on the wall; the floor's clip cuts that off.
            g.fillEllipse (hero.x - 1.3f * s, cy + 0.22f * s - 0.6f * s, 2.6f * s, 1.2f * s);
        }
    }

    // The halo crosses wall and floor alike, so it waits until the bands' clips are undone. Its
    // gradient reaches zero exactly at the disc's rim, 1.5 s out, and leaves no visible edge.
    g.setGradientFill (juce::ColourGradient (withAlphaByte (primary, 41), hero.x, hero.y,
                                             withAlphaByte (primary, 0), hero.x + 1.5f * s, hero.y, true));
    g.fillEllipse (hero.x - 1.5f * s, hero.y - 1.5f * s, 3.0f * s, 3.0f * s);
}

void paintHalvioTuneScene (juce::Graphics& g, const HeroScene& scene)
{
    paintHalvioTuneHeroArt (g, scene.area, scene.primary, scene.secondary, scene.tertiary, scene.cx, scene.cy,
                            scene.s, scene.hero, scene.heroBand, scene.noir);
}

} // namespace art
