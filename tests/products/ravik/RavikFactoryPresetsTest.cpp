/*
 * Holds the factory preset list to fixed tables and to the real parameter layout. Some tests read
 * the list alone, for names, order, counts and chosen values; others look its ids up in a
 * ParameterTreeHost for existence, range and step. The last group applies presets to a tree that
 * was first moved off its defaults, then checks that named parameters take the preset's value,
 * unnamed ones return to default and a few global switches stay put. Each test builds its own list
 * and trees, so they can run in any order.
 */
#include "ApplyPreset.h"
#include "ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace
{

using ravik_test::ParameterTreeHost;

TEST (RavikFactoryPresets, ListsThe28PresetsInOrderWithTheirCategories)
{
    // The engine column is the value of the preset's first entry, and the values column counts all
    // entries, that first one included.
    struct Row { const char* name; const char* tag; int engine; int values; };
    const Row rows[] = {
        { "First Light", "Subtle", 0, 15 },     { "Soft Keys", "Subtle", 0, 17 },
        { "Warm Pad Intro", "Subtle", 0, 22 },  { "Round Sub", "Bass", 0, 17 },
        { "Growl Reese", "Bass", 0, 27 },       { "808 Cousin", "Bass", 0, 18 },
        { "Solar Lead", "Lead", 0, 20 },        { "Sync Scream", "Lead", 0, 19 },
        { "Glass Whistle", "Lead", 0, 18 },     { "Vapor Choir", "Pad", 0, 23 },
        { "Tape Ghost", "Pad", 0, 20 },         { "Shimmer Field", "Pad", 0, 19 },
        { "Digital Kalimba", "Pluck", 0, 20 },  { "Bell Cycle", "Pluck", 0, 20 },
        { "Parlor Guitar", "Guitar", 1, 16 },   { "Nylon Warm", "Guitar", 1, 15 },
        { "Muted Chug", "Guitar", 1, 16 },      { "Rosewood Ring", "Guitar", 1, 17 },
        { "Studio Grand", "Piano", 2, 14 },     { "Felt Upright", "Piano", 2, 15 },
        { "Tack Attack", "Piano", 2, 13 },      { "Haunted Hall", "Piano", 2, 16 },
        { "PWM Drift", "Motion", 0, 18 },       { "Wobble Bed", "Motion", 0, 19 },
        { "Vox Talkbox", "Motion", 0, 15 },     { "FM Bellhouse", "Motion", 0, 19 },
        { "Anthem Saw Wall", "Big", 0, 26 },    { "Fold Rage", "Big", 0, 19 },
    };

    const auto presets = RavikProcessor::makeFactoryPresets();
    // Stops the test on a size mismatch, since the loop below uses the same index for both lists.
    ASSERT_EQ (presets.size(), std::size (rows));

    size_t totalValues = 0;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& p = presets[i];
        SCOPED_TRACE (rows[i].name);
        EXPECT_EQ (p.name, rows[i].name);
        EXPECT_EQ (p.tag, rows[i].tag);
        EXPECT_TRUE (p.factory);
        EXPECT_EQ ((int) p.values.size(), rows[i].values);
        // Has to stop the test, because front() on an empty list is undefined.
        ASSERT_FALSE (p.values.empty());
        EXPECT_EQ (p.values.front().id, "engine");
        EXPECT_EQ (p.values.front().value, (float) rows[i].engine);
        totalValues += p.values.size();
    }
    // The sum of the values column above; adding or removing a preset entry means changing both
    // its row and this total.
    EXPECT_EQ (totalValues, 513u);
}

TEST (RavikFactoryPresets, CategoriesHoldTheirShareOfPresets)
{
    std::map<juce::String, int> perTag;
    // Keeps the tags in order of first appearance, which the map loses because it sorts its keys.
    juce::StringArray order;
    for (const auto& p : RavikProcessor::makeFactoryPresets())
    {
        ++perTag[p.tag];
        order.addIfNotAlreadyThere (p.tag);
    }

    EXPECT_EQ (order, juce::StringArray ({ "Subtle", "Bass", "Lead", "Pad", "Pluck", "Guitar", "Piano", "Motion", "Big" }));

    // The shares add up to the 28 presets: four tags with 3, two with 2 and three with 4.
    const std::map<juce::String, int> expected { { "Subtle", 3 }, { "Bass", 3 }, { "Lead", 3 }, { "Pad", 3 },
                                                 { "Pluck", 2 }, { "Guitar", 4 }, { "Piano", 4 }, { "Motion", 4 },
                                                 { "Big", 2 } };
    EXPECT_EQ (perTag, expected);
}

