#include "AirExciter.h"
#include "OversamplerPair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace
{

constexpr double rate = 48000.0;
constexpr double twoPi = 6.283185307179586;
using Signal = std::vector<float>;

Signal sine (int n, double hz, double amplitude, double sampleRate = rate)
{
    Signal x (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t> (i)] = static_cast<float> (amplitude * std::sin (twoPi * hz * i / sampleRate));
    return x;
}

/** Amplitude of the hz component of x[start, start + count) (a single-bin DFT). */
double toneAmplitude (const Signal& x, int start, int count, double hz, double sampleRate = rate)
{
    std::complex<double> sum {};
    for (int i = 0; i < count; ++i)
        sum += static_cast<double> (x[static_cast<size_t> (start + i)]) * std::polar (1.0, -twoPi * hz * i / sampleRate);
    return 2.0 * std::abs (sum) / count;
}

/** process on consecutive blocks of a copy of x in every channel; the first channel back. */
Signal runBlocks (const Signal& x, int channels, int blockSize, const std::function<void (juce::AudioBuffer<float>&)>& process)
{
    const int n = static_cast<int> (x.size());
    juce::AudioBuffer<float> buffer (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        buffer.copyFrom (ch, 0, x.data(), n);
    for (int start = 0; start < n; start += blockSize)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, start, std::min (blockSize, n - start));
        process (view);
    }
    return Signal (buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
}

} // namespace

namespace
{

struct ExciterRig
{
    ndsp::OversamplerPair pair;
    ndsp::AirExciter exciter;

    /** The vocal repair chain's set-up: x4 with HQ, the base rate without (no x2 stage). */
    explicit ExciterRig (bool hq)
    {
        pair.prepare (rate, 512);
        pair.eco.reset();
        pair.ecoRatio = 1;
        pair.useHq = hq;
        exciter.prepare (hq ? 4.0 * rate : rate, 2, 9000.0f);
        exciter.setDrive (6.0f);
        exciter.setAmount (0.5f);
    }

    Signal run (const Signal& x)
    {
        return runBlocks (x, 2, 512, [&] (auto& block) {
            pair.process (block, [&] (juce::AudioBuffer<float>& up, double upRate) { exciter.process (up, upRate); });
        });
    }
};

} // namespace

TEST (AirExciter, AtAmountZeroTheBlockIsUntouched)
{
    ndsp::AirExciter exciter;
    exciter.prepare (rate, 2, 9000.0f);
    exciter.setDrive (6.0f);
    exciter.setAmount (0.0f);
    std::mt19937 rng (1u);
    std::normal_distribution<float> gauss (0.0f, 0.3f);
    Signal input (4096);
    for (auto& v : input)
        v = gauss (rng);
    EXPECT_EQ (runBlocks (input, 2, 512, [&] (auto& block) { exciter.process (block); }), input);
}

TEST (AirExciter, OversamplingKeepsTheAliasedProductDown)
{
    // The third-order product of 10 kHz lands at 30 kHz, which folds to 18 kHz at 48 kHz.
    const int n = static_cast<int> (0.5 * rate);
    const Signal tone = sine (n, 10000.0, 0.5);
    const int from = n / 2, count = n / 2;

    ExciterRig plain (false), oversampled (true);
    const double plainAlias = toneAmplitude (plain.run (tone), from, count, 18000.0);
    const Signal hqOut = oversampled.run (tone);
    const double hqAlias = toneAmplitude (hqOut, from, count, 18000.0);
    const double gainDb = 20.0 * std::log10 (plainAlias / hqAlias);
    std::printf ("[ exciter ] 10 kHz at drive 6, amount 0.5: 18 kHz alias %.1f dB lower with HQ\n", gainDb);
    EXPECT_GE (gainDb, 30.0);

    // With HQ the exciter still works: the tone itself comes out changed.
    const double toneChange = std::abs (toneAmplitude (hqOut, from, count, 10000.0) - 0.5);
    EXPECT_GT (toneChange, 0.01);
}

// With small signals tanh (e) - tanh (e / 2) is e / 2, so at drive 1 and amount 1 the exciter adds
// half the high-pass output: at its corner (resonance 0.5, -6 dB) a quarter of the input.
double addedShareAtCorner (ndsp::AirExciter& exciter, double runRate, double hz)
{
    const int n = static_cast<int> (0.1 * runRate);
    const Signal x = sine (n, hz, 0.001, runRate);
    const Signal y = runBlocks (x, 1, 512, [&] (auto& block) { exciter.process (block, runRate); });
    Signal added (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        added[i] = y[i] - x[i];
    return toneAmplitude (added, n / 2, n / 2, hz, runRate) / 0.001;
}

TEST (AirExciter, RetuningForAnotherRateKeepsTheCorner)
{
    ndsp::AirExciter exciter;
    exciter.prepare (4.0 * rate, 1, 9000.0f);
    exciter.setDrive (1.0f);
    exciter.setAmount (1.0f);
    EXPECT_NEAR (addedShareAtCorner (exciter, 4.0 * rate, 9000.0), 0.25, 0.01);

    // HQ switched off while playing: the same corner at the base rate.
    EXPECT_NEAR (addedShareAtCorner (exciter, rate, 9000.0), 0.25, 0.01);
    EXPECT_EQ (exciter.getRate(), rate);

    // At a base rate of 18 kHz or less the corner would reach Nyquist; it is held at 0.45 x rate.
    EXPECT_NEAR (addedShareAtCorner (exciter, 16000.0, 7200.0), 0.25, 0.01);
    EXPECT_FLOAT_EQ (exciter.getTunedCornerHz(), 7200.0f);
}

// The stereo path steps both channels' filters together; each channel must come out as the same
// floats as a one-channel exciter fed that channel alone, over odd block sizes.
TEST (AirExciterStereo, EachChannelEqualsTheOneChannelPath)
{
    std::mt19937 random (38);
    std::uniform_real_distribution<float> noise (-0.9f, 0.9f);
    constexpr int total = 3000;
    Signal left (total), right (total);
    for (int i = 0; i < total; ++i)
    {
        left[static_cast<size_t> (i)] = noise (random);
        right[static_cast<size_t> (i)] = 0.3f * noise (random);
    }

    ndsp::AirExciter stereo, monoLeft, monoRight;
    stereo.prepare (rate, 2, 9000.0f);
    monoLeft.prepare (rate, 1, 9000.0f);
    monoRight.prepare (rate, 1, 9000.0f);
    for (auto* unit : { &stereo, &monoLeft, &monoRight })
    {
        unit->setDrive (3.0f);
        unit->setAmount (0.6f);
    }

    const int blocks[] = { 1, 63, 64, 65, 200, 511, 7 };
    int position = 0, which = 0;
    while (position < total)
    {
        const int n = std::min (blocks[which++ % 7], total - position);
        juce::AudioBuffer<float> both (2, n), one (1, n), other (1, n);
        for (int i = 0; i < n; ++i)
        {
            both.setSample (0, i, left[static_cast<size_t> (position + i)]);
            both.setSample (1, i, right[static_cast<size_t> (position + i)]);
            one.setSample (0, i, left[static_cast<size_t> (position + i)]);
            other.setSample (0, i, right[static_cast<size_t> (position + i)]);
        }
        stereo.process (both);
        monoLeft.process (one);
        monoRight.process (other);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (both.getSample (0, i), one.getSample (0, i)) << position + i;
            ASSERT_EQ (both.getSample (1, i), other.getSample (0, i)) << position + i;
        }
        position += n;
    }
}
