/*
 * Checks HumRemover with synthetic mains hum: how deeply the harmonics are cut, whether other
 * tones survive, and how the level meter and the choice between 50 and 60 Hz behave. removeHum()
 * sets the amount and runs a signal through a remover the test has already prepared. It neither
 * prepares nor resets, so what the remover has detected carries from one call to the next; the
 * hysteresis test depends on that, and the level test calls reset() to break it.
 */
#include "HumRemover.h"
#include "RepairSignals.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace repair_signals;
using dovetone::HumRemover;

namespace
{

/** Five harmonics of the mains frequency at -26 dBFS each under a -10 dBFS 1 kHz tone. */
Signal humUnderTone (int mainsHz, int n)
{
    Signal x = sine (n, 1000.0, 0.3);
    for (int h = 1; h <= 5; ++h)
        x = sum (x, sine (n, mainsHz * h, 0.05, 0.4 * h));
    return x;
}

Signal removeHum (HumRemover& remover, const Signal& input, float amount, int channels = 2)
{
    remover.setAmount (amount);
    return runBlocks (input, channels, 512, [&] (auto& block) { remover.process (block); });
}

} // namespace

struct HumCase
{
    int mainsHz;
    float amount;
    // Input over output amplitude, so positive means quieter: 32 dB takes a harmonic from 0.05 to
    // about 0.00126.
    double leastCutDb;
};

class HumCuts : public ::testing::TestWithParam<HumCase> {};

TEST_P (HumCuts, EveryHarmonicFallsAndTheVoiceStays)
{
    const auto c = GetParam();
    const int n = static_cast<int> (4.0 * rate);
    // Measuring only from sample 144000 on gives the detector and the filters three seconds to
    // settle. Whole-hertz tones complete whole cycles in one second, so they do not leak into each
    // other's reading.
    const int lastSecond = n - static_cast<int> (rate);
    const Signal input = humUnderTone (c.mainsHz, n);

    HumRemover remover;
    remover.prepare (rate, 2);
    const Signal out = removeHum (remover, input, c.amount);
    EXPECT_EQ (remover.getMainsHz(), c.mainsHz);

    std::printf ("[ hum ] %d Hz series, hum %.0f %%: harmonic cuts", c.mainsHz, 100.0 * c.amount);
    for (int h = 1; h <= 5; ++h)
    {
        const double hz = c.mainsHz * h;
        const double cutDb = 20.0 * std::log10 (toneAmplitude (input, lastSecond, static_cast<int> (rate), hz)
                                                / toneAmplitude (out, lastSecond, static_cast<int> (rate), hz));
        std::printf (" %.1f", cutDb);
        EXPECT_GE (cutDb, c.leastCutDb) << "harmonic " << h;
    }
    std::printf (" dB\n");

    const double toneDb = 20.0 * std::log10 (toneAmplitude (out, lastSecond, static_cast<int> (rate), 1000.0)
                                             / toneAmplitude (input, lastSecond, static_cast<int> (rate), 1000.0));
    // 0.2 dB allows the tone to change by about 2.3 %, although 1000 Hz is itself the 20th
    // harmonic of 50 Hz.
    EXPECT_LT (std::abs (toneDb), 0.2);
}

INSTANTIATE_TEST_SUITE_P (MainsAndAmounts, HumCuts,
                          ::testing::Values (HumCase { 50, 1.0f, 32.0 }, HumCase { 60, 1.0f, 32.0 },
                                             HumCase { 50, 0.5f, 16.0 }, HumCase { 60, 0.5f, 16.0 }),
                          [] (const auto& info) {
                              return std::to_string (info.param.mainsHz) + "Hz_hum" + std::to_string (static_cast<int> (100.0f * info.param.amount));
                          });

TEST (HumRemover, AtAmountZeroTheAudioIsUntouchedWhileTheLevelIsMeasured)
{
    const int n = static_cast<int> (2.0 * rate);
    const Signal input = humUnderTone (50, n);
    HumRemover remover;
    remover.prepare (rate, 2);
    const Signal out = removeHum (remover, input, 0.0f);

    for (int i = 0; i < n; ++i)
        ASSERT_EQ (out[static_cast<size_t> (i)], input[static_cast<size_t> (i)]) << i;
    EXPECT_GT (remover.getHumLevel(), 0.1f);
    EXPECT_EQ (remover.getMainsHz(), 50);
}

