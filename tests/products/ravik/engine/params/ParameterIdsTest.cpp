/*
 * Fixes the exact spelling of parameter ids and the order of the choice lists. Ids are built from
 * a stem, a number and a suffix, or from an oscillator letter and a suffix, and are compared with
 * literal text. The lists are compared whole, so a renamed, moved, added or dropped entry fails.
 */
#include "ParameterIds.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

TEST (ParameterIds, NumberedIdsJoinStemNumberAndSuffixWithoutLeadingZeros)
{
    struct Case { std::function<juce::String (int)> build; int n; const char* expected; };
    // Numbers are one-based and unpadded: 7 gives mod7Dst, while 10 and 12 show that two digits
    // are kept whole.
    const Case cases[] = {
        { ravik::envAttackId, 1, "env1A" },     { ravik::envDecayId, 2, "env2D" },
        { ravik::envSustainId, 3, "env3S" },    { ravik::envReleaseId, 4, "env4R" },
        { ravik::lfoRateId, 1, "lfo1Rate" },    { ravik::lfoSyncId, 3, "lfo3Sync" },
        { ravik::lfoShapeId, 4, "lfo4Shape" },
        { ravik::modSourceId, 1, "mod1Src" },   { ravik::modSourceId, 10, "mod10Src" },
        { ravik::modDestId, 7, "mod7Dst" },     { ravik::modAmountId, 12, "mod12Amt" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.build (c.n), c.expected);
}

TEST (ParameterIds, OscillatorIdsArePrefixAndSuffix)
{
    // Index 0 gives the letter a and index 1 the letter b. The suffix follows with its capital
    // letter kept.
    EXPECT_EQ (ravik::oscillatorId (0, "On"), "aOn");
    EXPECT_EQ (ravik::oscillatorId (1, "WarpAmt"), "bWarpAmt");
    EXPECT_EQ (juce::String (ravik::oscillatorIdSuffixes.front()), "On");
    EXPECT_EQ (juce::String (ravik::oscillatorIdSuffixes.back()), "Width");
}

TEST (ParameterIds, ChoiceListsHoldTheirNamesInOrder)
{
    struct Case { const char* list; juce::StringArray actual; juce::StringArray expected; };
    // Position carries meaning. The sync list is the delay time list with FREE in front, so "1/4"
    // is choice 1 in the former and 0 in the latter, and an entry inserted in one alone would
    // break that offset.
    const Case cases[] = {
        { "engine", ravik::engineNames(), { "WAVETABLE", "PLUCK", "HAMMER", "SAMPLE" } },
        { "voice mode", ravik::voiceModeNames(), { "POLY", "MONO", "LEGATO" } },
        { "table bank", ravik::tableBankNames(), { "BASICS", "PULSE", "HARMONIA", "VOX", "DIGITAL", "CAPTURED" } },
        { "warp", ravik::warpModeNames(), { "OFF", "SYNC", "BEND", "PWM", "FM B>A" } },
        { "sub octave", ravik::subOctaveNames(), { "-1 OCT", "-2 OCT" } },
        { "sub shape", ravik::subShapeNames(), { "SINE", "TRI", "SQUARE" } },
        { "filter", ravik::filterModeNames(), { "LP 12", "LP LADDER", "HP 12", "BP 12", "NOTCH" } },
        { "lfo sync", ravik::lfoSyncNames(),
          { "FREE", "1/4", "1/4.", "1/4T", "1/8", "1/8.", "1/8T", "1/16", "1/16.", "1/16T" } },
        { "lfo shape", ravik::lfoShapeNames(), { "SINE", "TRI", "SAW", "SQUARE", "S&H" } },
        { "mod source", ravik::modSourceNames(),
          { "OFF", "ENV 1", "ENV 2", "ENV 3", "ENV 4", "LFO 1", "LFO 2", "LFO 3", "LFO 4",
            "VELO", "KEYTRK", "MACRO 1", "MACRO 2", "MOD WHL" } },
        { "mod dest", ravik::modDestNames(),
          { "OFF", "A POS", "B POS", "A LEVEL", "B LEVEL", "A WARP", "B WARP", "PITCH", "CUTOFF",
            "RESO", "PAN", "SUB LVL", "NOISE LVL", "FX DRIVE", "DELAY MIX", "VERB MIX" } },
        { "body wood", ravik::bodyWoodNames(), { "SPRUCE", "MAPLE", "MAHOGANY", "ROSEWOOD" } },
        { "distortion", ravik::distortionCharacterNames(), { "TUBE", "TAPE", "TRANSFORMER", "FOLD" } },
        { "delay time", ravik::delayTimeNames(),
          { "1/4", "1/4.", "1/4T", "1/8", "1/8.", "1/8T", "1/16", "1/16.", "1/16T" } },
    };

    // The actual list is joined into the message, because one failing comparison covers the whole
    // list and the names show which entry is off.
    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected) << c.list << ": " << c.actual.joinIntoString ("|");
}

} // namespace
