#include "AllocationCounter.h"
#include "Fft.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

// The suite's FFTW transform against the framework's own (an independent implementation, its
// fallback transform in these binaries): the same layouts and scaling, to float rounding, with
// nothing allocated while it transforms.
namespace
{
using Complex = ndsp::Fft::Complex;

std::vector<float> noise (int n, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> v (static_cast<size_t> (n));
    for (auto& x : v)
        x = 2.0f * random.nextFloat() - 1.0f;
    return v;
}

/** Largest difference over the first `count` floats, relative to the reference's largest value. */
float relativeError (const float* actual, const float* expected, int count)
{
    float largest = 1.0e-30f, difference = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        largest = std::max (largest, std::abs (expected[i]));
        difference = std::max (difference, std::abs (actual[i] - expected[i]));
    }
    return difference / largest;
}

constexpr float tolerance = 1.0e-5f;   // -100 dB of the largest value
} // namespace

class FftOrders : public ::testing::TestWithParam<int>
{
};

TEST_P (FftOrders, MatchesTheFrameworksTransformInEveryLayout)
{
    const int order = GetParam(), n = 1 << order;
    ndsp::Fft fft (order);
    juce::dsp::FFT reference (order);
    ASSERT_EQ (fft.getSize(), n);

    // Complex, both directions, out of place and in place.
    const auto re = noise (n, 1), im = noise (n, 2);
    std::vector<Complex> input (static_cast<size_t> (n)), expected (input.size()), actual (input.size());
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = { re[i], im[i] };

    for (const bool inverse : { false, true })
    {
        SCOPED_TRACE (inverse ? "inverse" : "forward");
        reference.perform (input.data(), expected.data(), inverse);
        fft.perform (input.data(), actual.data(), inverse);
        EXPECT_LT (relativeError (reinterpret_cast<float*> (actual.data()), reinterpret_cast<float*> (expected.data()), 2 * n), tolerance);

        auto inPlace = input;
        fft.perform (inPlace.data(), inPlace.data(), inverse);
        EXPECT_LT (relativeError (reinterpret_cast<float*> (inPlace.data()), reinterpret_cast<float*> (expected.data()), 2 * n), tolerance);
    }

    // Real forward: the non-negative bins, and the mirrored ones when asked for.
    std::vector<float> expectedReal (static_cast<size_t> (2 * n)), actualReal (expectedReal.size());
    for (const bool ignoreNegative : { true, false })
    {
        std::copy (re.begin(), re.end(), expectedReal.begin());
        std::copy (re.begin(), re.end(), actualReal.begin());
        reference.performRealOnlyForwardTransform (expectedReal.data(), ignoreNegative);
        fft.performRealOnlyForwardTransform (actualReal.data(), ignoreNegative);
        const int floats = ignoreNegative ? n + 2 : 2 * n;
        EXPECT_LT (relativeError (actualReal.data(), expectedReal.data(), floats), tolerance) << "ignore negative " << ignoreNegative;
    }

    // Real inverse from a full spectrum: back to the input, scaled by 1 / n.
    fft.performRealOnlyInverseTransform (actualReal.data());
    EXPECT_LT (relativeError (actualReal.data(), re.data(), n), tolerance);

    // Magnitudes.
    std::copy (re.begin(), re.end(), expectedReal.begin());
    std::copy (re.begin(), re.end(), actualReal.begin());
    reference.performFrequencyOnlyForwardTransform (expectedReal.data(), true);
    fft.performFrequencyOnlyForwardTransform (actualReal.data(), true);
    EXPECT_LT (relativeError (actualReal.data(), expectedReal.data(), n / 2 + 1), tolerance);
}

TEST_P (FftOrders, TransformsWithoutTouchingTheHeap)
{
    const int order = GetParam(), n = 1 << order;
    const ndsp::Fft fft (order);
    auto data = noise (2 * n, 3);
    std::vector<Complex> a (static_cast<size_t> (n)), b (a.size());

    qrltest::AllocationCounter counter;
    fft.perform (a.data(), b.data(), false);
    fft.perform (b.data(), b.data(), true);
    fft.performRealOnlyForwardTransform (data.data(), true);
    fft.performRealOnlyInverseTransform (data.data());
    fft.performFrequencyOnlyForwardTransform (data.data(), false);
    EXPECT_EQ (counter.count(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Sizes, FftOrders, ::testing::Values (1, 2, 5, 8, 10, 11, 13, 15));
