/*
 * Feeds synthetic 48 kHz signals to five dynamics processors and checks both the processed audio
 * and the state they expose, such as an envelope value, a gain or a reduction in dB. A typical
 * test sets a unit up, lets it overwrite a buffer, then compares the result with closed-form
 * figures, with an untouched copy of the input, or with a plain per-sample computation. Units keep
 * their state between calls, so where one unit runs over several buffers the order of the calls is
 * part of the test. Audio that must pass unchanged is compared for exact equality.
 */
#include <gtest/gtest.h>

#include "DeEsser.h"
#include "DeHarsh.h"
#include "EffectUnitSignals.h"
#include "EnvelopeFollower.h"
#include "PeakLimiter.h"
#include "SoftKneeCompressor.h"

#include <limits>
#include <random>

using namespace effect_signals;

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> constant (int channels, int samples, float value)
{
    return makeBuffer (channels, samples, [=] (int, int) { return value; });
}
} // namespace

//==============================================================================
TEST (EnvelopeFollower, TimeConstantsAndTheZeroFloor)
{
    struct Case { float attackMs, releaseMs; };
    for (const auto& c : { Case { 1.0f, 50.0f }, Case { 5.0f, 120.0f }, Case { 50.0f, 300.0f } })
    {
        ndsp::EnvelopeFollower follower;
        follower.setTimes (c.attackMs, c.releaseMs);
        follower.prepare (rate);

        // One time constant of a step reaches 1 - 1/e; one of the release falls to 1/e.
        const int attackSamples = static_cast<int> (std::lround (c.attackMs * 0.001 * rate));
        // For 1 ms this is 48 steps. N steps with a coefficient of exp(-1/N) leave exp(-1) of the
        // distance to the target, whatever N is.
        for (int i = 0; i < attackSamples; ++i)
            follower.process (1.0f);
        EXPECT_NEAR (follower.value, 1.0f - std::exp (-1.0f), 2.0e-3f) << c.attackMs;

        // Starting from exactly 1 makes the expected release value 1/e itself, not a fraction of
        // whatever the attack had reached.
        follower.value = 1.0f;
        const int releaseSamples = static_cast<int> (std::lround (c.releaseMs * 0.001 * rate));
        for (int i = 0; i < releaseSamples; ++i)
            follower.process (0.0f);
        EXPECT_NEAR (follower.value, std::exp (-1.0f), 2.0e-3f) << c.releaseMs;
    }

    ndsp::EnvelopeFollower instant;
    // Here prepare comes before setTimes, while the loop above calls them the other way round, so
    // the coefficients have to come out right in both orders.
    instant.prepare (rate);
    instant.setTimes (0.0f, 0.0f);   // floored at 0.01 ms
    // 0.01 ms is 0.48 of a sample at 48 kHz, so the coefficient is exp(-2.083), about 0.125. A
    // time of 0 without the floor would divide by zero.
    EXPECT_FLOAT_EQ (instant.attackCoefficient, std::exp (-1.0f / (0.01f * 0.001f * 48000.0f)));
    EXPECT_FLOAT_EQ (instant.releaseCoefficient, instant.attackCoefficient);
}

TEST (EnvelopeFollower, AnyRiseUsesTheAttack)
{
    ndsp::EnvelopeFollower follower;
    follower.prepare (rate);
    follower.setTimes (1.0f, 2000.0f);
    follower.value = 0.5f;
    // A 1 ms attack moves the value by about 0.001 / 48, or 0.00002, which clears the bound below.
    // The 2000 ms release would move it by about 1e-8, less than a float can resolve near 0.5.
    follower.process (0.501f);
    EXPECT_GT (follower.value, 0.50001f);   // the slow release would not move it visibly
}