TEST (RavikFactoryPresets, EveryValueNamesAPresetParameterWithinItsRange)
{
    // Used only to look parameters up; no value is set here, so one host serves all presets.
    ParameterTreeHost host;

    for (const auto& preset : RavikProcessor::makeFactoryPresets())
    {
        // Starts empty for each preset: an id may recur across presets but not within one.
        std::set<juce::String> seen;
        for (const auto& v : preset.values)
        {
            SCOPED_TRACE ((preset.name + " " + v.id).toStdString());
            auto* p = host.tree.getParameter (v.id);
            ASSERT_NE (p, nullptr) << "no such parameter";
            EXPECT_TRUE (isPresetParameter (v.id));
            // The second member of insert's result is false when the id was already there, which
            // is how a duplicate shows.
            EXPECT_TRUE (seen.insert (v.id).second) << "named twice";

            const auto& range = p->getNormalisableRange();
            EXPECT_GE (v.value, range.start);
            EXPECT_LE (v.value, range.end);
            // Snapping moves a value to the nearest step the range allows, so a legal value comes
            // back unchanged. With whole-number steps, 2.5 would come back as 2 or 3 and fail.
            EXPECT_NEAR (range.snapToLegalValue (v.value), v.value, 1.0e-4f) << "between steps";
        }

        // Entries a preset must spell out even where its value equals the default.
        for (const char* always : { "engine", "cutoff", "env1A", "env1D", "env1S", "env1R" })
            EXPECT_EQ (seen.count (always), 1u) << preset.name << " lacks " << always;
    }
}

TEST (RavikFactoryPresets, ValuesAreWholeNumbersButOneAndNegativeOnlyWhereExpected)
{
    // The only ids allowed below zero, such as -2 for "aOct" in "808 Cousin" or -40 for
    // "noiseColor" in "Tape Ghost".
    const std::set<juce::String> mayBeNegative { "aOct", "bOct", "noiseColor" };
    int fractional = 0;

    for (const auto& preset : RavikProcessor::makeFactoryPresets())
    {
        for (const auto& v : preset.values)
        {
            if (v.value != std::round (v.value))
            {
                // Counted as well as checked: the checks below would pass if the fractional value
                // vanished, and the count would then be 0 instead of 1.
                ++fractional;
                EXPECT_EQ (preset.name, "PWM Drift");
                EXPECT_EQ (v.id, "lfo1Rate");
                EXPECT_EQ (v.value, 0.35f);
            }
            if (v.value < 0.0f)
            {
                EXPECT_EQ (mayBeNegative.count (v.id), 1u) << preset.name << " " << v.id;
            }
            if (v.id == "engine")
            {
                // Engine values run from 0 to 2 in the preset table above, so a preset never
                // starts on the SAMPLE engine.
                EXPECT_NE (v.value, 3.0f) << preset.name << " selects SAMPLE";
            }
            if (v.id == "aTable" || v.id == "bTable")
            {
                EXPECT_NE (v.value, 5.0f) << preset.name << " selects CAPTURED";
            }
        }
    }
    EXPECT_EQ (fractional, 1);
}

