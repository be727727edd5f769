/*
 * Checks the windowed short-time transform and its inverse, the linear resampler, the stem level
 * and the table of overtone intervals. Expected values come from closed formulas, hand-worked
 * arrays, a direct transform, or a round trip that must return the input. The transform tests draw
 * seeded noise from one generator, so a failure repeats with the same samples. The single-signal
 * transform is checked first and then serves as the reference for the paired one, so settle its
 * failures before reading the paired result.
 */
#include "HarmonicIntervals.h"
#include "ResampleLinear.h"
#include "StemLevel.h"
#include "Stft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

using ravik::capture::resampleLinear;
using ravik::capture::stemRms;
using ravik::capture::Stft;

std::vector<float> noise (int n, int seed)
{
    // nextFloat lies in 0 to 1, so the result spans -1 to 1, near full scale. A fixed seed keeps
    // the tight error limits repeatable.
    juce::Random random (seed);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = random.nextFloat() * 2.0f - 1.0f;
    return x;
}

TEST (RavikStft, WindowIsThePeriodicHannInFloat)
{
    const Stft stft (12, 1024);
    const auto w = stft.window();
    ASSERT_EQ (w.size(), 4096u);
    EXPECT_EQ (w[0], 0.0f);
    EXPECT_EQ (w[2048], 1.0f);
    // Periodic, not symmetric: the sample after the last would be the first again.
    EXPECT_EQ (w[1024], w[3072]);
    // A symmetric window would end on zero; the periodic one has its next zero at index 4096, one
    // past the end.
    EXPECT_GT (w[4095], 0.0f);
    for (int i : { 1, 100, 1000, 3000 })
        EXPECT_EQ (w[(size_t) i], 0.5f - 0.5f * std::cos (6.2831855f * (float) i / 4096.0f));
}

TEST (RavikStft, ShortSignalGivesOneZeroPaddedFrame)
{
    const Stft stft (12, 2048);
    const auto x = noise (100, 1);
    const auto spectrum = stft.forward (x.data(), 100);

    // 100 samples are less than one frame, yet one comes back, with 4096 / 2 + 1 = 2049 bins from
    // DC to Nyquist.
    ASSERT_EQ (spectrum.size(), 1u);
    ASSERT_EQ (spectrum[0].size(), 2049u);

    // An independent direct transform of the windowed, zero-padded input at a few bins.
    const auto w = stft.window();
    for (int bin : { 0, 1, 17, 2048 })
    {
        std::complex<double> sum;
        for (int i = 0; i < 100; ++i)
            sum += (double) (x[(size_t) i] * w[(size_t) i])
                   * std::exp (std::complex<double> (0.0, -2.0 * juce::MathConstants<double>::pi * bin * i / 4096.0));
        EXPECT_NEAR (spectrum[0][(size_t) bin].real(), sum.real(), 1e-4) << bin;
        EXPECT_NEAR (spectrum[0][(size_t) bin].imag(), sum.imag(), 1e-4) << bin;
    }

    // The count is 1 + (n - 4096) / 2048 rounded down, and at least 1: 6143 is one sample short of
    // a second frame.
    EXPECT_EQ (stft.numFrames (0), 1);
    EXPECT_EQ (stft.numFrames (4096), 1);
    EXPECT_EQ (stft.numFrames (6143), 1);
    EXPECT_EQ (stft.numFrames (6144), 2);
}

