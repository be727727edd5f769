#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace ravik
{

/** A stack of single-cycle frames, each stored as ten band-limited levels so that an oscillator
    only indexes and interpolates. Built once by its maker, then shared read-only.

    Layout of data, frame-major: level l of frame f starts at (f * numLevels + l) * levelLength and
    holds one 2048-sample cycle followed by a guard sample equal to sample 0, so interpolation
    between k and k + 1 never wraps. */
class Wavetable
{
public:
    static constexpr int frameLength = 2048;
    static constexpr int numLevels = 10;
    static constexpr int levelLength = frameLength + 1;
    static constexpr int frameStride = numLevels * levelLength;
    static constexpr int maxFrames = 256;

    using Frame = std::array<float, frameLength>;

    /** Highest harmonic that a level keeps: 512 at level 0, halving per level down to 1. */
    static constexpr int highestHarmonic (int level) noexcept { return 512 >> level; }

    std::vector<float> data;
    int32_t numFrames = 0;
    juce::String name;

    /** Rebuilds the table (numFrames, data) from raw frames: up to 256 of them, one or more
        expected, each turned into its band-limited levels. Every frame loses its DC, and one gain
        for the whole table brings the peak of level 0 to 1. The name does not change. */
    void build (const std::vector<Frame>& frames);

    /** The 2049 values of one level of one frame; frame and level are clamped into range. Only
        valid on a built table. */
    const float* levelData (int frame, int level) const noexcept
    {
        // Inline: every oscillator asks for two levels per unison voice and control step.
        const int f = std::clamp (frame, 0, std::max (0, numFrames - 1));
        const int l = std::clamp (level, 0, numLevels - 1);
        return data.data() + (size_t) (f * numLevels + l) * (size_t) levelLength;
    }

    /** Wavetable stream: frame count, name, then level 0 of every frame. */
    void write (juce::OutputStream& out) const;

    /** Reads a wavetable stream and rebuilds the table from it. On any failure returns false and
        leaves this table unchanged. */
    bool read (juce::InputStream& in);
};

} // namespace ravik
