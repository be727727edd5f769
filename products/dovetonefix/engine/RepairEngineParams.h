#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace dovetone
{

/** The raw parameter values the repair engine reads on the audio thread, by fixed position. Each
    entry points at the atomic float the parameter tree keeps for that id (real units: choice
    indices, percent, dB, 0/1 switches), or is null when the tree has no such parameter. */
struct RepairEngineParams
{
    enum Index
    {
        mode = 0,
        target,
        fix,
        room,
        nr,
        declick,
        declip,
        hum,
        boxy,
        harsh,
        level,
        body,
        air,
        width,
        output,
        bypass,
        match,
        monitor,
        hq,
        cell,
        count
    };

    /** The ids in position order; "simple" is read by the editor only and has no slot. */
    static constexpr std::array<const char*, count> ids { "mode",  "target", "fix",   "room",    "nr",
                                                          "declick", "declip", "hum", "boxy",    "harsh",
                                                          "level", "body",   "air",   "width",   "output",
                                                          "bypass", "match", "monitor", "hq",    "cell" };

    std::array<std::atomic<float>*, count> values {};

    /** Points every slot at the tree's raw value of its id (null for an id the tree lacks). Any
        type with getRawParameterValue (const juce::String&) will do; the engine itself stays free
        of the plug-in framework. Call once, after the tree exists. */
    template <typename ParameterTree>
    void bind (ParameterTree& tree)
    {
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = tree.getRawParameterValue (ids[i]);
    }

    std::atomic<float>* operator[] (Index index) const noexcept { return values[static_cast<std::size_t> (index)]; }
};

} // namespace dovetone
