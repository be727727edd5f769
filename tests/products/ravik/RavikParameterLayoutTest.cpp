/*
 * Compares the Ravik parameter set with literal tables, so that a change in order, range, step,
 * default, skew, label or choice list shows up as a failing test. Each test that needs a parameter
 * tree builds its own ParameterTreeHost, which keeps a value set in one test out of the next. The
 * order test walks the tree by position, most others look parameters up by id, and the time rule
 * test makes its parameters directly, without a tree. Expected values are in real units such as Hz
 * or ms, not in the normalised 0 to 1 form.
 */
#include "ParameterIds.h"
#include "RavikParameterLayout.h"
#include "ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using ravik_test::ParameterTreeHost;

// Position counts as much as spelling: entry i must match the parameter at index i, so an id
// inserted in the middle shifts the later ones and fails them too. A new parameter needs its entry
// at the matching place here, and the count of 151 has to be raised in the order test and in the
// processor's identity test.
const char* const expectedIds[] = {
        "outGain", "bypass", "match", "hq", "simple", "engine", "poly", "glide", "macro1", "macro2", "aOn",
        "aTable", "aPos", "aWarp", "aWarpAmt", "aOct", "aSemi", "aFine", "aLevel", "aPan", "aUni", "aDetune",
        "aWidth", "bOn", "bTable", "bPos", "bWarp", "bWarpAmt", "bOct", "bSemi", "bFine", "bLevel", "bPan",
        "bUni", "bDetune", "bWidth", "subLevel", "subOct", "subShape", "noiseLevel", "noiseColor", "fltMode",
        "cutoff", "res", "fltDrive", "fltEnv", "fltKey", "env1A", "env1D", "env1S", "env1R", "env2A",
        "env2D", "env2S", "env2R", "env3A", "env3D", "env3S", "env3R", "env4A", "env4D", "env4S", "env4R",
        "lfo1Rate", "lfo1Sync", "lfo1Shape", "lfo2Rate", "lfo2Sync", "lfo2Shape", "lfo3Rate", "lfo3Sync",
        "lfo3Shape", "lfo4Rate", "lfo4Sync", "lfo4Shape", "mod1Src", "mod1Dst", "mod1Amt", "mod2Src",
        "mod2Dst", "mod2Amt", "mod3Src", "mod3Dst", "mod3Amt", "mod4Src", "mod4Dst", "mod4Amt", "mod5Src",
        "mod5Dst", "mod5Amt", "mod6Src", "mod6Dst", "mod6Amt", "mod7Src", "mod7Dst", "mod7Amt", "mod8Src",
        "mod8Dst", "mod8Amt", "mod9Src", "mod9Dst", "mod9Amt", "mod10Src", "mod10Dst", "mod10Amt",
        "mod11Src", "mod11Dst", "mod11Amt", "mod12Src", "mod12Dst", "mod12Amt", "pkPos", "pkHard", "pkDamp",
        "pkBody", "pkWood", "pkMute", "pkStrum", "hmHard", "hmDetune", "hmInharm", "hmBoard", "hmSym",
        "hmPedal", "hmUna", "dstOn", "dstDrive", "dstChar", "dstMix", "choOn", "choRate", "choDepth",
        "choMix", "phsOn", "phsRate", "phsDepth", "phsMix", "dlyOn", "dlySync", "dlyFb", "dlyMix", "rvbOn",
        "rvbSize", "rvbShim", "rvbMix", "eqLow", "eqHigh", "cmpOn", "cmpAmt", "widOn", "widAmt",};

// The first four kinds are all AudioParameterFloat; they differ only in what the range test
// demands of the skew. The last three each stand for a JUCE parameter class of their own.
enum class Kind { percent, bipolar, time, floatOther, integer, toggle, choice };

// Used only to word failure messages. The switch covers every enumerator, so the empty string
// after it is reached only by a value outside the enum.
const char* kindName (Kind k)
{
    switch (k)
    {
        case Kind::percent:    return "percent";
        case Kind::bipolar:    return "bipolar";
        case Kind::time:       return "time";
        case Kind::floatOther: return "float";
        case Kind::integer:    return "int";
        case Kind::toggle:     return "switch";
        case Kind::choice:     return "choice";
    }
    return "";
}

