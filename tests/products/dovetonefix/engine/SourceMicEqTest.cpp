/*
 * Checks the source-microphone equaliser mainly through its impulse response, from which the level
 * at a single frequency is read in dB. Other tests count how many filters were recomputed after a
 * change of controls, and watch for heap use while settings move. In all of them prepare comes
 * first, then update with the controls, then process.
 */
#include "RepairSignals.h"
#include "SourceMicEq.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <string>

using namespace repair_signals;
using dovetone::SourceMicEq;

namespace
{

// 32768 samples, exactly 64 blocks of 512, long enough for the filters to ring out before the end.
constexpr int impulseLength = 1 << 15;

// Builds a new equaliser on each call, so two responses differ only through their controls and
// rate.
Signal impulseResponse (const SourceMicEq::Controls& controls, double sampleRate = rate)
{
    SourceMicEq eq;
    eq.prepare (sampleRate, 512, 2);
    eq.update (controls);
    Signal impulse (impulseLength, 0.0f);
    impulse[0] = 1.0f;
    return runBlocks (impulse, 2, 512, [&] (auto& block) { eq.process (block); });
}

/** |H| in dB at hz, straight from the impulse response. */
double responseDb (const Signal& h, double hz, double sampleRate = rate)
{
    // Multiplying by half the length undoes the scaling of a sine's amplitude: a lone unit impulse
    // measures 2 / N, which becomes 1, or 0 dB.
    return 20.0 * std::log10 (0.5 * toneAmplitude (h, 0, static_cast<int> (h.size()), hz, sampleRate) * h.size());
}

struct ResponsePoint
{
    const char* name;
    SourceMicEq::Controls controls;
    double hz;
    double expectedDb;
};

} // namespace

class SourceMicEqResponse : public ::testing::TestWithParam<ResponsePoint> {};

TEST_P (SourceMicEqResponse, MatchesTheSourceRow)
{
    const auto p = GetParam();
    EXPECT_NEAR (responseDb (impulseResponse (p.controls), p.hz), p.expectedDb, 0.3) << p.name << " at " << p.hz << " Hz";
}

// Rows: 1 "AirPods Mic", 4 "Car Recording".
INSTANTIATE_TEST_SUITE_P (Sources, SourceMicEqResponse,
                          ::testing::Values (ResponsePoint { "car, full fix", { 4.0f, 100.0f }, 250.0, -3.2 },
                                             ResponsePoint { "car, full fix", { 4.0f, 100.0f }, 4200.0, 3.2 },
                                             ResponsePoint { "car, full fix", { 4.0f, 100.0f }, 18000.0, 2.7 },
                                             ResponsePoint { "airpods, fix and boxy 100", { 1.0f, 100.0f, 100.0f }, 500.0, -12.7 }),
                          [] (const auto& info) {
                              // The frequency keeps the three car points apart, since test names
                              // within a suite must be unique.
                              return std::string (info.param.controls.mode < 2.0f ? "AirPods" : "Car") + "_"
                                   + std::to_string (static_cast<int> (info.param.hz)) + "Hz";
                          });

TEST (SourceMicEq, AllAmountsZeroIsFlatAboveTheHighPass)
{
    for (float mode : { 0.0f, 4.0f, 9.0f })
    {
        // Only the row is given; the amounts keep their defaults.
        const Signal h = impulseResponse ({ mode });
        for (double hz : { 100.0, 180.0, 260.0, 500.0, 1000.0, 4200.0, 11500.0, 20000.0 })
            EXPECT_NEAR (responseDb (h, hz), 0.0, 0.05) << "mode " << mode << " at " << hz << " Hz";
    }
}

