/*
 * Checks how a block of parameter pointers is bound to ids and reached by index or by name.
 * FakeTree plays the parameter store: bind asks it for an atomic per id, and the tests compare the
 * pointers held by the block with those in the tree. The tree must outlive the block's reads,
 * since the block points into it.
 */
#include "EngineParams.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace
{

using ravik::EngineParams;

/** Raw values kept by the test, one atomic per id the block asks for. */
struct FakeTree
{
    std::map<juce::String, std::unique_ptr<std::atomic<float>>> values;
    juce::String missingId;

    std::atomic<float>* lookup (const juce::String& id)
    {
        if (id == missingId)
            return nullptr;

        // Looking up an id creates an empty slot, so the map records exactly the ids that were
        // asked for. That lets a test count them.
        auto& slot = values[id];
        if (slot == nullptr)
            slot = std::make_unique<std::atomic<float>> (0.0f);
        return slot.get();
    }

    EngineParams bound()
    {
        EngineParams p;
        p.bind ([this] (const juce::String& id) { return lookup (id); });
        return p;
    }
};

TEST (EngineParams, StartsWithEveryFieldNull)
{
    const EngineParams p;
    for (int i = 0; i < EngineParams::numFields; ++i)
        EXPECT_EQ (p.field (i), nullptr) << i;
}

TEST (EngineParams, FieldsStandAtTheirPlacesWithTheirIds)
{
    struct Case { int index; const char* id; };
    // The places follow from the group sizes: 13 ids per oscillator, 4 per envelope, 3 per LFO and
    // 3 per mod slot. The last mod amount is thus 74 + 11 * 3 + 2 = 109.
    const Case cases[] = {
        { 0, "outGain" },    { 3, "hq" },          { 4, "engine" },     { 8, "macro2" },
        { 9, "aOn" },        { 21, "aWidth" },     { 22, "bOn" },       { 34, "bWidth" },
        { 35, "subLevel" },  { 41, "cutoff" },     { 45, "fltKey" },
        { 46, "env1A" },     { 49, "env1R" },      { 61, "env4R" },
        { 62, "lfo1Rate" },  { 64, "lfo1Shape" },  { 73, "lfo4Shape" },
        { 74, "mod1Src" },   { 76, "mod1Amt" },    { 109, "mod12Amt" },
        { 110, "pkPos" },    { 124, "dstOn" },     { 148, "widOn" },    { 149, "widAmt" },
    };

    auto tree = FakeTree();
    const auto p = tree.bound();

    for (const auto& c : cases)
    {
        EXPECT_EQ (EngineParams::fieldId (c.index), c.id) << c.index;
        EXPECT_EQ (p.field (c.index), tree.values.at (c.id).get()) << c.id;
    }

    EXPECT_EQ (EngineParams::fieldId (-1), "");
    EXPECT_EQ (EngineParams::fieldId (EngineParams::numFields), "");
    EXPECT_EQ (p.field (EngineParams::numFields), nullptr);
}

TEST (EngineParams, BindsOneDistinctIdPerFieldAndNeverSimple)
{
    auto tree = FakeTree();
    const auto p = tree.bound();

    // Two fields sharing an id would share a map slot and leave the map smaller than numFields.
    EXPECT_EQ ((int) tree.values.size(), EngineParams::numFields);
    EXPECT_EQ (tree.values.count ("simple"), 0u);

    for (int i = 0; i < EngineParams::numFields; ++i)
        EXPECT_NE (p.field (i), nullptr) << EngineParams::fieldId (i);
}

TEST (EngineParams, NamedFieldsReachTheNestedRecords)
{
    auto tree = FakeTree();
    const auto p = tree.bound();

    // Array indices count from 0 but ids from 1, so env[2] goes with env3S and mod[9] with
    // mod10Dst.
    EXPECT_EQ (p.osc[1].level, tree.values.at ("bLevel").get());
    EXPECT_EQ (p.env[2].sustain, tree.values.at ("env3S").get());
    EXPECT_EQ (p.lfo[3].sync, tree.values.at ("lfo4Sync").get());
    EXPECT_EQ (p.mod[9].dest, tree.values.at ("mod10Dst").get());

    tree.values.at ("cutoff")->store (1000.0f);
    EXPECT_EQ (EngineParams::read (p.cutoff), 1000.0f);
}

TEST (EngineParams, AMissingIdLeavesOnlyThatFieldNull)
{
    auto tree = FakeTree();
    // lookup returns null for this id before making a slot, as a store that lacks the parameter
    // would.
    tree.missingId = "env3D";
    const auto p = tree.bound();

    for (int i = 0; i < EngineParams::numFields; ++i)
    {
        const bool missing = EngineParams::fieldId (i) == "env3D";
        EXPECT_EQ (p.field (i) == nullptr, missing) << EngineParams::fieldId (i);
    }
    EXPECT_EQ (p.env[2].decay, nullptr);
}

} // namespace