TEST (RavikParameterLayout, Holds151ParametersInTheirFixedOrder)
{
    ParameterTreeHost host;
    const auto& params = host.getParameters();

    // Both sizes are asserted, not just expected, because the loop indexes expectedIds with the
    // tree's positions and would read past the array if the tree were longer.
    ASSERT_EQ (params.size(), 151);
    ASSERT_EQ ((int) std::size (expectedIds), 151);

    for (int i = 0; i < params.size(); ++i)
    {
        // The tree hands out base class pointers; the id, version hint and range belong to
        // RangedAudioParameter, so the cast has to succeed before anything else is checked.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr) << "position " << i;
        EXPECT_EQ (p->getParameterIndex(), i);
        EXPECT_EQ (p->paramID, expectedIds[i]) << "position " << i;
        EXPECT_EQ (p->getVersionHint(), 1) << p->paramID;
        EXPECT_TRUE (p->isAutomatable()) << p->paramID;
        EXPECT_FALSE (p->isMetaParameter()) << p->paramID;
    }
}

/** Shape of a parameter as a host sees it: range, step, default and label. */
struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    // All four are in real units. For a choice the end is the last index, so four engines give 0
    // to 3 with a step of 1.
    float start, end, interval, defaultValue;
    const char* label;
};

// Checks one row per parameter against its JUCE object. The rows are a selection, not the full
// set; a parameter missing here is still covered by the order and label tests.
TEST (RavikParameterLayout, RepresentativeParametersHaveTheirNamesRangesAndDefaults)
{
    const Row rows[] = {
        { "outGain", "Output", Kind::floatOther, -24, 24, 0.1f, 0, "dB" },
        { "bypass", "Bypass", Kind::toggle, 0, 1, 1, 0, "" },
        { "hq", "HQ", Kind::toggle, 0, 1, 1, 1, "" },
        { "simple", "Simple", Kind::toggle, 0, 1, 1, 1, "" },
        { "engine", "Engine", Kind::choice, 0, 3, 1, 0, "" },
        { "poly", "Voice Mode", Kind::choice, 0, 2, 1, 0, "" },
        { "glide", "Glide", Kind::time, 0, 500, 0.01f, 40, "ms" },
        { "macro2", "Macro 2", Kind::percent, 0, 100, 0.1f, 0, "%" },
        { "aOn", "Osc A On", Kind::toggle, 0, 1, 1, 1, "" },
        { "aTable", "Osc A Table", Kind::choice, 0, 5, 1, 0, "" },
        { "aPos", "Osc A Position", Kind::percent, 0, 100, 0.1f, 0, "%" },
        { "aWarpAmt", "Osc A Warp Amt", Kind::percent, 0, 100, 0.1f, 0, "%" },
        { "aOct", "Osc A Octave", Kind::integer, -3, 3, 1, 0, "" },
        { "aSemi", "Osc A Semi", Kind::integer, -12, 12, 1, 0, "" },
        { "aFine", "Osc A Fine", Kind::floatOther, -100, 100, 1, 0, "ct" },
        { "aLevel", "Osc A Level", Kind::percent, 0, 100, 0.1f, 80, "%" },
        { "aPan", "Osc A Pan", Kind::bipolar, -100, 100, 0.1f, 0, "%" },
        { "aUni", "Osc A Unison", Kind::integer, 1, 8, 1, 1, "" },
        { "bOn", "Osc B On", Kind::toggle, 0, 1, 1, 0, "" },
        { "bLevel", "Osc B Level", Kind::percent, 0, 100, 0.1f, 60, "%" },
        { "bDetune", "Osc B Detune", Kind::percent, 0, 100, 0.1f, 20, "%" },
        { "bWidth", "Osc B Uni Width", Kind::percent, 0, 100, 0.1f, 60, "%" },
        { "subOct", "Sub Octave", Kind::choice, 0, 1, 1, 0, "" },
        { "noiseColor", "Noise Color", Kind::bipolar, -100, 100, 0.1f, 0, "%" },
        { "fltMode", "Filter", Kind::choice, 0, 4, 1, 0, "" },
        { "cutoff", "Cutoff", Kind::floatOther, 20, 20000, 0.1f, 20000, "Hz" },
        { "res", "Resonance", Kind::percent, 0, 100, 0.1f, 10, "%" },
        { "fltKey", "Flt Keytrk", Kind::percent, 0, 100, 0.1f, 0, "%" },
        { "env1A", "Env 1 Attack", Kind::time, 0.1f, 5000, 0.01f, 2, "ms" },
        { "env2D", "Env 2 Decay", Kind::time, 1, 8000, 0.01f, 300, "ms" },
        { "env1S", "Env 1 Sustain", Kind::percent, 0, 100, 0.1f, 80, "%" },
        { "env2S", "Env 2 Sustain", Kind::percent, 0, 100, 0.1f, 0, "%" },
        { "env3A", "Env 3 Attack", Kind::time, 0.1f, 5000, 0.01f, 5, "ms" },
        { "env4R", "Env 4 Release", Kind::time, 1, 8000, 0.01f, 150, "ms" },
        { "lfo1Rate", "LFO 1 Rate", Kind::floatOther, 0.01f, 20, 0.001f, 1, "Hz" },
        { "lfo3Sync", "LFO 3 Sync", Kind::choice, 0, 9, 1, 0, "" },
        { "lfo4Shape", "LFO 4 Shape", Kind::choice, 0, 4, 1, 0, "" },
        { "mod1Src", "Mod 1 Source", Kind::choice, 0, 13, 1, 0, "" },
        { "mod10Dst", "Mod 10 Dest", Kind::choice, 0, 15, 1, 0, "" },
        { "mod12Amt", "Mod 12 Amount", Kind::bipolar, -100, 100, 0.1f, 0, "%" },
        { "pkPos", "Pick Position", Kind::percent, 0, 100, 0.1f, 25, "%" },
        { "pkWood", "Body Wood", Kind::choice, 0, 3, 1, 0, "" },
        { "pkStrum", "Strum Spread", Kind::time, 0, 60, 0.01f, 12, "ms" },
        { "hmInharm", "Inharmonicity", Kind::percent, 0, 100, 0.1f, 35, "%" },
        { "hmUna", "Una Corda", Kind::toggle, 0, 1, 1, 0, "" },
        { "dstChar", "Dist Character", Kind::choice, 0, 3, 1, 0, "" },
        { "dstMix", "Dist Mix", Kind::percent, 0, 100, 0.1f, 100, "%" },
        { "choRate", "Chorus Rate", Kind::floatOther, 0.05f, 8, 0.001f, 0.4f, "Hz" },
        { "phsRate", "Phaser Rate", Kind::floatOther, 0.02f, 6, 0.001f, 0.25f, "Hz" },
        { "dlySync", "Delay Time", Kind::choice, 0, 8, 1, 0, "" },
        { "dlyFb", "Delay Feedback", Kind::percent, 0, 100, 0.1f, 35, "%" },
        { "rvbSize", "Reverb Size", Kind::percent, 0, 100, 0.1f, 55, "%" },
        { "eqHigh", "EQ High", Kind::floatOther, -12, 12, 0.1f, 0, "dB" },
        { "cmpAmt", "Comp Amount", Kind::percent, 0, 100, 0.1f, 30, "%" },
        { "widAmt", "Width Amount", Kind::percent, 0, 100, 0.1f, 30, "%" },
    };

    // One tree serves all rows. Nothing in the loop writes to it, so the check that raw values
    // equal the defaults holds whatever the row order.
    ParameterTreeHost host;

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.id);
        auto& p = host.parameter (r.id);
        const auto& range = p.getNormalisableRange();

        // The 100 is the longest name the caller accepts, well above any name in the table, so a
        // mismatch can't come from a shortened name.
        EXPECT_EQ (p.getName (100), r.name);
        EXPECT_EQ (p.getLabel(), r.label);
        EXPECT_FLOAT_EQ (range.start, r.start);
        EXPECT_FLOAT_EQ (range.end, r.end);
        EXPECT_FLOAT_EQ (range.interval, r.interval);
        // The default is read in two ways: as declared by the parameter, and as the value the new
        // tree currently holds.
        EXPECT_FLOAT_EQ (host.defaultOf (r.id), r.defaultValue);
        EXPECT_FLOAT_EQ (host.raw (r.id), r.defaultValue) << "a fresh tree holds the default";

        const bool isFloat = dynamic_cast<juce::AudioParameterFloat*> (&p) != nullptr;
        switch (r.kind)
        {
            case Kind::percent: case Kind::bipolar: case Kind::time: case Kind::floatOther:
                EXPECT_TRUE (isFloat) << kindName (r.kind);
                // Percent and bipolar parameters must be linear, so that 50 % sits at mid travel.
                // Time and other floats may be skewed; their skew is checked against exact figures
                // in the mid-travel test.
                if (r.kind != Kind::time && r.kind != Kind::floatOther)
                {
                    EXPECT_FLOAT_EQ (range.skew, 1.0f);
                }
                // A symmetric skew would bend the range outwards from its middle. Here the bend
                // must run from the start of the range, which the centre figures in the later
                // tests rely on.
                EXPECT_FALSE (range.symmetricSkew);
                break;
            // The class matters beyond the range: an integer and a choice can both run from 0 to 3
            // in steps of 1, and only the cast tells them apart.
            case Kind::integer: EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (&p), nullptr); break;
            case Kind::toggle:  EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&p), nullptr); break;
            case Kind::choice:  EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (&p), nullptr); break;
        }
    }
}