//==============================================================================
TEST (DeHarsh, FloorOneRemovesTheWholeBandAtAnyLevel)
{
    for (const float amplitude : { 0.001f, 0.1f, 1.0f })
    {
        ndsp::DeHarsh unit;
        unit.band.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        unit.band.setCutoffFrequency (2000.0f);
        unit.prepare (rate, 2);
        unit.follower.setTimes (1.0f, 50.0f);
        unit.threshold = 10.0f;  // never reached: the cut is the static floor alone
        unit.floor = 1.0f;

        // 25 Hz lies far below the 2000 Hz lowpass cutoff. The second half, measured below, holds
        // 2.5 periods, a whole number of half periods, so the untouched tone's rms there would be
        // amplitude / sqrt (2).
        auto low = sine (2, 9600, 25.0, rate, amplitude);
        unit.process (low);
        // Removing the whole band has no finite value in dB; -60 is the figure reported for it.
        EXPECT_NEAR (unit.reductionDb, -60.0f, 1.0e-3f) << amplitude;
        // What is left of a band far inside the removed band is more than 30 dB down.
        EXPECT_LT (decibels (rms (low, 0, 4800, 4800) / (amplitude / std::sqrt (2.0))), -30.0) << amplitude;
    }
}

TEST (DeHarsh, DynamicCutStartsAtTheThresholdAndStopsAtTheDepth)
{
    struct Case { float amplitude, floor; float expectedDb; };
    // The expected figures are 20 log10 of the share of the band that remains: 1 - 0.5 gives -6.02
    // dB and 1 - (0.5 + 0.25) gives -12.04 dB. In the last case 0.5 + 0.8 exceeds 1 and is held
    // there.
    const Case cases[] = {
        { 0.01f, 0.0f, 0.0f },                          // below the threshold: untouched
        { 1.0f, 0.0f, -6.0206f },                       // far above: maxDepth 0.5
        { 1.0f, 0.25f, -12.0412f },                     // plus a static quarter
        { 1.0f, 0.8f, -60.0f },                         // limited to the whole band
    };

    for (const auto& c : cases)
    {
        ndsp::DeHarsh unit;
        unit.band.setType (juce::dsp::StateVariableTPTFilterType::bandpass);
        unit.band.setCutoffFrequency (3000.0f);
        unit.band.setResonance (1.0f);
        unit.prepare (rate, 2);
        unit.follower.setTimes (0.5f, 50.0f);
        unit.threshold = 0.1f;
        unit.slope = 10.0f;
        unit.maxDepth = 0.5f;
        unit.floor = c.floor;

        // The tone sits on the band's cutoff frequency, so a cut of the band shows up in the
        // output level as well as in reductionDb.
        const auto input = sine (2, 4800, 3000.0, rate, c.amplitude);
        auto output = input;
        unit.process (output);
        EXPECT_NEAR (unit.reductionDb, c.expectedDb, 1.0e-3f) << c.amplitude << ", floor " << c.floor;
        if (c.expectedDb == 0.0f)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (0, i), input.getSample (0, i));
        else
            EXPECT_LT (rms (output, 0, 2400, 2400), rms (input, 0, 2400, 2400));
    }
}

TEST (DeHarsh, MonoOwnerNeverReadsTheSecondChannel)
{
    auto setUp = [] (ndsp::DeHarsh& unit) {
        unit.band.setCutoffFrequency (3000.0f);
        unit.prepare (rate, 1);
        unit.follower.setTimes (0.5f, 50.0f);
        unit.threshold = 0.05f;
        unit.slope = 5.0f;
        unit.maxDepth = 0.8f;
    };
    ndsp::DeHarsh monoUnit, stereoBufferUnit;
    setUp (monoUnit);
    setUp (stereoBufferUnit);

    auto mono = noise (1, 2048, 0.8f, 17);
    // Channel 0 has to be copied before either unit runs, because process overwrites its buffer.
    // The NaN in channel 1 would spread into the detector or the output if it were ever mixed in.
    auto stereo = makeBuffer (2, 2048, [&] (int ch, int i) { return ch == 0 ? mono.getSample (0, i) : NAN; });
    monoUnit.process (mono);
    stereoBufferUnit.process (stereo);

    // NaN compares unequal even to itself, so a contaminated detector would fail here too.
    EXPECT_EQ (monoUnit.reductionDb, stereoBufferUnit.reductionDb);
    for (int i = 0; i < 2048; ++i)
    {
        ASSERT_EQ (stereo.getSample (0, i), mono.getSample (0, i));
        ASSERT_TRUE (std::isnan (stereo.getSample (1, i)));
    }
}