TEST (RavikStft, InverseOfForwardReturnsTheInput)
{
    for (int order : { 10, 12 })
    {
        SCOPED_TRACE (order);
        const Stft stft (order, (1 << order) / 4);
        const int size = stft.size();
        // The extra 333 samples leave a tail no frame reaches. For order 10, n is 6477, 22 frames
        // end at 6400 and 77 samples remain.
        const int n = size * 6 + 333;
        const auto x = noise (n, order);

        const auto spectrum = stft.forward (x.data(), n);
        // Prefilled with 99 so that a sample inverse leaves unwritten is told apart from one it
        // sets to zero.
        std::vector<float> y ((size_t) n, 99.0f);
        stft.inverse (spectrum, y.data(), n);

        // The window is zero here, so the first sample is lost in forward and cannot be restored.
        EXPECT_EQ (y[0], 0.0f);

        // Interior: where every sample is covered by a full set of overlapping frames.
        const int coveredEnd = (stft.numFrames (n) - 1) * stft.hop() + size;
        double worst = 0.0;
        for (int i = size; i < coveredEnd - size; ++i)
            worst = std::max (worst, (double) std::abs (y[(size_t) i] - x[(size_t) i]));
        EXPECT_LT (worst, 1e-5);

        // Beyond the last frame nothing is resynthesised.
        for (int i = coveredEnd; i < n; ++i)
            ASSERT_EQ (y[(size_t) i], 0.0f) << i;
    }
}

TEST (RavikStft, MaskedSpectraAreNotAmplifiedWhereFewWindowsOverlap)
{
    // Full-scale noise from the first sample to the last, as a song that starts and ends loud.
    for (int hop : { 2048, 1024 })
    {
        SCOPED_TRACE (hop);
        const Stft stft (12, hop);
        // A whole number of hops for both sizes, so the last frame ends on the last sample and the
        // weak window edge meets loud input.
        const int n = 4096 * 5;
        const auto x = noise (n, 3);
        auto spectrum = stft.forward (x.data(), n);

        // A mask that keeps some bins and drops others, as every separator makes.
        juce::Random random (5);
        // After scaling bins separately, a frame no longer fades to zero at its edges, so a tiny
        // divisor there would magnify what is left.
        for (auto& frame : spectrum)
            for (auto& bin : frame)
                bin *= random.nextFloat();

        std::vector<float> y ((size_t) n);
        stft.inverse (spectrum, y.data(), n);

        float peak = 0.0f;
        for (float v : y)
            peak = std::max (peak, std::abs (v));

        // Dividing by the bare window sum lifts the first and last samples by up to ~500 times.
        EXPECT_LT (peak, 2.0f);
    }
}

TEST (RavikStft, PairedTransformsMatchTwoSingleOnes)
{
    const Stft stft (12, 2048);
    const int n = 4096 * 4 + 1000;
    const auto a = noise (n, 11), b = noise (n, 12);

    const auto single = std::make_pair (stft.forward (a.data(), n), stft.forward (b.data(), n));
    const auto paired = stft.forwardPair (a.data(), b.data(), n);
    ASSERT_EQ (paired.first.size(), single.first.size());

    double worst = 0.0;
    for (size_t f = 0; f < single.first.size(); ++f)
        for (size_t k = 0; k < single.first[f].size(); ++k)
            worst = std::max ({ worst, (double) std::abs (paired.first[f][k] - single.first[f][k]),
                                (double) std::abs (paired.second[f][k] - single.second[f][k]) });
    EXPECT_LT (worst, 2e-3); // bins reach a few hundred, so this is float rounding

    // Masked differently per signal, with odd values at DC and Nyquist that only count as real.
    auto maskedA = single.first, maskedB = single.second;
    juce::Random random (13);
    for (auto* spectrum : { &maskedA, &maskedB })
        for (auto& frame : *spectrum)
        {
            for (auto& bin : frame)
                bin *= random.nextFloat();
            // A real signal has no imaginary part at DC or Nyquist. If two spectra share one
            // complex transform, such a part would leak into the other signal, so it must be
            // ignored.
            frame.front() += std::complex<float> (0.0f, 3.0f);
            frame.back() += std::complex<float> (0.0f, -2.0f);
        }

    std::vector<float> oneA ((size_t) n), oneB ((size_t) n), twoA ((size_t) n), twoB ((size_t) n);
    stft.inverse (maskedA, oneA.data(), n);
    stft.inverse (maskedB, oneB.data(), n);
    stft.inversePair ((int) maskedA.size(),
                      [&] (int f, std::complex<float>* x, std::complex<float>* y)
                      {
                          std::copy (maskedA[(size_t) f].begin(), maskedA[(size_t) f].end(), x);
                          std::copy (maskedB[(size_t) f].begin(), maskedB[(size_t) f].end(), y);
                      },
                      twoA.data(), twoB.data(), n);

    worst = 0.0;
    for (int i = 0; i < n; ++i)
        worst = std::max ({ worst, (double) std::abs (oneA[(size_t) i] - twoA[(size_t) i]),
                            (double) std::abs (oneB[(size_t) i] - twoB[(size_t) i]) });
    EXPECT_LT (worst, 1e-5);
}