// Sorts each parameter by class rather than by id, so a newly added one is covered without
// touching this test. A float with a new unit needs that unit added to the list.
TEST (RavikParameterLayout, OnlyFloatsCarryAUnitLabel)
{
    const juce::StringArray units { "%", "ms", "Hz", "dB", "ct" };
    ParameterTreeHost host;

    for (auto* base : host.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (base);
        if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr)
            EXPECT_TRUE (units.contains (p->getLabel())) << p->paramID << " " << p->getLabel();
        else
            EXPECT_TRUE (p->getLabel().isEmpty()) << p->paramID;
    }
}

// For a centre c in a range from s to e the skew is ln 0.5 / ln ((c - s) / (e - s)). For glide
// that is ln 0.5 / ln (50 / 500) = 0.30103, and for cutoff ln 0.5 / ln (880 / 19980) = 0.22198.
TEST (RavikParameterLayout, SkewedParametersPutTheirCentreAtMidTravel)
{
    struct Case { const char* id; float centre; float skew; };
    const Case cases[] = {
        { "glide", 50, 0.30103f },   { "env1A", 500, 0.30101f }, { "env4A", 500, 0.30101f },
        { "env2D", 800, 0.30088f },  { "env3R", 800, 0.30088f }, { "pkStrum", 6, 0.30103f },
        { "cutoff", 900, 0.22198f }, { "lfo1Rate", 1.5f, 0.26696f }, { "lfo4Rate", 1.5f, 0.26696f },
        { "choRate", 0.8f, 0.29360f }, { "phsRate", 0.5f, 0.27480f },
    };

    ParameterTreeHost host;

    for (const auto& c : cases)
    {
        auto& p = host.parameter (c.id);
        // The tolerance is fine enough to tell the 0.30103 of glide from the 0.30088 of the
        // envelope decays.
        EXPECT_NEAR (p.getNormalisableRange().skew, c.skew, 5.0e-5) << c.id;
        // The parameter's own conversion snaps to a legal value, so the result may miss the exact
        // centre by part of a step; one interval is allowed.
        EXPECT_NEAR (p.convertFrom0to1 (0.5f), c.centre, p.getNormalisableRange().interval) << c.id;
    }
}