//==============================================================================
namespace
{
/** A de-esser that cuts hard (it holds an atomic, so it is set up in place). */
void setUpDeEsser (ndsp::DeEsser& unit, int channels)
{
    unit.prepare (rate, channels);
    unit.amount = 1.0f;
    // With this low threshold and steep slope a sibilant tone drives the cut to maxDepth, which
    // reads as 20 log10 (1 - 0.5), or -6.02 dB.
    unit.threshold = 0.0f;
    unit.slope = 100.0f;
    unit.maxDepth = 0.5f;
}
} // namespace

TEST (DeEsser, AmountZeroLeavesTheAudioAndReportsNothing)
{
    ndsp::DeEsser unit;
    setUpDeEsser (unit, 2);
    auto sibilant = sine (2, 4800, 8000.0, rate, 0.8f);
    unit.process (sibilant);
    // The unit must have reported a cut first; otherwise the 0 expected below could be a leftover
    // initial value instead of something the second pass wrote.
    ASSERT_LT (unit.reductionDb, -1.0f);

    unit.amount = 0.0f;
    const auto input = sine (2, 4800, 8000.0, rate, 0.8f);
    auto output = input;
    unit.process (output);
    EXPECT_EQ (unit.reductionDb, 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i));
}

TEST (DeEsser, CutsOnlyWhereTheSibilanceBandsDominate)
{
    // Below about 500 Hz the two bands together stay under 18 % of the broadband level.
    struct Case { double hz; bool cuts; };
    for (const auto& c : { Case { 200.0, false }, Case { 400.0, false }, Case { 6500.0, true }, Case { 8000.0, true },
                           Case { 10500.0, true } })
    {
        ndsp::DeEsser unit;
        setUpDeEsser (unit, 2);
        const auto signal = sine (2, 2 * 4800, c.hz, rate, 0.9f);
        auto warmUp = copyRange (signal, 0, 4800);   // past the onset click
        unit.process (warmUp);

        // This piece continues the tone exactly where the warm-up ended, so the unit's state
        // carries over without a jump and the pass shows the settled behaviour.
        const auto input = copyRange (signal, 4800, 4800);
        auto output = input;
        unit.process (output);
        SCOPED_TRACE (testing::Message() << c.hz << " Hz");
        if (c.cuts)
        {
            EXPECT_NEAR (unit.reductionDb, -6.0206f, 1.0e-3f);   // held at maxDepth
            EXPECT_LT (rms (output, 0), 0.9 * rms (input, 0));
        }
        else
        {
            EXPECT_EQ (unit.reductionDb, 0.0f);
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (0, i), input.getSample (0, i));
        }
    }
}

TEST (DeEsser, MonoUnitLeavesTheSecondChannel)
{
    ndsp::DeEsser unit;
    setUpDeEsser (unit, 1);
    const auto input = sine (2, 4800, 8000.0, rate, 0.8f);
    auto output = input;
    unit.process (output);
    // Shows that the unit was really cutting, so the unchanged second channel is not merely the
    // result of an idle unit.
    EXPECT_LT (unit.reductionDb, -1.0f);
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (1, i), input.getSample (1, i));
}

