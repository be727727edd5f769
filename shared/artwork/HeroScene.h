#pragma once

#include <juce_graphics/juce_graphics.h>

namespace art
{

/** Backdrop style id, one per product. Any value outside 1..7 paints as the generic style 0. */
using HeroArtStyle = int;

namespace heroStyle
{
constexpr HeroArtStyle generic = 0;
constexpr HeroArtStyle dabro4Track = 1;
constexpr HeroArtStyle quorlaneLoud = 2;
constexpr HeroArtStyle kindoraLab = 3;
constexpr HeroArtStyle dovetoneFix = 4;
constexpr HeroArtStyle halvioTune = 5;
constexpr HeroArtStyle halvioTuneNoir = 6;
constexpr HeroArtStyle ravik = 7;
constexpr int count = 8;
} // namespace heroStyle

/** The style a value stands for: itself for 1..7, 0 for everything else. */
constexpr HeroArtStyle normalisedHeroStyle (int style) noexcept
{
    return style >= 1 && style <= 7 ? style : heroStyle::generic;
}

/** Everything a base painter reads: the area, three colours and the shared geometry.

    For an area (x, y, w, h) the motif sits at cx = x + w / 2, the horizon at cy = y + 0.6 h, the
    scale is s = 0.13 w and the hero point is (cx, cy - 0.32 s). Products map their own painter
    arguments onto these fields (glow colour to secondary, rain to tertiary, air or open level to
    level); `level` is 1 when nothing reacts to the audio, which is what the dispatcher passes. */
struct HeroScene
{
    juce::Rectangle<float> area;
    juce::Colour primary, secondary, tertiary;
    float cx = 0.0f, cy = 0.0f, s = 0.0f;
    juce::Point<float> hero;
    float heroBand = 96.0f;
    bool simpleView = false;
    bool noir = false;
    float level = 1.0f;

    /** A scene with the geometry computed from the area. */
    static HeroScene make (juce::Rectangle<float> area, juce::Colour primary, juce::Colour secondary,
                           juce::Colour tertiary, float heroBand = 96.0f, bool simpleView = false,
                           bool noir = false);
};

} // namespace art