TEST (SourceMicEq, ModeOutsideTheTableUsesTheNearestRow)
{
    // All amounts are above zero, so that picking a different row would show in the response.
    const SourceMicEq::Controls busy { 0.0f, 70.0f, 40.0f, 30.0f, 60.0f, 50.0f };
    // Row numbers are clamped to 0 to 9 and a fraction is dropped: 3.7 must act as 3, not 4.
    for (auto [outside, inside] : { std::pair { 12.0f, 9.0f }, std::pair { -1.0f, 0.0f }, std::pair { 3.7f, 3.0f } })
    {
        auto a = busy, b = busy;
        a.mode = outside;
        b.mode = inside;
        EXPECT_EQ (impulseResponse (a), impulseResponse (b)) << outside;
        // Comparing addresses proves that both modes reach the same table entry, not just equal
        // values.
        EXPECT_EQ (&SourceMicEq::sourceRow (outside), &SourceMicEq::sourceRow (inside));
    }
}

TEST (SourceMicEq, RecomputesOnlyWhatChanged)
{
    SourceMicEq eq;
    eq.prepare (rate, 512, 2);
    SourceMicEq::Controls c { 2.0f, 0.0f, 30.0f, 20.0f, 10.0f, 40.0f };
    eq.update (c);
    // One update for each of the six filters, as nothing has been computed yet.
    EXPECT_EQ (eq.getCoefficientUpdates(), 6);

    eq.update (c);
    EXPECT_EQ (eq.getCoefficientUpdates(), 6);

    // With fix at 0 only the box-cut frequency depends on the row (400 Hz to 450 Hz here).
    c.mode = 3.0f;
    eq.update (c);
    EXPECT_EQ (eq.getCoefficientUpdates(), 7);

    c.air = 11.0f;
    c.room = 41.0f;
    eq.update (c);
    // One filter each for air and room: 7 + 2 = 9.
    EXPECT_EQ (eq.getCoefficientUpdates(), 9);

    // A reset keeps the coefficients; a prepare forces all six again.
    eq.reset();
    eq.update (c);
    EXPECT_EQ (eq.getCoefficientUpdates(), 9);
    eq.prepare (rate, 512, 2);
    eq.update (c);
    // Six rather than 15, so prepare also starts the count afresh.
    EXPECT_EQ (eq.getCoefficientUpdates(), 6);
}

TEST (SourceMicEq, CoefficientChangesOnTheAudioThreadDoNotAllocate)
{
    SourceMicEq eq;
    eq.prepare (rate, 512, 2);
    // The first full computation happens before counting, which leaves only changes during
    // playback to be measured.
    eq.update ({});
    juce::AudioBuffer<float> block (2, 512);
    block.clear();

    qrltest::AllocationCounter allocations;
    for (int i = 0; i < 50; ++i)
    {
        // Runs from 0 to 98 in steps of 2 while the row cycles through all ten, so every pass
        // changes coefficients.
        const float f = static_cast<float> (i * 2);
        eq.update ({ static_cast<float> (i % 10), f, 100.0f - f, f, 50.0f, f });
        eq.process (block);
    }
    EXPECT_EQ (allocations.count(), 0u);
}

TEST (SourceMicEq, CornersStayBelowNyquistAtLowRates)
{
    // Presence at 4.2 kHz and the 11.5 kHz shelf would sit at or past Nyquist here.
    for (double lowRate : { 8000.0, 16000.0, 22050.0 })
    {
        const Signal h = impulseResponse ({ 9.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f }, lowRate);
        double tail = 0.0;
        // Looks at the last 4096 samples, from about 3.6 s on at 8 kHz. A filter whose corner had
        // passed Nyquist could ring or grow there instead of dying away.
        for (size_t i = h.size() - 4096; i < h.size(); ++i)
            tail = std::max (tail, static_cast<double> (std::abs (h[i])));
        EXPECT_LT (tail, 1.0e-6) << lowRate;
        // The shelf and presence boosts are still there, just lower.
        EXPECT_GT (responseDb (h, 0.44 * lowRate, lowRate), 4.0) << lowRate;
    }
}
