#include "AirExciter.h"
#include "OversamplerPair.h"
#include "RepairSignals.h"
#include "RoomReducer.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace repair_signals;
using dovetone::RoomReducer;

namespace
{

/** A constant-magnitude signal (alternating signs), so output / input is the reducer's gain. */
Signal steadyLevel (int n, float level)
{
    Signal x (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t> (i)] = i % 2 == 0 ? level : -level;
    return x;
}

Signal concat (std::initializer_list<Signal> parts)
{
    Signal out;
    for (const auto& p : parts)
        out.insert (out.end(), p.begin(), p.end());
    return out;
}

} // namespace

class RoomReducerTail : public ::testing::TestWithParam<float> {};

TEST_P (RoomReducerTail, ClosesAfterTheHoldAndOpensAtOnce)
{
    const float r = GetParam();
    const int phrase = static_cast<int> (0.5 * rate), quiet = static_cast<int> (1.5 * rate);
    const Signal input = concat ({ steadyLevel (phrase, 0.3f), steadyLevel (quiet, 0.001f), steadyLevel (phrase, 0.3f) });

    RoomReducer reducer;
    reducer.prepare (rate, 2);
    reducer.setReduction (r);
    const Signal out = runBlocks (input, 2, 512, [&] (auto& block) { reducer.process (block); });
    const auto gainAt = [&] (int i) { return out[static_cast<size_t> (i)] / input[static_cast<size_t> (i)]; };

    // The 60 ms release of the envelope from 0.3 towards 0.001 crosses -46 dBFS here.
    const double tau = 0.06 * rate;
    const double crossing = -tau * std::log ((RoomReducer::engineThreshold - 0.001) / 0.299);
    const int fallStart = phrase + static_cast<int> (std::ceil (crossing)) + static_cast<int> (0.02 * rate);

    int firstBelowUnity = -1;
    for (int i = phrase; i < phrase + quiet && firstBelowUnity < 0; ++i)
        if (gainAt (i) < 1.0f)
            firstBelowUnity = i;
    EXPECT_NEAR (firstBelowUnity, fallStart, 3);

    const double floorGain = std::pow (10.0, -(64.0 * r + 6.0) / 20.0);
    const double oneConstant = floorGain + (1.0 - floorGain) * std::exp (-1.0);
    EXPECT_NEAR (gainAt (fallStart + static_cast<int> (0.12 * rate)), oneConstant, 0.01);
    if (r == 0.0f)
    {
        EXPECT_NEAR (juce::Decibels::gainToDecibels (gainAt (phrase + quiet - 1)), -6.0f, 0.05f);
    }

    // The next phrase opens the gate within 5 ms (to less than 1 dB, even from the deepest floor).
    EXPECT_GT (gainAt (phrase + quiet + static_cast<int> (0.005 * rate)), 0.9f);
}

INSTANTIATE_TEST_SUITE_P (Reductions, RoomReducerTail, ::testing::Values (0.0f, 1.0f),
                          [] (const auto& info) { return info.param == 0.0f ? std::string ("floor6dB") : std::string ("floor70dB"); });

namespace
{

struct ExciterRig
{
    ndsp::OversamplerPair pair;
    ndsp::AirExciter exciter;

    /** The repair chain's set-up: x4 with HQ, the base rate without (no x2 stage). */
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
    const Signal input = whiteNoise (4096, 0.3, 1u);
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
    const Signal x = sine (n, hz, 0.001, 0.0, runRate);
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