TEST (RavikFactoryPresets, LeaveTheSameParametersToTheirDefaults)
{
    // The preset parameters that no factory preset names.
    std::set<juce::String> expectedUnnamed { "macro1", "macro2", "aOn", "aSemi", "aFine", "aPan", "bWarp", "bWarpAmt",
                                             "bPan", "bUni", "bDetune", "bWidth", "subShape", "fltKey", "lfo1Shape",
                                             "dstMix", "choRate", "choDepth", "phsOn", "phsRate", "phsDepth", "phsMix",
                                             "eqLow", "eqHigh" };
    // The numbered families are built in loops: envelopes 3 and 4 give 2 x 4 = 8 ids, LFOs 2 to 4
    // give 3 x 3 = 9, and mod slots 2 to 12 give 11 x 3 = 33.
    for (int n = 3; n <= 4; ++n)
        for (const char* s : { "A", "D", "S", "R" })
            expectedUnnamed.insert ("env" + juce::String (n) + s);
    for (int n = 2; n <= 4; ++n)
        for (const char* s : { "Rate", "Sync", "Shape" })
            expectedUnnamed.insert ("lfo" + juce::String (n) + s);
    for (int n = 2; n <= 12; ++n)
        for (const char* s : { "Src", "Dst", "Amt" })
            expectedUnnamed.insert ("mod" + juce::String (n) + s);
    // Guards the hand-written list itself: 24 single ids plus 8, 9 and 33 make 74. A repeated id
    // would collapse in the set and show here.
    ASSERT_EQ (expectedUnnamed.size(), 74u);

    // The union over all presets, so one preset naming an id is enough to take it off the unnamed
    // list.
    std::set<juce::String> named;
    for (const auto& preset : RavikProcessor::makeFactoryPresets())
        for (const auto& v : preset.values)
            named.insert (v.id);

    ParameterTreeHost host;
    std::set<juce::String> unnamed;
    for (auto* base : host.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (base)->paramID;
        // Parameters outside the preset set are skipped; no preset is expected to name them, and
        // they would swell the result.
        if (isPresetParameter (id) && named.count (id) == 0)
            unnamed.insert (id);
    }

    EXPECT_EQ (unnamed, expectedUnnamed);
}

TEST (RavikFactoryPresets, EachAppliesToARealTreeAsAWholeSound)
{
    // Settings that belong to the session and not to a sound, so loading a preset must leave them
    // alone.
    const char* const keptSwitches[] = { "outGain", "bypass", "match", "hq", "simple" };

    for (const auto& preset : RavikProcessor::makeFactoryPresets())
    {
        SCOPED_TRACE (preset.name);
        // A fresh tree for each preset, so one preset's leftovers can't hide or cause a failure in
        // the next.
        ParameterTreeHost host;

        // Move every parameter away from its default first, so a value left behind shows.
        for (auto* base : host.getParameters())
        {
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (base);
            // Works in the normalised 0..1 range and goes to the far end: a default of 0.2 becomes
            // 1, a default of 0.5 becomes 0. That is at least half the range away, before any
            // snapping.
            p->setValueNotifyingHost (p->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
        }
        // Taken after the move and before applyPreset; otherwise the comparison at the end would
        // be against values this test itself had changed.
        std::map<juce::String, float> before;
        for (const char* id : keptSwitches)
            before[id] = host.raw (id);

        applyPreset (host.tree, preset);

        std::map<juce::String, float> named;
        for (const auto& v : preset.values)
            named[v.id] = v.value;

        for (auto* base : host.getParameters())
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter*> (base)->paramID;
            if (! isPresetParameter (id))
                continue;

            const auto it = named.find (id);
            // A named parameter takes the preset's value and any other its default, so nothing of
            // the earlier sound may survive.
            const auto expected = it != named.end() ? it->second : host.defaultOf (id);
            // The tolerance allows for rounding on the way through the normalised range and back.
            EXPECT_NEAR (host.raw (id), expected, 1.0e-3f) << id;
        }

        for (const char* id : keptSwitches)
            EXPECT_EQ (host.raw (id), before[id]) << id;
    }
}

TEST (RavikFactoryPresets, SolarLeadIsTheDefaultSoundInFull)
{
    const auto presets = RavikProcessor::makeFactoryPresets();
    const auto solar = std::find_if (presets.begin(), presets.end(),
                                     [] (const auto& p) { return p.name.equalsIgnoreCase ("solar lead"); });
    ASSERT_NE (solar, presets.end());
    // Zero-based, so this is the seventh preset.
    EXPECT_EQ (solar - presets.begin(), 6);

    struct Entry { const char* id; float value; };
    const Entry expected[] = {
        { "engine", 0 }, { "aTable", 0 }, { "aPos", 48 }, { "aUni", 5 }, { "aDetune", 24 }, { "aWidth", 60 },
        { "aLevel", 76 }, { "bOn", 0 }, { "cutoff", 6800 }, { "res", 14 }, { "poly", 2 }, { "glide", 45 },
        { "dlyOn", 1 }, { "dlySync", 3 }, { "dlyFb", 30 }, { "dlyMix", 22 },
        { "env1A", 2 }, { "env1D", 280 }, { "env1S", 78 }, { "env1R", 160 },
    };
    ASSERT_EQ (solar->values.size(), std::size (expected));
    // Compares by index, so the order of the entries matters as well as their values.
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        EXPECT_EQ (solar->values[i].id, expected[i].id) << i;
        EXPECT_EQ (solar->values[i].value, expected[i].value) << expected[i].id;
    }

    // Over an edited sound, what Solar Lead leaves out goes back to its default; the switches stay.
    ParameterTreeHost host;
    // The first three ids are not in Solar Lead and must fall back to 0, 5 and 0. The last two are
    // switches and must keep 3 and 0.
    host.set ("mod2Amt", 40.0f);
    host.set ("env3A", 900.0f);
    host.set ("eqLow", -6.0f);
    host.set ("outGain", 3.0f);
    host.set ("hq", 0.0f);

    applyPreset (host.tree, *solar);

    EXPECT_EQ (host.raw ("mod2Amt"), 0.0f);
    EXPECT_NEAR (host.raw ("env3A"), 5.0f, 1.0e-4f);
    EXPECT_EQ (host.raw ("eqLow"), 0.0f);
    EXPECT_NEAR (host.raw ("outGain"), 3.0f, 1.0e-4f);
    EXPECT_EQ (host.raw ("hq"), 0.0f);
    EXPECT_EQ (host.raw ("poly"), 2.0f);
    // A wider tolerance than the others, since float rounding grows with the size of the value.
    EXPECT_NEAR (host.raw ("cutoff"), 6800.0f, 0.05f);
}

