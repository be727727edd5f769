/*
 * Checks the impulse responses MicVoicing designs and how RepairEngine switches between them. The
 * design tests compare designMinimumPhaseIr() with referenceDesign(), a slow double-precision
 * version of the same steps, and measure finished responses with responseDb() against the model
 * they were built from. The engine tests call prepare() first, and the switching test then
 * processes single blocks while watching the current target, the saturator drive and the settled
 * flag. It counts fade progress in 256-sample blocks, so another block size or rate would move the
 * points where its checks hold.
 */
#include "EngineParamsFixture.h"
#include "MicVoicing.h"
#include "RepairEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
using dovetone::MicVoicing;
using dovetone::RepairEngine;
using dovetone::RepairEngineParams;
using Complex = std::complex<double>;

// An independent reference: the same cepstral design with a plain double-precision DFT.
std::vector<Complex> dft (const std::vector<Complex>& x, bool inverse)
{
    const size_t n = x.size();
    std::vector<Complex> twiddle (n), out (n);
    const double sign = inverse ? 1.0 : -1.0;
    for (size_t k = 0; k < n; ++k)
        twiddle[k] = std::polar (1.0, sign * 2.0 * juce::MathConstants<double>::pi * (double) k / (double) n);
    for (size_t k = 0; k < n; ++k)
    {
        Complex sum = 0.0;
        // k * t is reduced modulo n because the phase repeats every n steps, so one table of n
        // factors serves all n x n products.
        for (size_t t = 0; t < n; ++t)
            sum += x[t] * twiddle[(k * t) % n];
        out[k] = inverse ? sum / (double) n : sum;
    }
    return out;
}

std::vector<double> referenceDesign (const std::function<double (double)>& magnitude, double rate)
{
    const int n = MicVoicing::fftSize;
    std::vector<Complex> logMagnitude (n);
    // min(k, n - k) mirrors the lower half onto the upper, which keeps the cepstrum real. The 1e-6
    // floor, -120 dB, keeps a zero magnitude from turning into minus infinity.
    for (int k = 0; k < n; ++k)
        logMagnitude[(size_t) k] = std::log (std::max (magnitude (std::min (k, n - k) * rate / n), 1.0e-6));
    auto cepstrum = dft (logMagnitude, true);
    // Folds the cepstrum: the upper half is zeroed and bins 1 to n/2 - 1 are doubled to make up
    // for it, while 0 and n/2 stay as they are. The magnitude is kept and the phase becomes the
    // minimum one.
    for (int i = 1; i < n / 2; ++i)
        cepstrum[(size_t) i] *= 2.0;
    for (int i = n / 2 + 1; i < n; ++i)
        cepstrum[(size_t) i] = 0.0;
    auto spectrum = dft (cepstrum, false);
    for (auto& x : spectrum)
        x = std::exp (x);
    const auto h = dft (spectrum, true);
    std::vector<double> ir (MicVoicing::irLength);
    // The last 128 taps fade linearly so the response does not end abruptly: the factor is 1 at
    // tap 896, 0.5 at 960 and 1/128 at 1023.
    for (int i = 0; i < MicVoicing::irLength; ++i)
        ir[(size_t) i] = h[(size_t) i].real() * (i < 896 ? 1.0 : (1024.0 - i) / 128.0);
    return ir;
}

double responseDb (const juce::AudioBuffer<float>& ir, double hz, double rate)
{
    Complex sum = 0.0;
    for (int i = 0; i < ir.getNumSamples(); ++i)
        sum += (double) ir.getSample (0, i) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz * i / rate);
    return 20.0 * std::log10 (std::abs (sum));
}

TEST (MicVoicing, FlatMagnitudeGivesAUnitImpulse)
{
    // The log of 1 is 0, so the cepstrum is all zeros and the spectrum stays flat, which is an
    // impulse of 1 at tap 0.
    const auto ir = MicVoicing::designMinimumPhaseIr ([] (double) { return 1.0; }, 48000.0);
    ASSERT_EQ (ir.getNumChannels(), 1);
    ASSERT_EQ (ir.getNumSamples(), 1024);
    EXPECT_NEAR (ir.getSample (0, 0), 1.0f, 1.0e-5f);
    float rest = 0.0f;
    for (int i = 1; i < 1024; ++i)
        rest = std::max (rest, std::abs (ir.getSample (0, i)));
    EXPECT_LT (rest, 1.0e-5f);
}

// The whole design, fold and fade included, against the plain-DFT reference.
TEST (MicVoicing, DesignMatchesAnIndependentReference)
{
    const double rate = 48000.0;
    const auto magnitude = [rate] (double f) { return MicVoicing::targetMagnitude (2, f, rate); };
    const auto ir = MicVoicing::designMinimumPhaseIr (magnitude, rate);
    const auto reference = referenceDesign (magnitude, rate);
    double worst = 0.0;
    for (int i = 0; i < 1024; ++i)
        worst = std::max (worst, std::abs ((double) ir.getSample (0, i) - reference[(size_t) i]));
    EXPECT_LT (worst, 2.0e-5);
    EXPECT_NEAR (ir.getSample (0, 1023), reference[1023], 1.0e-7) << "the last tap carries 1/128 of its value";
}

