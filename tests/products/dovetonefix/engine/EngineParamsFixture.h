#pragma once

#include "RepairEngineParams.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace dovetone::test
{

/** Raw parameter values for driving the engine without a processor: every slot bound, each at
    the product's layout default unless a test sets it. */
struct EngineParamsFixture
{
    using Index = RepairEngineParams::Index;

    EngineParamsFixture()
    {
        const float defaults[RepairEngineParams::count] { 0, 0, 50, 25, 0, 0, 0, 0, 30, 30, 35, 35, 40, 15, 0, 0, 0, 0, 1, 0 };
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            values[i].store (defaults[i]);
            params.values[i] = &values[i];
        }
    }

    void set (Index index, float value) { values[static_cast<std::size_t> (index)].store (value); }

    /** Every shaping stage off, so only gains and the fixed delays remain. */
    void neutral()
    {
        for (auto index : { Index::fix, Index::room, Index::boxy, Index::harsh, Index::body, Index::air,
                            Index::width, Index::level, Index::target })
            set (index, 0.0f);
    }

    std::array<std::atomic<float>, RepairEngineParams::count> values;
    RepairEngineParams params;
};

} // namespace dovetone::test
