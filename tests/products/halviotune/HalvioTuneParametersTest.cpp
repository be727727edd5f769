/*
 * Pins what hosts, saved sessions and users see of the parameters and factory presets. The first
 * tests check IDs, order, names, stepping and the engine's bound pointers; the rest check the
 * preset list, the preset a new processor starts on, and which parameters applying a preset resets
 * or leaves alone. Parameters are written and read in their own units through the test support
 * helpers, not as 0..1 host values.
 */
#include "HalvioTuneFactoryPresets.h"
#include "HalvioTuneTestSupport.h"

#include "ApplyPreset.h"

#include <gtest/gtest.h>

#include <set>

TEST (HalvioTuneParameters, LayoutHoldsThirtyFiveParametersInOrder)
{
    HalvioTuneLiteProcessor processor;
    // The order is part of the check, and the indices further down rely on it: note0 is at 13,
    // note11 at 24 and bypass at 25. A parameter inserted in the middle shifts all that follow it.
    const juce::StringArray expected { "flavor", "formant", "robot", "double", "width", "smooth", "mix", "feel",
                                       "correct", "rspeed", "humanize", "key", "scale", "note0", "note1", "note2",
                                       "note3", "note4", "note5", "note6", "note7", "note8", "note9", "note10",
                                       "note11", "bypass", "match", "monitor", "simple", "hq", "noir", "live",
                                       "midi", "graph", "snapOff" };
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), expected.size());
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), expected[i]) << i;
        EXPECT_EQ (ranged->getVersionHint(), 1);
    }

    EXPECT_EQ (parameters[13]->getName (64), "Note Root");
    EXPECT_EQ (parameters[24]->getName (64), "Note 7");
    EXPECT_EQ (parameters[25]->getName (64), "Bypass (A/B)");
    EXPECT_EQ (processor.getBypassParameter(), parameters[25]);

    const auto& bound = processor.getEngineParams();
    // Walks the bound pointers as one run that begins at flavor, so flavor has to stay first, the
    // pointers adjacent, and numPointers in step with them.
    const auto* pointers = &bound.flavor;
    for (int i = 0; i < htune::TuneEngineParams::numPointers; ++i)
        EXPECT_NE (pointers[i], nullptr) << i;
    // Being non-null does not show that a pointer belongs to the right parameter, so one single
    // member and the last note are compared with the tree's own value.
    EXPECT_EQ (bound.snapOff, processor.getValueTreeState().getRawParameterValue ("snapOff"));
    EXPECT_EQ (bound.notes[11], processor.getValueTreeState().getRawParameterValue ("note11"));
}

TEST (HalvioTuneParameters, SnapOffsetStepsAndChoicesHoldTheirIndex)
{
    HalvioTuneLiteProcessor processor;
    // Values snap to the nearest multiple of ten: 7 lies closer to 10 than to 0, and -14 closer to
    // -10 than to -20.
    setParameter (processor, "snapOff", 7.0f);
    EXPECT_EQ (parameterValue (processor, "snapOff"), 10.0f);
    setParameter (processor, "snapOff", -14.0f);
    EXPECT_EQ (parameterValue (processor, "snapOff"), -10.0f);

    // Choices are set by zero-based index, and the value read back is that same index, not a
    // fraction of the range: monitor stays 2.
    setParameter (processor, "key", 11.0f);
    setParameter (processor, "scale", 3.0f);
    setParameter (processor, "monitor", 2.0f);
    auto& tree = processor.getValueTreeState();
    EXPECT_EQ (tree.getParameter ("key")->getCurrentValueAsText(), "B");
    EXPECT_EQ (tree.getParameter ("scale")->getCurrentValueAsText(), "Custom");
    EXPECT_EQ (tree.getParameter ("monitor")->getCurrentValueAsText(), "LAPTOP");
    EXPECT_EQ (parameterValue (processor, "monitor"), 2.0f);
}

