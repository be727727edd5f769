#include "FastTanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST (FastTanh, StaysWithinATenThousandthOfTanhAndNeverPassesOne)
{
    double worst = 0.0;
    for (int i = -300000; i <= 300000; ++i)
    {
        const float x = (float) i * 5.0e-5f;
        const float t = ndsp::fastTanh (x);
        worst = std::max (worst, std::abs ((double) t - std::tanh ((double) x)));
        ASSERT_LE (std::abs (t), 1.0f) << x;
        ASSERT_EQ (ndsp::fastTanh (-x), -t);
    }

    EXPECT_LT (worst, 1.0e-4);
    EXPECT_EQ (ndsp::fastTanh (0.0f), 0.0f);
    for (float x : { 50.0f, 1.0e30f, std::numeric_limits<float>::infinity() })
    {
        EXPECT_NEAR (ndsp::fastTanh (x), 1.0f, 1.0e-4f);
        EXPECT_NEAR (ndsp::fastTanh (-x), -1.0f, 1.0e-4f);
    }

    // The block form gives the same values, with its gains.
    std::vector<float> block (37);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = (float) i * 0.3f - 5.0f;
    auto expected = block;
    for (auto& v : expected)
        v = ndsp::fastTanh (v * 1.5f) * 0.5f;
    ndsp::fastTanhBlock (block.data(), (int) block.size(), 1.5f, 0.5f);
    EXPECT_EQ (block, expected);
}
