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

// The saturator's tanh: within 1.5e-7 of the exact value (below -130 dB of full scale, so the
// shaped signal is the library's to float rounding), odd, never past one, and the block form
// equal to the single-value form.
TEST (AccurateTanh, StaysWithinAFewFloatStepsOfTanh)
{
    double worst = 0.0;
    for (int i = -400000; i <= 400000; ++i)
    {
        const float x = (float) i * 5.0e-5f;
        const float t = ndsp::accurateTanh (x);
        worst = std::max (worst, std::abs ((double) t - std::tanh ((double) x)));
        ASSERT_LE (std::abs (t), 1.0f) << x;
        ASSERT_EQ (ndsp::accurateTanh (-x), -t) << x;
    }
    EXPECT_LT (worst, 1.5e-7);

    for (float x : { 1.0e-30f, 1.0e-6f, 0.3f, 0.625f, 0.6250001f, 3.0f, 9.5f })
        EXPECT_NEAR (ndsp::accurateTanh (x), std::tanh ((double) x), 1.5e-7) << x;
    for (float x : { 50.0f, 1.0e30f, std::numeric_limits<float>::infinity() })
    {
        EXPECT_EQ (ndsp::accurateTanh (x), 1.0f);
        EXPECT_EQ (ndsp::accurateTanh (-x), -1.0f);
    }
    EXPECT_EQ (ndsp::accurateTanh (0.0f), 0.0f);

    std::vector<float> block (39);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = -4.0f + 0.21f * (float) i;
    auto expected = block;
    for (auto& x : expected)
        x = ndsp::accurateTanh (x + 0.18f);
    ndsp::accurateTanhBlock (block.data(), (int) block.size(), 0.18f);
    EXPECT_EQ (block, expected);
}