TEST (RavikResampleLinear, LengthsInterpolationAndDegenerateRates)
{
    const std::vector<float> second (48000, 0.25f);
    EXPECT_EQ (resampleLinear (second.data(), 48000, 48000.0, 44100.0).size(), 44100u);

    const float four[] = { 0.0f, 1.0f, 2.0f, 4.0f };
    // Doubling the rate steps by half samples: output 5 sits at 2.5 and gives (2 + 4) / 2 = 3.
    // Output 7 sits at 3.5, past the last sample, and holds 4.
    const auto up = resampleLinear (four, 4, 44100.0, 88200.0);
    const std::vector<float> expected { 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 4.0f };
    EXPECT_EQ (up, expected);

    const float one[] = { 0.7f };
    EXPECT_EQ (resampleLinear (one, 1, 44100.0, 22050.0), std::vector<float> (1, 0.0f));

    // Rates that cannot be divided by give the single zero value instead of a division by zero.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN has its own case because ordered comparisons with it are false, so a test such as rate
    // <= 0 would let it through.
    const std::pair<double, double> bad[] = { { 0.0, 44100.0 }, { 44100.0, 0.0 }, { -48000.0, 44100.0 },
                                              { 48000.0, -1.0 }, { nan, 44100.0 } };
    for (const auto& [from, to] : bad)
        EXPECT_EQ (resampleLinear (four, 4, from, to), std::vector<float> (1, 0.0f)) << from << " " << to;

    EXPECT_EQ (resampleLinear (four, 0, 44100.0, 48000.0), std::vector<float> (1, 0.0f));
}

TEST (RavikStemRms, SumsChannelLevels)
{
    juce::AudioBuffer<float> empty;
    EXPECT_EQ (stemRms (empty), 0.0f);

    juce::AudioBuffer<float> cleared (2, 1000);
    cleared.clear();
    EXPECT_EQ (stemRms (cleared), 0.0f);

    juce::AudioBuffer<float> constant (2, 1000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (constant.getWritePointer (c), 0.5f, 1000);
    // Channel levels are added, not averaged: 0.5 + 0.5 = 1.
    EXPECT_NEAR (stemRms (constant), 1.0f, 1e-6f);

    // The buffer holds 1000 whole cycles, so each channel has an RMS of 0.7071 and the sum is
    // 1.414.
    juce::AudioBuffer<float> sines (2, 48000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 48000; ++i)
            sines.setSample (c, i, std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f * (float) i / 48000.0f));
    EXPECT_NEAR (stemRms (sines), 1.414f, 1e-3f);
}

// Index 0 stands for harmonic 2, hence k + 2: the list begins 12, 19, 24, 28.
TEST (RavikHarmonicIntervals, AreTheOvertoneSemitones)
{
    // Harmonic h lies 12 log2 (h) semitones up, rounded.
    for (size_t k = 0; k < ravik::capture::harmonicIntervals.size(); ++k)
        EXPECT_EQ (ravik::capture::harmonicIntervals[k], (int) std::lround (12.0 * std::log2 ((double) k + 2.0)));
}

} // namespace