//==============================================================================
TEST (PeakLimiter, NeverExceedsTheCeiling)
{
    struct Signal { const char* name; std::function<float (int ch, int i)> f; };
    std::mt19937 rng (99);
    const auto hot = noise (3, 9600, 4.0f, 31);
    // The shapes differ in how their peaks arrive. The impulses hit channel 0 at sample 0 and
    // channel 1 at sample 1, with no earlier sample as a warning, and 1e6 against a ceiling of
    // 0.25 needs a gain of 2.5e-7. The alternating pairs are inverted on channel 1, so a detector
    // that summed the channels would see silence.
    const Signal signals[] = {
        { "full-scale square", [] (int, int i) { return (i / 50) % 2 == 0 ? 1.0f : -1.0f; } },
        // fs/4 at 45 degrees: every sample at 0.707 of a +6 dB peak that lies between samples
        { "fs/4 sine at 45 degrees", [] (int, int i) { return 2.0f * std::sin (0.25f * juce::MathConstants<float>::twoPi * i + 0.785398f); } },
        { "alternating pairs", [] (int ch, int i) { return ((i / 2) % 2 == 0 ? 1.5f : -1.5f) * (ch == 1 ? -1.0f : 1.0f); } },
        { "hot noise", [&] (int ch, int i) { return hot.getSample (ch, i); } },
        { "sparse huge impulses", [] (int ch, int i) { return i % 997 == ch ? 1.0e6f : 0.0f; } },
        { "DC", [] (int, int) { return 3.0f; } },
        { "rising chirp", [] (int, int i) { return 3.0f * std::sin (0.00001f * i * i); } },
        { "bursts", [] (int, int i) { return (i / 700) % 3 == 0 ? 2.5f * std::sin (0.3f * i) : 0.05f * std::sin (0.1f * i); } },
    };

    for (const float ceiling : { 1.0f, std::pow (10.0f, -0.015f), 0.25f })
        for (const auto& s : signals)
        {
            // A fresh limiter for each combination keeps gain reduction left by one signal from
            // helping with the next.
            ndsp::PeakLimiter limiter;
            limiter.prepare (rate, ceiling, 50.0f);
            const auto input = makeBuffer (3, 9600, s.f);
            const auto output = processInBlocks (input, 256, [&] (auto& b) { limiter.process (b); });
            SCOPED_TRACE (testing::Message() << s.name << ", ceiling " << ceiling);
            // There is no tolerance here: even the rounding of sample times gain may not land
            // above the ceiling.
            EXPECT_LE (peakAbs (output, 0), ceiling);
            EXPECT_LE (peakAbs (output, 1), ceiling);
            for (int i = 0; i < input.getNumSamples(); ++i)   // the third channel is not limited
                ASSERT_EQ (output.getSample (2, i), input.getSample (2, i));
        }
}

TEST (PeakLimiter, SquareSitsAtTheCeilingAndTheGainRecoversWithTheRelease)
{
    const float ceiling = std::pow (10.0f, -0.015f);   // -0.3 dBFS
    constexpr float releaseMs = 20.0f;
    ndsp::PeakLimiter limiter;
    limiter.prepare (rate, ceiling, releaseMs);

    // Each sample has magnitude 1, so the gain needed is constant and equals the ceiling. The sign
    // flips every 24 samples must not let it recover in between.
    auto square = makeBuffer (2, 4800, [] (int, int i) { return (i / 24) % 2 == 0 ? 1.0f : -1.0f; });
    limiter.process (square);
    for (int i = 0; i < square.getNumSamples(); ++i)
        ASSERT_FLOAT_EQ (std::abs (square.getSample (0, i)), ceiling) << i;
    EXPECT_FLOAT_EQ (limiter.minGain.load(), ceiling);

    // A quiet signal after it: the gain climbs back by the release time constant.
    const float g0 = limiter.gain;
    // 20 ms at 48 kHz is 960 samples.
    const int tau = static_cast<int> (releaseMs * 0.001 * rate);
    auto quiet = constant (2, 5 * tau, 0.01f);
    limiter.process (quiet);
    // The input is constant, so output divided by input is the gain itself; index tau - 1 is the
    // sample after exactly tau steps.
    const float gainAtTau = quiet.getSample (0, tau - 1) / 0.01f;
    EXPECT_NEAR ((1.0f - gainAtTau) / (1.0f - g0), std::exp (-1.0f), 0.01f);
    EXPECT_GT (limiter.minGain.load(), g0);   // the new block's smallest gain, not the old one
    // After five time constants exp(-5), about 0.7 %, of the starting gap of roughly 0.034 is
    // left.
    EXPECT_NEAR (limiter.gain, 1.0f, 0.01f);

    // Long after, the recovery has arrived at exactly 1 (it must not stall a little under it):
    // the quiet signal passes bit for bit.
    auto later = constant (2, 100 * tau, 0.01f);
    // In a plain float one-pole the step (1 - gain) / 960 falls under half the float spacing just
    // below 1, about 3e-8, while the gain is still some 3e-5 short, and it would stop there.
    limiter.process (later);
    EXPECT_EQ (limiter.gain, 1.0f);
    EXPECT_EQ (later.getSample (1, later.getNumSamples() - 1), 0.01f);
}

//==============================================================================
namespace
{
void setUpCompressor (ndsp::SoftKneeCompressor& comp, float kneeDb, float makeupDb = 0.0f)
{
    // The rate is set before setTimes so that the millisecond times become coefficients for 48
    // kHz.
    comp.sampleRate = rate;
    comp.setTimes (0.05f, 50.0f);
    comp.reset();
    comp.thresholdDb = -20.0f;
    // A 4:1 ratio: each dB over the threshold is reduced by 0.75 dB, so 10 dB over gives -7.5 dB.
    comp.slope = 1.0f / 4.0f - 1.0f;
    comp.kneeDb = kneeDb;
    comp.makeupDb = makeupDb;
}
} // namespace

