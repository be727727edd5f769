#pragma once

#include "GraphRecords.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace htune
{

/** The highest MIDI note an override may force. */
constexpr int maxOverrideNote = 127;

/** Drops overrides with a non-finite bound or an empty range (end <= start), clamps notes to
    0..127 and sorts by start, keeping the list order of equal starts. */
void sanitiseGraphOverrides (std::vector<GraphOverride>& overrides);

/** The overrides stored under the first "GRAPH" child of the state (none without one), one per
    child in stored order, sanitised. Missing bounds read as 0, a missing note as 60. */
std::vector<GraphOverride> readGraphOverrides (const juce::ValueTree& state);

/** Replaces the state's "GRAPH" child by one that lists the overrides in order; an empty list
    still writes an empty child. */
void writeGraphOverrides (juce::ValueTree& state, const std::vector<GraphOverride>& overrides);

/** The note forced at the position by the first of the overrides covering it ([start, end)), or
    -1 when none does. */
float findForcedNote (const GraphOverride* overrides, int count, double position) noexcept;

namespace graphIds
{
    extern const juce::Identifier graph;   // "GRAPH"
    extern const juce::Identifier note;    // "N"
    extern const juce::Identifier start;   // "s"
    extern const juce::Identifier end;     // "e"
    extern const juce::Identifier pitch;   // "n"
}

} // namespace htune