TEST (HumRemover, HumLevelTellsMainsSineFromNoise)
{
    const int n = static_cast<int> (2.0 * rate);
    HumRemover remover;
    remover.prepare (rate, 1);
    removeHum (remover, sine (n, 50.0, 0.3), 0.0f, 1);
    EXPECT_GT (remover.getHumLevel(), 0.95f);

    // Without this the level left by the sine could still weigh on the noise reading.
    remover.reset();
    removeHum (remover, whiteNoise (n, 0.1, 9u), 0.0f, 1);
    EXPECT_LT (remover.getHumLevel(), 0.1f);
}

// The detector bands let about a tenth of each other's power through, so a 60 Hz to 50 Hz
// amplitude ratio rho gives a band power ratio of (rho^2 + 0.104) / (1 + 0.104 rho^2):
// rho 1.1 -> 1.17 and rho 0.9 -> 0.84 lie inside the 0.67..1.5 hysteresis, rho 1.5 -> 1.9 and
// rho 0.7 -> 0.57 outside it.
struct HysteresisCase
{
    int startHz;
    double ratio60To50;
    int expectedHz;
};

class HumHysteresis : public ::testing::TestWithParam<HysteresisCase> {};

TEST_P (HumHysteresis, SwitchesOnlyOnAClearMajority)
{
    const auto c = GetParam();
    const int n = static_cast<int> (2.0 * rate);
    HumRemover remover;
    remover.prepare (rate, 1);
    // Brings the detector to startHz first. The mix then goes through the same remover with no
    // reset, so the outcome shows whether the held choice gives way.
    removeHum (remover, sine (n, c.startHz, 0.2), 1.0f, 1);
    ASSERT_EQ (remover.getMainsHz(), c.startHz);

    // ratio60To50 scales the 60 Hz tone only: at 0.7 the mix holds 0.07 at 60 Hz against 0.1 at 50
    // Hz, enough to pull a start at 60 back to 50.
    const Signal mix = sum (sine (n, 50.0, 0.1), sine (n, 60.0, 0.1 * c.ratio60To50, 1.0));
    removeHum (remover, mix, 1.0f, 1);
    EXPECT_EQ (remover.getMainsHz(), c.expectedHz);
}

INSTANTIATE_TEST_SUITE_P (Ratios, HumHysteresis,
                          ::testing::Values (HysteresisCase { 50, 1.1, 50 }, HysteresisCase { 50, 1.5, 60 },
                                             HysteresisCase { 60, 0.9, 60 }, HysteresisCase { 60, 0.7, 50 }),
                          [] (const auto& info) {
                              return "from" + std::to_string (info.param.startHz) + "_ratio"
                                   + std::to_string (static_cast<int> (std::lround (100.0 * info.param.ratio60To50))) + "percent";
                          });

TEST (HumRemover, CutsAboveTheirLimitAreSkippedAtLowRates)
{
    // At 500 Hz only 50, 100, 150 and 200 Hz lie below 0.45 x the rate: 250 Hz must pass as it is.
    const double lowRate = 500.0;
    const int n = static_cast<int> (8.0 * lowRate);
    Signal input = sine (n, 50.0, 0.3, 0.0, lowRate);
    // The probe tone lies above the limit of 0.45 x 500 = 225 Hz. At 250 Hz, half the rate, a
    // zero-phase sine would sample to zeros and show nothing.
    input = sum (input, sine (n, 240.0, 0.2, 0.0, lowRate));

    HumRemover remover;
    remover.prepare (lowRate, 1);
    const Signal out = removeHum (remover, input, 1.0f, 1);
    const int tail = n / 2;
    EXPECT_NEAR (toneAmplitude (out, tail, tail, 240.0, lowRate), 0.2, 0.01);
    // The hum tone has to drop to a twentieth of 0.3, that is 0.015 or about 26 dB down.
    EXPECT_LT (toneAmplitude (out, tail, tail, 50.0, lowRate), 0.3 * 0.05);
}
