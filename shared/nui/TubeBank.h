#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "FrameTimer.h"

#include <array>
#include <optional>
#include <vector>

namespace nui
{

/** The level-dependent colours an indicator is drawn with (its other colours are fixed): two
    levels giving equal shades draw the same pixels. */
struct IndicatorShades
{
    static constexpr size_t maxColours = 14;
    std::array<juce::Colour, maxColours> colours {};
    int litSegments = 0;

    bool operator== (const IndicatorShades& other) const noexcept
    {
        return colours == other.colours && litSegments == other.litSegments;
    }
};

/** The shades of a glass tube of `colour` at `level`: six halo rings, six filament glows, the
    filament and its highlight. */
IndicatorShades glassTubeShades (juce::Colour colour, float level);

/** One glowing glass tube with a socket, a filament and a halo, centred in `area` and at most
    30 px wide; `level` (0..1) sets the glow. */
void drawGlassTube (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float level);

/** Decorative row of gently flickering indicators, one per colour: glass tubes (style 0), stacks
    of four lit segments (style 1) or round glass bulbs (style 2 and above). It shows nothing from
    the audio. The owner keeps levels and targets one per colour (new entries 0.95), sets the
    style and repaints. A flicker step repaints only the indicators whose glow it moved. */
class TubeBank : public juce::Component,
                 public FrameTimer
{
public:
    static constexpr int flickerIntervalMs = 41;
    static constexpr float restingLevel = 0.95f;

    enum Style
    {
        glassTubes = 0,
        segmentStacks = 1,
        glassBulbs = 2
    };

    TubeBank();
    ~TubeBank() override;

    std::vector<juce::Colour> colours;
    std::vector<float> levels;
    std::vector<float> targets;
    juce::Random rng;
    int style = glassTubes;

    /** Sets the colours and sizes levels and targets to match (new entries at the resting level). */
    void setColours (std::vector<juce::Colour> newColours);

    /** One flicker step; returns whether any level moved enough to be worth a repaint. */
    bool advanceFlicker();

    void timerCallback() override;
    void paint (juce::Graphics&) override;

    /** Segments lit at a level in the stack style: level x 4 rounded, 1..4. */
    static int litSegments (float level) noexcept;

    /** The pixels indicator `index` can touch in the current style and size (its halo included). */
    juce::Rectangle<int> indicatorArea (size_t index) const;

    /** The shades indicator `index` is drawn with at `level` in the current style. */
    IndicatorShades shadesFor (size_t index, float level) const;

private:
    // What each indicator was last drawn with: a flicker step repaints only the indicators whose
    // shades it changed.
    std::vector<std::optional<IndicatorShades>> paintedShades;   // none until first drawn

    void paintSegmentStack (juce::Graphics&, float cellX, float cellWidth, juce::Colour, float level) const;
    void paintBulb (juce::Graphics&, float cellX, float cellWidth, juce::Colour, float level) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TubeBank)
};

} // namespace nui