// Each voicing follows its four bands across the audio band, keeps its energy at the front
// (minimum phase), and the model itself ends where the table says.
TEST (MicVoicing, TargetsFollowTheirCurvesWithMinimumPhase)
{
    const double rate = 48000.0;
    EXPECT_NEAR (20.0 * std::log10 (MicVoicing::targetMagnitude (2, 20000.0, rate)), -2.0, 0.3);
    EXPECT_NEAR (20.0 * std::log10 (MicVoicing::targetMagnitude (1, 1000.0, rate)), 0.0, 1.0);

    for (int target = 1; target <= 2; ++target)
    {
        SCOPED_TRACE (target);
        const auto ir = MicVoicing::buildTargetIr (target, rate);
        ASSERT_EQ (ir.getNumSamples(), 1024);

        double worst = 0.0;
        // Equal ratios of 1.05 space the checks evenly in pitch, 142 of them from 20 Hz to about
        // 19.4 kHz.
        for (double hz = 20.0; hz <= 20000.0; hz *= 1.05)
        {
            const double model = 20.0 * std::log10 (MicVoicing::targetMagnitude (target, hz, rate));
            worst = std::max (worst, std::abs (responseDb (ir, hz, rate) - model));
        }
        EXPECT_LT (worst, 0.2);

        // The first 64 of 1024 taps must hold over 99 % of the energy; a linear-phase response
        // would have its peak in the middle instead.
        double head = 0.0, total = 0.0;
        for (int i = 0; i < 1024; ++i)
        {
            const double e = (double) ir.getSample (0, i) * ir.getSample (0, i);
            total += e;
            head += i < 64 ? e : 0.0;
        }
        EXPECT_GT (head / total, 0.99);
    }
}

TEST (MicVoicing, TargetValuesMapToRows)
{
    // Fractions are cut off, not rounded, so 0.9 gives 0, and values outside the table are held to
    // the range 0 to 2.
    const std::pair<float, int> cases[] { { -1.0f, 0 }, { 0.0f, 0 }, { 0.9f, 0 }, { 1.0f, 1 }, { 2.0f, 2 }, { 3.0f, 2 }, { 7.5f, 2 } };
    for (const auto& [value, row] : cases)
        EXPECT_EQ (MicVoicing::targetIndex (value), row) << value;
}

TEST (MicVoicing, PrepareRedesignsForTheNewRate)
{
    RepairEngine engine;
    engine.prepare (44100.0, 256, 2);
    // Held by value, because the next prepare() designs the response anew and a reference could
    // then show the new one.
    const auto at44 = engine.getDesignedIr (1);
    engine.prepare (96000.0, 256, 2);
    const auto& at96 = engine.getDesignedIr (1);
    ASSERT_EQ (at96.getNumSamples(), 1024);
    float difference = 0.0f;
    for (int i = 0; i < 1024; ++i)
        difference = std::max (difference, std::abs (at96.getSample (0, i) - at44.getSample (0, i)));
    EXPECT_GT (difference, 1.0e-3f);
    // -1 means no block has chosen a target since prepare().
    EXPECT_EQ (engine.getCurrentTarget(), -1);
}

// Off, U87, SM7B and back: every switch takes effect at the block that asks for it, the
// saturator takes the target's amount at once, and the voicing fades over 50 ms; a switch asked
// for during a fade follows when it ends.
TEST (MicVoicing, EverySwitchTakesEffectAtItsBlock)
{
    RepairEngine engine;
    engine.prepare (48000.0, 256, 2);
    dovetone::test::EngineParamsFixture fixture;
    juce::AudioBuffer<float> block (2, 256);

    const auto run = [&] (float target) {
        fixture.set (RepairEngineParams::target, target);
        block.clear();
        block.setSample (0, 0, 0.5f);
        engine.process (block, fixture.params);
    };

    run (0.0f);
    EXPECT_EQ (engine.getCurrentTarget(), 0);
    EXPECT_TRUE (engine.isVoicingSettled());

    const std::pair<float, float> steps[] { { 1.0f, 1.1f }, { 2.0f, 1.28f }, { 1.0f, 1.1f }, { 2.0f, 1.28f } };
    for (const auto& [target, drive] : steps)
    {
        run (target);
        EXPECT_EQ (engine.getCurrentTarget(), (int) target);
        EXPECT_NEAR (engine.getSaturator().drive, drive, 1.0e-5f);
        EXPECT_FALSE (engine.isVoicingSettled()) << "fading";
        // With the block above these make nine, 2304 samples of the 2400-sample fade; the tenth
        // brings 2560 and ends it.
        for (int b = 0; b < 8; ++b)
            run (target);
        EXPECT_FALSE (engine.isVoicingSettled()) << "50 ms are 2400 samples, more than nine blocks";
        run (target);
        EXPECT_TRUE (engine.isVoicingSettled());
    }

    run (1.0f);
    run (2.0f);
    EXPECT_FALSE (engine.isVoicingSettled()) << "the second change waits for the first fade";
    // With the two blocks above, 22 blocks are 5632 samples, enough for two fades of ten blocks
    // each (5120).
    for (int b = 0; b < 20; ++b)
        run (2.0f);
    EXPECT_TRUE (engine.isVoicingSettled());
}

} // namespace
