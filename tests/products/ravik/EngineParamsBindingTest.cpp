/*
 * Binds an EngineParams block to a real parameter tree and checks it from two sides. The first
 * test walks the host's parameter list beside the block's fields, comparing ids and pointers; the
 * second changes values through the tree and reads them back through the block. In both, bindTree
 * has to run before a field is looked at.
 */
#include "EngineParams.h"
#include "ParameterTreeHost.h"

#include <gtest/gtest.h>

namespace
{

using ravik::EngineParams;
using ravik_test::ParameterTreeHost;

TEST (EngineParamsBinding, BindsEveryLayoutParameterButSimpleInLayoutOrder)
{
    ParameterTreeHost host;
    EngineParams block;
    block.bindTree (host.tree);

    const auto& params = host.getParameters();
    // Counts apart from position because "simple" has no field: positions 0 to 3 match fields 0 to
    // 3, then position 5 matches field 4.
    int field = 0;

    for (int position = 0; position < params.size(); ++position)
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (params[position])->paramID;
        if (id == "simple")
        {
            EXPECT_EQ (position, 4);
            continue;
        }

        ASSERT_LT (field, EngineParams::numFields);
        EXPECT_EQ (EngineParams::fieldId (field), id) << "field " << field;
        EXPECT_NE (block.field (field), nullptr) << id;
        EXPECT_EQ (block.field (field), host.tree.getRawParameterValue (id)) << id;
        ++field;
    }

    // Catches a tree that ends early, which the loop alone would accept.
    EXPECT_EQ (field, EngineParams::numFields);
}

TEST (EngineParamsBinding, FieldsFollowChangesMadeThroughTheTree)
{
    ParameterTreeHost host;
    EngineParams block;
    block.bindTree (host.tree);

    struct Case { const char* id; float set; EngineParams::Field field; float read; };
    // Ids count from one and arrays from zero, so "env4R" is env[3] and "mod12Amt" is mod[11].
    const Case cases[] = {
        { "cutoff", 1000.0f, block.cutoff, 1000.0f },
        { "fltMode", 4.0f, block.fltMode, 4.0f },      // "NOTCH" reads its index
        { "aUni", 6.0f, block.osc[0].uni, 6.0f },
        { "bOn", 1.0f, block.osc[1].on, 1.0f },
        { "hq", 0.0f, block.hq, 0.0f },
        { "env4R", 321.0f, block.env[3].release, 321.0f },
        { "lfo2Sync", 9.0f, block.lfo[1].sync, 9.0f },
        { "mod12Amt", -55.5f, block.mod[11].amount, -55.5f },
        { "widAmt", 77.0f, block.widAmt, 77.0f },
    };

    for (const auto& c : cases)
    {
        host.set (c.id, c.set);
        EXPECT_NEAR (EngineParams::read (c.field), c.read, 1.0e-3f) << c.id;
    }
}

} // namespace
