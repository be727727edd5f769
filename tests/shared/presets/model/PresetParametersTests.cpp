/*
 * Pins which parameter ids presets leave alone, and the sync division names in their order. Ids
 * match exactly: "bypass" is excluded while "Bypass", "sync2" and even an empty id count as preset
 * parameters.
 */
#include "Preset.h"

#include <gtest/gtest.h>

TEST (PresetParameters, ExactlyTheSixteenSwitchIdsAreExcluded)
{
    for (auto* id : { "inGain", "outGain", "output", "bypass", "match", "monitor", "simple", "hq", "noir", "subsolo",
                      "live", "midi", "graph", "freeze", "sync", "snapOff" })
        EXPECT_FALSE (isPresetParameter (id)) << id;

    for (auto* id : { "Bypass", "HQ", "sync2", "cutoff", "mix", "", "snapoff" })
        EXPECT_TRUE (isPresetParameter (id)) << id;
}

TEST (PresetParameters, SyncDivisionNames)
{
    EXPECT_EQ (makeSyncDivisionNames(),
               juce::StringArray ({ "1/4", "1/4.", "1/4T", "1/8", "1/8.", "1/8T", "1/16", "1/16.", "1/16T" }));
}