TEST (HalvioTunePresets, TwentyEightUniquePresetsWithTheSameIds)
{
    const auto presets = htune::makeFactoryPresets();
    ASSERT_EQ (presets.size(), 28u);
    EXPECT_EQ (presets[11].name, "Rage Tune");

    std::set<juce::String> names, tags;
    juce::StringArray tagOrder;
    // The IDs each preset must list, in this order. "key" is left out because a single preset
    // carries it and is checked separately.
    const juce::StringArray ids { "correct", "rspeed", "humanize", "scale", "flavor", "formant", "robot", "double",
                                  "width", "smooth", "mix", "feel" };
    for (const auto& preset : presets)
    {
        // insert reports false in second when the name is already in the set, which catches
        // duplicates.
        EXPECT_TRUE (names.insert (preset.name).second) << preset.name;
        EXPECT_TRUE (preset.factory);
        // Keeps each tag at its first appearance, so the final comparison checks the order of the
        // groups as well as their names.
        tagOrder.addIfNotAlreadyThere (preset.tag);

        juce::StringArray listed;
        for (const auto& v : preset.values)
            listed.add (v.id);
        // Removing "key" from a copy lets one ID list serve every preset, while the full list
        // still shows whether the key was there.
        auto withoutKey = listed;
        withoutKey.removeString ("key");
        EXPECT_EQ (withoutKey, ids) << preset.name;
        EXPECT_EQ (listed.contains ("key"), preset.name == "HalvioTune Classic") << preset.name;
    }
    EXPECT_EQ (tagOrder, juce::StringArray ({ "Subtle", "Tuned", "Clean", "Rage", "Glass", "Robot", "Lo-Fi", "Double", "General" }));
}

TEST (HalvioTunePresets, NewProcessorStartsOnRageTune)
{
    HalvioTuneLiteProcessor processor;
    EXPECT_EQ (processor.getValueTreeState().state.getProperty (presetName).toString(), "Rage Tune");
    EXPECT_FLOAT_EQ (parameterValue (processor, "correct"), 90.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, "rspeed"), 100.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, "scale"), 2.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, "flavor"), 70.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, "robot"), 20.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, "feel"), 10.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, "hq"), 1.0f) << "untouched switches keep their defaults";
}

TEST (HalvioTunePresets, ApplyingResetsTheKeyUnlessThePresetNamesIt)
{
    HalvioTuneLiteProcessor processor;
    const auto presets = htune::makeFactoryPresets();
    // Returns a copy of the preset. The name has to match one exactly, because the search result
    // is dereferenced directly.
    auto find = [&] (const char* name) {
        return *std::find_if (presets.begin(), presets.end(), [&] (const Preset& p) { return p.name == name; });
    };

    // All three start away from the values a reset would give, so the checks below can tell a
    // reset from a parameter that was not touched.
    setParameter (processor, "key", 2.0f);
    setParameter (processor, "note3", 0.0f);
    setParameter (processor, "live", 1.0f);
    applyPreset (processor.getValueTreeState(), find ("Invisible Touch"));
    EXPECT_EQ (parameterValue (processor, "key"), 0.0f);
    EXPECT_EQ (parameterValue (processor, "scale"), 0.0f);
    // Presets list no note switches, so this 1 comes from the reset that goes with applying one,
    // not from a preset value.
    EXPECT_EQ (parameterValue (processor, "note3"), 1.0f);
    EXPECT_EQ (parameterValue (processor, "live"), 1.0f) << "performance switches stay";

    // Moved off 0 first, so that the 0 expected below has to be written by the preset, the only
    // one that lists a key.
    setParameter (processor, "key", 5.0f);
    applyPreset (processor.getValueTreeState(), find ("HalvioTune Classic"));
    EXPECT_EQ (parameterValue (processor, "key"), 0.0f);
    EXPECT_EQ (parameterValue (processor, "scale"), 2.0f);
}
