/*
 * Keeps pitch-graph overrides in the saved state and finds the one that covers a position. Reading
 * passes its result through sanitiseGraphOverrides, so the list it returns has finite, non-empty
 * ranges in ascending start order. Writing stores the list exactly as given. The functions take no
 * lock, so callers guard a shared tree or list themselves.
 */
#include "GraphOverrideState.h"

#include <algorithm>
#include <cmath>

namespace htune
{

namespace graphIds
{
    const juce::Identifier graph { "GRAPH" };
    const juce::Identifier note { "N" };
    const juce::Identifier start { "s" };
    const juce::Identifier end { "e" };
    const juce::Identifier pitch { "n" };
}

void sanitiseGraphOverrides (std::vector<GraphOverride>& overrides)
{
    overrides.erase (std::remove_if (overrides.begin(), overrides.end(),
                                     [] (const GraphOverride& o)
                                     {
                                         // An infinite end would pass the comparison alone, and a
                                         // NaN start would break the ordering that the sort below
                                         // relies on.
                                         return ! (std::isfinite (o.start) && std::isfinite (o.end) && o.end > o.start);
                                     }),
                     overrides.end());

    for (auto& o : overrides)
        o.note = std::clamp (o.note, 0, maxOverrideNote);

    std::stable_sort (overrides.begin(), overrides.end(),
                      [] (const GraphOverride& a, const GraphOverride& b) { return a.start < b.start; });
}

std::vector<GraphOverride> readGraphOverrides (const juce::ValueTree& state)
{
    std::vector<GraphOverride> overrides;
    const auto graph = state.getChildWithName (graphIds::graph);
    if (! graph.isValid())
        return overrides;

    overrides.reserve ((size_t) graph.getNumChildren());
    for (const auto& child : graph)
    {
        GraphOverride o;
        o.start = (double) child.getProperty (graphIds::start, 0.0);
        o.end = (double) child.getProperty (graphIds::end, 0.0);

        // Text notes are read as numbers first so that a huge stored value clamps rather than
        // wrapping through an integer conversion.
        const double storedNote = (double) child.getProperty (graphIds::pitch, 60);
        // A stored 1e12 becomes 127 and 60.7 becomes 60; a non-finite value empties the range
        // instead.
        if (std::isfinite (storedNote))
            o.note = (int) std::clamp (storedNote, 0.0, (double) maxOverrideNote);
        else
            o.start = o.end = 0.0;   // dropped below

        overrides.push_back (o);
    }

    sanitiseGraphOverrides (overrides);
    return overrides;
}

void writeGraphOverrides (juce::ValueTree& state, const std::vector<GraphOverride>& overrides)
{
    // The old child goes first because readGraphOverrides takes the first match, so a leftover
    // would hide the new one.
    const auto old = state.getChildWithName (graphIds::graph);
    if (old.isValid())
        state.removeChild (old, nullptr);

    juce::ValueTree graph (graphIds::graph);
    for (const auto& o : overrides)
    {
        juce::ValueTree entry (graphIds::note);
        entry.setProperty (graphIds::start, o.start, nullptr);
        entry.setProperty (graphIds::end, o.end, nullptr);
        entry.setProperty (graphIds::pitch, o.note, nullptr);
        graph.appendChild (entry, nullptr);
    }
    state.appendChild (graph, nullptr);
}

float findForcedNote (const GraphOverride* overrides, int count, double position) noexcept
{
    // The first match wins: with [0, 8) listed ahead of [2, 4), position 3 gives the note of [0,
    // 8). Ranges that touch do not overlap: at 4, [0, 4) misses and [4, 8) matches. The -1 cannot
    // be mistaken for a note, as those are clamped to 0..127.
    for (int i = 0; i < count; ++i)
        if (overrides[i].start <= position && position < overrides[i].end)
            return (float) overrides[i].note;
    return -1.0f;
}

} // namespace htune