// The centre is the square root of minimum times maximum, with the minimum raised to at least a
// hundredth of the maximum. Without that floor a range from 0 would have its centre at 0. For 0 to
// 500 it is sqrt (5 * 500) = 50; for 200 to 1000 the minimum itself counts, giving sqrt (200 *
// 1000) = 447.2136.
TEST (RavikParameterLayout, TimeRuleCentresOnTheGeometricMean)
{
    struct Case { float minimum, maximum, centre; };
    const Case cases[] = { { 0, 500, 50 }, { 0.1f, 5000, 500 }, { 1, 8000, 800 }, { 0, 60, 6 },
                           { 200, 1000, 447.2136f } }; // a minimum above a hundredth of the maximum counts

    for (const auto& c : cases)
    {
        auto p = ravik::makeTimeParameter ("t", "T", c.minimum, c.maximum, c.minimum);
        // The tolerance is relative, a thousandth of the centre, so 6 ms and 800 ms are held to
        // the same precision.
        EXPECT_NEAR (ravik::timeParameterCentre (c.minimum, c.maximum), c.centre, 1.0e-3f * c.centre);
        // This converts through the range, not through the parameter, so no snapping to the step
        // comes in between.
        EXPECT_NEAR (p->getNormalisableRange().convertFrom0to1 (0.5f), c.centre, 1.0e-3f * c.centre)
            << c.minimum << " to " << c.maximum;
        EXPECT_EQ (p->getLabel(), "ms");
    }
}

TEST (RavikParameterLayout, ValuesSnapToTheirParameterSteps)
{
    struct Case { const char* id; float set; float held; };
    const Case cases[] = {
        { "aPos", 33.33f, 33.3f },   { "mod3Amt", -12.34f, -12.3f }, { "aFine", 12.4f, 12.0f },
        { "bFine", -7.6f, -8.0f },   { "aUni", 3.6f, 4.0f },        { "bUni", 0.0f, 1.0f },
        { "aUni", 11.0f, 8.0f },     { "env1S", 140.0f, 100.0f },   { "cutoff", 5.0f, 20.0f },
        { "glide", 12.344f, 12.34f }, { "aOct", -5.0f, -3.0f },
    };

    ParameterTreeHost host;

    for (const auto& c : cases)
    {
        host.set (c.id, c.set);
        // The small tolerance absorbs float rounding, since steps such as 0.1 have no exact binary
        // form. It is far below the smallest step in the table, 0.01.
        EXPECT_NEAR (host.raw (c.id), c.held, 1.0e-4f) << c.id << " set to " << c.set;
    }
}

