/*
 * Checks the two short texts built from numbers: the summary of problems found and the status
 * line. Both tests walk a table of inputs with the exact string expected, so a change to wording,
 * rounding, order or a threshold shows up as a failing row.
 */
#include "DovetoneFixStatus.h"

#include <gtest/gtest.h>

using dovetone::autoSummary;
using dovetone::statusLineText;

namespace
{

// Fills the suggestion in the order of the table's columns and lets autoProblems build the list,
// so the ranking is tested on the list order and labels it really gives.
std::array<dovetone::AutoProblem, 8> problems (std::array<float, 8> values)
{
    dovetone::AutoSuggestion s;
    s.nr = values[0];
    s.room = values[1];
    s.boxy = values[2];
    s.harsh = values[3];
    s.declick = values[4];
    s.declip = values[5];
    s.hum = values[6];
    s.air = values[7];
    return dovetone::autoProblems (s);
}

} // namespace

// A value must be above 8 to count: 8 is dropped, 8.01 is named. The largest come first and at
// most three are shown, so 30, 12 and 9 give NOISE / ROOM / HUM.
TEST (DovetoneFixAutoSummary, RanksTheProblemsAboveEight)
{
    struct Case
    {
        std::array<float, 8> values; // nr, room, boxy, harsh, declick, declip, hum, air
        const char* expected;
    };
    const Case cases[] = {
        { { 30, 12, 8, 8, 0, 0, 9, 8 }, "NOISE / ROOM / HUM" },
        { { 8, 8, 8, 8, 8, 8, 8, 8 }, "CLEAN TONE" },
        { { 0, 0, 0, 0, 0, 0, 0, 0 }, "CLEAN TONE" },
        { { 20, 20, 20, 20, 0, 0, 0, 0 }, "NOISE / ROOM / BOXY" },     // ties keep the list order
        { { 9, 0, 0, 0, 0, 0, 50, 30 }, "HUM / AIR / NOISE" },
        { { 0, 0, 0, 0, 8.01f, 0, 0, 0 }, "CLICKS" },
        { { 0, 0, 0, 0, 0, 99, 0, 0 }, "CLIPS" },
        { { -5, 0, 0, 12, 0, 0, 0, 0 }, "HARSH" },                    // values the mapping never gives
    };
    for (const auto& c : cases)
        EXPECT_EQ (autoSummary (problems (c.values)), c.expected);
}

// Without proof only the stronger of the two reductions is named, a tie goes to ESS, and readings
// as small as -0.4 are left out; with proof both appear. A peak of 0.0039 gives the prompt even
// with proof on, while 0.004 already gives readings. Levels are rounded to one decimal, -3.46 to
// -3.5.
TEST (DovetoneFixStatusLine, Readings)
{
    struct Case
    {
        float peak, leveler, ess, harsh;
        bool proof;
        const char* expected;
    };
    const Case cases[] = {
        { 0.5f, -3.5f, -0.4f, -0.3f, false, "LEVEL -3.5dB" },
        { 0.5f, -3.5f, -0.5f, -0.7f, false, "LEVEL -3.5dB / HARSH -0.7" },
        { 0.5f, -3.5f, -0.6f, -0.6f, false, "LEVEL -3.5dB / ESS -0.6" },
        { 0.5f, -3.5f, -2.0f, -0.1f, false, "LEVEL -3.5dB / ESS -2.0" },
        { 0.5f, 0.0f, -0.4f, -0.3f, true, "LEVEL 0.0dB / ESS -0.4 / HARSH -0.3" },
        { 0.0039f, -3.5f, -6.0f, -6.0f, true, "PLAY VOCAL TO SEE THE FIX" },
        { 0.004f, -3.46f, 0.0f, 0.0f, false, "LEVEL -3.5dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (statusLineText ({ c.peak, c.leveler, c.ess, c.harsh }, c.proof), c.expected) << c.expected;
}
