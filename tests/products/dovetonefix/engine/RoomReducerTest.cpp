/*
 * Plays a loud, a quiet and a loud stretch through the room reducer and reads its gain at single
 * samples as output over input. The expected times and levels are worked out from the envelope
 * release, the hold and the closing curve, then compared with what the reducer did. Both ends of
 * the reduction range run through the same checks.
 */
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
    // The input is never zero, only plus or minus 0.3 or 0.001, so the division is always defined.
    const auto gainAt = [&] (int i) { return out[static_cast<size_t> (i)] / input[static_cast<size_t> (i)]; };

    // The 60 ms release of the envelope from 0.3 towards 0.001 crosses -46 dBFS here.
    const double tau = 0.06 * rate;
    // Solves 0.001 + 0.299 * exp(-t / tau) = threshold for t, which gives about 0.26 s. The 20 ms
    // hold is added after it.
    const double crossing = -tau * std::log ((RoomReducer::engineThreshold - 0.001) / 0.299);
    const int fallStart = phrase + static_cast<int> (std::ceil (crossing)) + static_cast<int> (0.02 * rate);

    // Stays at -1 if the gain never falls, which then fails the comparison below.
    int firstBelowUnity = -1;
    for (int i = phrase; i < phrase + quiet && firstBelowUnity < 0; ++i)
        if (gainAt (i) < 1.0f)
            firstBelowUnity = i;
    EXPECT_NEAR (firstBelowUnity, fallStart, 3);

    // Reduction 0 gives -6 dB, a gain of about 0.501; reduction 1 gives -70 dB. After one 120 ms
    // constant the expected gains are about 0.685 and 0.368.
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
