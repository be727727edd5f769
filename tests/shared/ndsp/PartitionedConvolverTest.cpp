#include "PartitionedConvolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using ndsp::PartitionedConvolver;

std::vector<float> randomSignal (int length, juce::int64 seed, float decay = 0.0f)
{
    juce::Random random (seed);
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (2.0f * random.nextFloat() - 1.0f) * std::exp (-decay * (float) i);
    return x;
}

// The reference: direct convolution in double precision.
std::vector<double> convolve (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += (double) x[n - k] * (double) h[k];
    return y;
}

// Feeds x (the same on both channels) through in calls of `callSize`, choosing `choices[i]` at the
// call that starts at or after sample `at[i]`.
std::vector<float> run (PartitionedConvolver& convolver, const std::vector<float>& x, int callSize)
{
    juce::AudioBuffer<float> block (2, callSize);
    std::vector<float> out (x.size());
    for (size_t start = 0; start < x.size(); start += (size_t) callSize)
    {
        const int n = (int) std::min ((size_t) callSize, x.size() - start);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                view.setSample (ch, i, x[start + (size_t) i] * (ch == 0 ? 1.0f : -0.5f));
        convolver.process (view);
        for (int i = 0; i < n; ++i)
        {
            out[start + (size_t) i] = view.getSample (0, i);
            EXPECT_FLOAT_EQ (view.getSample (1, i), -0.5f * view.getSample (0, i));
        }
    }
    return out;
}

} // namespace

// Zero latency and exactly the direct convolution, whatever the call size, including calls that
// cross partitions, single samples and calls far longer than a partition.
TEST (PartitionedConvolver, EqualsDirectConvolutionAtAnyCallSize)
{
    const auto h = randomSignal (1000, 5, 0.004f);
    const auto x = randomSignal (6000, 9);
    const auto reference = convolve (x, h);

    for (const int callSize : { 1, 17, 64, 128, 333, 2048 })
    {
        SCOPED_TRACE (callSize);
        PartitionedConvolver convolver;
        convolver.prepare (1024, 2, 2, 100);
        convolver.setResponse (1, h.data(), (int) h.size());
        convolver.selectAtOnce (1);
        EXPECT_TRUE (convolver.isSettled());
        const auto y = run (convolver, x, callSize);
        double worst = 0.0;
        for (size_t n = 0; n < x.size(); ++n)
            worst = std::max (worst, std::abs ((double) y[n] - reference[n]));
        EXPECT_LT (worst, 2.0e-5);
    }
}

// Settled on dry, the audio is untouched; a change fades over exactly the fade length, and from
// then on the output is the new response's convolution of the whole signal, as if it had run all
// along; the same choices on the same audio give the same samples, whatever the call size.
TEST (PartitionedConvolver, ChoicesFadeAndThenFollowTheNewResponse)
{
    const auto a = randomSignal (700, 11, 0.006f);
    const auto b = randomSignal (1024, 12, 0.003f);
    const auto x = randomSignal (8000, 13);
    const auto withA = convolve (x, a), withB = convolve (x, b);
    constexpr int fade = 500;

    const auto render = [&] (int callSize) {
        PartitionedConvolver convolver;
        convolver.prepare (1024, 2, 2, fade);
        convolver.setResponse (0, a.data(), (int) a.size());
        convolver.setResponse (1, b.data(), (int) b.size());

        std::vector<float> out;
        const auto part = [&] (size_t from, size_t to) {
            std::vector<float> piece (x.begin() + (long) from, x.begin() + (long) to);
            const auto y = run (convolver, piece, callSize);
            out.insert (out.end(), y.begin(), y.end());
        };
        part (0, 1000);                        // dry
        EXPECT_TRUE (convolver.isSettled());
        convolver.select (0);
        part (1000, 3000);                     // dry -> a
        convolver.select (1);
        part (3000, 5000);                     // a -> b
        convolver.select (PartitionedConvolver::dry);
        part (5000, 8000);                     // b -> dry
        return out;
    };

    const auto y = render (64);
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ (y[(size_t) n], x[(size_t) n]) << n;

    const auto fromChoice = convolve (std::vector<float> (x.begin() + 1000, x.begin() + 3000), a);
    double worst = 0.0;
    for (int n = 1000 + fade; n < 3000; ++n)
        worst = std::max (worst, std::abs (y[(size_t) n] - fromChoice[(size_t) n - 1000]));
    EXPECT_LT (worst, 2.0e-5) << "from dry the response starts from the moment it was chosen";

    worst = 0.0;
    for (int n = 3000 + fade; n < 5000; ++n)
        worst = std::max (worst, std::abs (y[(size_t) n] - withB[(size_t) n]));
    EXPECT_LT (worst, 2.0e-5) << "between responses the new one carries the whole history";

    // Inside the fade the output lies between the two.
    const int mid = 3000 + fade / 2;
    const double low = std::min (withA[(size_t) mid], withB[(size_t) mid]), high = std::max (withA[(size_t) mid], withB[(size_t) mid]);
    EXPECT_GE (y[(size_t) mid], low - 1.0e-4);
    EXPECT_LE (y[(size_t) mid], high + 1.0e-4);

    for (int n = 5000 + fade; n < 8000; ++n)
        ASSERT_EQ (y[(size_t) n], x[(size_t) n]) << n;

    const auto again = render (333);
    double apart = 0.0;
    for (size_t n = 0; n < y.size(); ++n)
        apart = std::max (apart, (double) std::abs (again[n] - y[n]));
    EXPECT_LT (apart, 2.0e-5);
}