// Ties three things together: the parameter uses the shared name list, the picked name sits at the
// expected index, and the raw value is that index rather than a fraction. LEGATO, third of the
// voice modes, must read back as 2.
TEST (RavikParameterLayout, ChoiceParametersUseTheSharedListsAndHoldTheIndex)
{
    struct Case { const char* id; juce::StringArray names; const char* pick; float raw; };
    const Case cases[] = {
        { "engine", ravik::engineNames(), "HAMMER", 2 },
        { "poly", ravik::voiceModeNames(), "LEGATO", 2 },
        { "aTable", ravik::tableBankNames(), "CAPTURED", 5 },
        { "bTable", ravik::tableBankNames(), "VOX", 3 },
        { "aWarp", ravik::warpModeNames(), "FM B>A", 4 },
        { "bWarp", ravik::warpModeNames(), "PWM", 3 },
        { "subOct", ravik::subOctaveNames(), "-2 OCT", 1 },
        { "subShape", ravik::subShapeNames(), "SQUARE", 2 },
        { "fltMode", ravik::filterModeNames(), "NOTCH", 4 },
        { "lfo1Sync", ravik::lfoSyncNames(), "FREE", 0 },
        { "lfo2Sync", ravik::lfoSyncNames(), "1/16T", 9 },
        { "lfo3Shape", ravik::lfoShapeNames(), "S&H", 4 },
        { "mod1Src", ravik::modSourceNames(), "MOD WHL", 13 },
        { "mod12Dst", ravik::modDestNames(), "VERB MIX", 15 },
        { "pkWood", ravik::bodyWoodNames(), "ROSEWOOD", 3 },
        { "dstChar", ravik::distortionCharacterNames(), "FOLD", 3 },
        { "dlySync", ravik::delayTimeNames(), "1/16T", 8 },
    };

    ParameterTreeHost host;

    for (const auto& c : cases)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&host.parameter (c.id));
        ASSERT_NE (choice, nullptr) << c.id;
        // The whole list is compared in order, because the stored value is only an index: swapping
        // two names would change what an existing value selects.
        EXPECT_EQ (choice->choices, c.names) << c.id;

        *choice = choice->choices.indexOf (c.pick);
        EXPECT_EQ (host.raw (c.id), c.raw) << c.id << " " << c.pick;
    }
}

TEST (RavikParameterLayout, FreshTreeHoldsTheTableDefaults)
{
    struct Case { const char* id; float value; };
    // The four envelopes are listed in full since their defaults differ, for instance a decay of
    // 200 ms for the first, 300 ms for the second and 250 ms for the other two.
    const Case cases[] = {
        { "hq", 1 }, { "simple", 1 }, { "bypass", 0 }, { "match", 0 }, { "aOn", 1 }, { "bOn", 0 },
        { "cutoff", 20000 }, { "dstMix", 100 }, { "choRate", 0.4f }, { "phsRate", 0.25f },
        { "env1A", 2 }, { "env1D", 200 }, { "env1S", 80 }, { "env1R", 120 },
        { "env2A", 2 }, { "env2D", 300 }, { "env2S", 0 }, { "env2R", 200 },
        { "env3A", 5 }, { "env3D", 250 }, { "env3S", 50 }, { "env3R", 150 },
        { "env4A", 5 }, { "env4D", 250 }, { "env4S", 50 }, { "env4R", 150 },
        { "lfo2Rate", 1 }, { "hmBoard", 60 }, { "pkHard", 60 },
    };

    ParameterTreeHost host;

    for (const auto& c : cases)
        EXPECT_NEAR (host.raw (c.id), c.value, 1.0e-6f) << c.id;

    // A switch holds exactly 0 or 1, so these are compared without a tolerance.
    for (const char* effectSwitch : { "dstOn", "choOn", "phsOn", "dlyOn", "rvbOn", "cmpOn", "widOn", "hmPedal", "hmUna" })
        EXPECT_EQ (host.raw (effectSwitch), 0.0f) << effectSwitch;
}

} // namespace