TEST (RavikFactoryPresets, DistinctiveValuesOfOtherPresets)
{
    struct Case { const char* preset; const char* id; float value; };
    const Case cases[] = {
        { "Growl Reese", "bFine", 18 },     { "Growl Reese", "fltMode", 1 },   { "808 Cousin", "aOct", -2 },
        { "Tape Ghost", "noiseColor", -40 }, { "Bell Cycle", "bSemi", 7 },     { "Muted Chug", "pkMute", 70 },
        { "Rosewood Ring", "pkWood", 3 },   { "Felt Upright", "hmUna", 1 },    { "Haunted Hall", "hmPedal", 1 },
        { "PWM Drift", "mod1Src", 5 },      { "PWM Drift", "mod1Dst", 6 },     { "PWM Drift", "lfo1Rate", 0.35f },
        { "Wobble Bed", "lfo1Sync", 4 },    { "Vox Talkbox", "mod1Src", 1 },   { "FM Bellhouse", "bLevel", 0 },
        { "FM Bellhouse", "dlySync", 4 },   { "Digital Kalimba", "dlySync", 6 }, { "Anthem Saw Wall", "dstChar", 2 },
        { "Anthem Saw Wall", "aUni", 8 },   { "Fold Rage", "dstChar", 3 },     { "Fold Rage", "aWarp", 2 },
    };

    // Kept in a local so that the iterators found below point into a list that stays alive, and so
    // that begin and end come from the same one.
    const auto presets = RavikProcessor::makeFactoryPresets();

    for (const auto& c : cases)
    {
        const auto preset = std::find_if (presets.begin(), presets.end(), [&] (const auto& p) { return p.name == c.preset; });
        ASSERT_NE (preset, presets.end()) << c.preset;
        // Searches by id, so these cases hold wherever the entry stands in its preset.
        const auto entry = std::find_if (preset->values.begin(), preset->values.end(),
                                         [&] (const auto& v) { return v.id == c.id; });
        ASSERT_NE (entry, preset->values.end()) << c.preset << " " << c.id;
        // An exact comparison works because the value is read straight from the list and has not
        // passed through a parameter's range.
        EXPECT_EQ (entry->value, c.value) << c.preset << " " << c.id;
    }
}

TEST (RavikFactoryPresets, EveryCallReturnsAnEqualList)
{
    const auto a = RavikProcessor::makeFactoryPresets();
    const auto b = RavikProcessor::makeFactoryPresets();
    // Equal sizes come first here and again for each preset's values, because the loops index both
    // lists with a's size.
    ASSERT_EQ (a.size(), b.size());

    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ (a[i].name, b[i].name);
        EXPECT_EQ (a[i].tag, b[i].tag);
        EXPECT_EQ (a[i].factory, b[i].factory);
        ASSERT_EQ (a[i].values.size(), b[i].values.size()) << a[i].name;
        for (size_t k = 0; k < a[i].values.size(); ++k)
        {
            EXPECT_EQ (a[i].values[k].id, b[i].values[k].id);
            EXPECT_EQ (a[i].values[k].value, b[i].values[k].value);
        }
    }
}

} // namespace