TEST (SoftKneeCompressor, StaticCurveFigures)
{
    struct Case { float kneeDb, levelDb, expectedGr; };
    // Inside the knee the reduction is (over + knee / 2)^2 x slope / (2 x knee). At -17.5 dB, 2.5
    // dB over the threshold, that is 7.5^2 x -0.75 / 20 = -2.109375. At the upper edge 10^2 x
    // -0.75 / 20 equals 5 x -0.75, so the two pieces join.
    const Case cases[] = {
        { 10.0f, -30.0f, 0.0f },
        { 10.0f, -25.0f, 0.0f },            // the knee's lower edge
        { 10.0f, -20.0f, -0.9375f },        // 5^2 x -0.75 / 20
        { 10.0f, -17.5f, -2.109375f },
        { 10.0f, -15.0f, -3.75f },          // the upper edge meets the straight line
        { 10.0f, -10.0f, -7.5f },
        { 10.0f, 0.0f, -15.0f },
        { 0.0f, -20.0f, 0.0f },             // hard knee
        { 0.0f, -19.0f, -0.75f },
    };

    for (const float makeupDb : { 0.0f, 4.0f })
        for (const auto& c : cases)
        {
            ndsp::SoftKneeCompressor comp;
            setUpCompressor (comp, c.kneeDb, makeupDb);
            const float x = std::pow (10.0f, c.levelDb / 20.0f);
            // The 0.05 ms attack is 2.4 samples, so 2000 samples leave the detector fully settled.
            auto steady = constant (2, 2000, x);
            comp.process (steady);
            SCOPED_TRACE (testing::Message() << "knee " << c.kneeDb << ", level " << c.levelDb << ", makeup " << makeupDb);
            EXPECT_NEAR (comp.gainReductionDb, c.expectedGr, 1.0e-3f);
            // The block's deepest reduction equals the settled one, so the detector may not
            // overshoot on its way up.
            EXPECT_NEAR (comp.minGainReductionDb.load(), c.expectedGr, 1.0e-3f);
            // Makeup raises the output but stays out of the reported reduction: a -10 dB input
            // with 4 dB of makeup leaves at -10 - 7.5 + 4 = -13.5 dB.
            const float expectedOut = x * std::pow (10.0f, (c.expectedGr + makeupDb) / 20.0f);
            EXPECT_NEAR (steady.getSample (1, 1999), expectedOut, 1.0e-4f * expectedOut);
        }
}

// The compressor works in chunks; its output, its detector and its reported reduction equal the
// plain sample-by-sample computation on noise that moves through attack, knee, slow and fast
// release, in odd blocks, mono and stereo, with non-finite samples among them.
TEST (SoftKneeCompressor, ChunkedBlocksGiveTheSampleBySampleResult)
{
    for (const int channels : { 1, 2 })
    {
        ndsp::SoftKneeCompressor comp, reference;
        // The reference never runs process; it only supplies coefficients, the static curve and
        // storage for the state that the loop below advances by hand.
        for (auto* c : { &comp, &reference })
        {
            c->setTimes (8.0f, 140.0f);
            c->prepare (rate);
            setUpCompressor (*c, 8.0f, 3.0f);
        }

        std::mt19937 rng (5);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        // Every 6000 samples the noise switches between peaks of 0.9 and 0.02. The latter is about
        // -34 dB, below the knee's lower edge at -24 dB, so the quiet stretches let the reduction
        // release.
        auto input = makeBuffer (channels, 48000, [&] (int, int i) {
            return dist (rng) * ((i / 6000) % 2 == 0 ? 0.9f : 0.02f);
        });
        input.setSample (0, 777, std::numeric_limits<float>::quiet_NaN());
        input.setSample (channels - 1, 9001, std::numeric_limits<float>::infinity());
        auto expected = input;

        float worst = 0.0f;
        // 333 does not divide 48000, so the last block has only 48 samples.
        for (int start = 0; start < input.getNumSamples(); start += 333)
        {
            const int count = std::min (333, input.getNumSamples() - start);
            // The view shares input's memory, so comp overwrites input while expected, copied
            // earlier, still holds the raw samples for the reference.
            juce::AudioBuffer<float> view (input.getArrayOfWritePointers(), channels, start, count);
            comp.process (view);

            // The reference: each sample's detector step, gain and output in turn.
            for (int i = start; i < start + count; ++i)
            {
                auto finite = [] (float x) { return std::isfinite (x) ? x : 0.0f; };
                const float xL = finite (expected.getSample (0, i));
                const float xR = channels == 2 ? finite (expected.getSample (1, i)) : 0.0f;
                // The louder channel drives one shared detector. The 1e-6 floor limits silence to
                // -120 dB and keeps log10 away from 0.
                const float inDb = 20.0f * std::log10 (std::max (std::max (std::abs (xL), std::abs (xR)), 1.0e-6f));
                float c = reference.attackCoefficient;
                // gainReductionDb still belongs to the previous sample here, since it is updated
                // further down. Moving that update up would switch the release speed one sample
                // early.
                if (! (reference.levelDb < inDb))
                    c = reference.gainReductionDb < -3.0f ? reference.slowReleaseCoefficient : reference.releaseCoefficient;
                // The comparisons are exact, so the order of the float operations matters: an
                // algebraically equal form could round differently.
                reference.levelDb = inDb + (reference.levelDb - inDb) * c;
                const float gr = reference.gainReductionFor (reference.levelDb - reference.thresholdDb);
                reference.gainReductionDb = gr;
                const float totalDb = gr + reference.makeupDb;
                const float g = totalDb <= -100.0f ? 0.0f : std::pow (10.0f, totalDb * 0.05f);
                expected.setSample (0, i, finite (xL * g));
                if (channels == 2)
                    expected.setSample (1, i, finite (xR * g));
                worst = std::min (worst, gr);
            }
            ASSERT_EQ (comp.levelDb, reference.levelDb) << start;
            ASSERT_EQ (comp.gainReductionDb, reference.gainReductionDb) << start;
            ASSERT_EQ (comp.minGainReductionDb.load(), worst) << start;
            // The reported minimum covers one process call, so the reference restarts at 0 for the
            // next block.
            worst = 0.0f;
        }
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (input.getSample (ch, i), expected.getSample (ch, i)) << channels << " channels, " << ch << " at " << i;
    }
}

TEST (SoftKneeCompressor, ReleasesFourTimesSlowerWhileDeep)
{
    ndsp::SoftKneeCompressor comp;
    setUpCompressor (comp, 0.0f);
    auto loud = constant (2, 2000, 1.0f);   // 0 dB: 15 dB of reduction
    comp.process (loud);
    ASSERT_NEAR (comp.gainReductionDb, -15.0f, 1.0e-3f);

    // Step the detector one sample at a time and read how fast it falls towards -60 dB.
    const float inDb = -60.0f;
    juce::AudioBuffer<float> one (2, 1);
    auto step = [&] {
        const float before = comp.levelDb - inDb;
        // process overwrites the buffer with its output, so both channels need refilling before
        // each step.
        one.setSample (0, 0, 0.001f);
        one.setSample (1, 0, 0.001f);
        comp.process (one);
        // The distance to the target shrinks by the coefficient at each step, so the ratio of
        // distances is the coefficient itself.
        return (comp.levelDb - inDb) / before;
    };

    const float deepCoefficient = step();
    // The reduction reaches -3 dB when the detector has fallen to -16 dB, 4 dB over the threshold.
    // At the slow rate that takes about 3000 steps.
    while (comp.gainReductionDb < -3.0f)
        step();
    // One more step moves clear of the switch point before the fast coefficient is measured.
    step();
    const float shallowCoefficient = step();

    const float releaseSamples = 50.0f * 0.001f * 48000.0f;
    // The logarithm of a coefficient is -1 over its time constant in samples: 2400 for the 50 ms
    // release, 9600 while deep.
    EXPECT_NEAR (std::log (shallowCoefficient), -1.0f / releaseSamples, 1.0e-3f / releaseSamples);
    EXPECT_NEAR (std::log (deepCoefficient), -1.0f / (4.0f * releaseSamples), 1.0e-3f / releaseSamples);
}
