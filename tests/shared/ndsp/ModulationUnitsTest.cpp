/*
 * Checks four kinds of audio effect and the phase oscillator beneath them by running generated
 * signals through them and comparing the output with known positions, closed formulas or a plain
 * reference loop. A test prepares a unit, sets its public fields, and most then feed a buffer
 * through processInBlocks, so state has to survive block edges. Signals are chosen to expose one
 * property: an impulse shows delay as an index, a ramp shows it as a value, and constant input
 * shows gain. Where the reference loop repeats the unit's own single-precision arithmetic, the
 * comparison is for equal floats, so reordering an expression on either side can fail it.
 */
#include <gtest/gtest.h>

#include "EffectUnitSignals.h"
#include "FeelWobble.h"
#include "ModulatedDelay.h"
#include "RingModulator.h"
#include "Saturator.h"
#include "SpaceUnit.h"

#include <cmath>
#include <limits>

using namespace effect_signals;

namespace
{
// Literal expectations further down depend on this rate, such as 1152 samples for 24 ms, a ring of
// 9604 and a wobble centre of 112. Changing it means working those out again.
constexpr double rate = 48000.0;
constexpr int block = 512;

juce::AudioBuffer<float> impulse (int channels, int samples)
{
    // With the single 1 at index 0 on every channel, the index of a peak in the output is the
    // delay in samples.
    return makeBuffer (channels, samples, [] (int, int i) { return i == 0 ? 1.0f : 0.0f; });
}

/** Index of the largest magnitude on a channel. */
int peakIndex (const juce::AudioBuffer<float>& b, int ch)
{
    // The strict comparison keeps the first of several equal peaks, and a silent channel gives 0.
    int best = 0;
    for (int i = 1; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (ch, i)) > std::abs (b.getSample (ch, best)))
            best = i;
    return best;
}

ndsp::ModulatedDelay preparedDelay (int channels = 2)
{
    ndsp::ModulatedDelay delay;
    delay.prepare (rate, channels);
    return delay;
}
} // namespace

//==============================================================================
// A chunk of sines equals as many single steps, value for value and in the phase left behind,
// across the wrap and for a chunk length that is no multiple of the vector width.
TEST (PhaseOscillator, NextSinesEqualsOneStepPerValue)
{
    for (const float increment : { 0.0f, 1.0e-5f, 0.013f, 0.37f, 0.999f })
        for (const int count : { 1, 3, 4, 37, 64 })
        {
            ndsp::PhaseOscillator chunked, stepped;
            chunked.increment = stepped.increment = increment;
            // Starting at 0.9 brings the wrap early: an increment of 0.37 passes 1 on the first
            // step, 0.013 on the eighth (0.9 + 0.104), while 1.0e-5 does not get there in any
            // round.
            chunked.phase = stepped.phase = 0.9f;
            float sines[64];
            // The phase carries over from round to round, so a chunk that ends slightly off also
            // spoils the sines of the next one.
            for (int round = 0; round < 5; ++round)
            {
                chunked.nextSines (sines, count);
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ (sines[i], stepped.nextSine()) << increment << " " << count << " " << i;
                ASSERT_EQ (chunked.phase, stepped.phase);
            }
        }
}

TEST (ModulatedDelay, OffLeavesAudioRingsAndOscillatorsStill)
{
    auto delay = preparedDelay();
    // The mix is left at its default, which has to mean off. Moving increments and a real delay
    // are set so that the still phases and write index below show that processing was skipped, not
    // that there was nothing to do.
    delay.lfos[0].increment = delay.lfos[1].increment = 0.001f;
    delay.baseDelay = 100.0f;
    delay.depth = 30.0f;

    const auto input = noise (2, 700, 0.5f);
    auto b = input;
    delay.process (b);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_EQ (b.getSample (ch, i), input.getSample (ch, i));
    EXPECT_EQ (delay.writeIndex, 0);
    EXPECT_EQ (delay.lfos[0].phase, 0.0f);
    EXPECT_EQ (delay.lfos[1].phase, 0.25f);
    EXPECT_EQ (delay.ringSize, 4 + 9600);
}

TEST (ModulatedDelay, FixedDelayMovesAnImpulseAcrossBlocks)
{
    auto delay = preparedDelay();
    delay.baseDelay = 0.024f * (float) rate; // 1152 samples
    delay.mix = 1.0f;

    // The impulse enters in the first block and leaves in the third, since 1152 lies between 1024
    // and 1535. The ring and write index must therefore carry over two block edges.
    const auto out = processInBlocks (impulse (2, 4000), block, [&] (auto& b) { delay.process (b); });

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (peakIndex (out, ch), 1152);
        // A whole-sample delay needs no interpolation, so the impulse comes out undivided and both
        // neighbouring ranges stay silent.
        EXPECT_FLOAT_EQ (out.getSample (ch, 1152), 1.0f);
        EXPECT_FLOAT_EQ (out.getMagnitude (ch, 0, 1152), 0.0f);
        EXPECT_FLOAT_EQ (out.getMagnitude (ch, 1153, 4000 - 1153), 0.0f);
    }
}

TEST (ModulatedDelay, RequestedDelaysAreHeldInsideTheRing)
{
    // Requests are held between 1 and the ring size less 2, here 9602. NaN has to land on the
    // lower bound. The 12000-sample run is long enough for the longest delay to emerge.
    const struct
    {
        float baseDelay;
        int expectedAt;
    } cases[] = {
        { -50.0f, 1 },
        { 0.0f, 1 },
        { std::nanf (""), 1 },
        { 1.0e7f, 9604 - 2 },
    };

    for (const auto& c : cases)
    {
        auto delay = preparedDelay (1);
        delay.baseDelay = c.baseDelay;
        delay.mix = 1.0f;
        const auto out = processInBlocks (impulse (1, 12000), block, [&] (auto& b) { delay.process (b); });
        EXPECT_EQ (peakIndex (out, 0), c.expectedAt) << c.baseDelay;
        EXPECT_FLOAT_EQ (out.getSample (0, c.expectedAt), 1.0f) << c.baseDelay;
    }
}

TEST (ModulatedDelay, SweptDelayReadsARampAtTheLfoPosition)
{
    // Linear interpolation is exact on a ramp, so out = n - delay(n) with the sine of each
    // channel's own phase: channel 1 starts a quarter cycle ahead.
    auto delay = preparedDelay();
    delay.baseDelay = 400.0f;
    delay.depth = 150.0f;
    delay.mix = 1.0f;
    // This gives 0.00625 cycles per sample, a period of 160 samples. Blocks of 333 are no multiple
    // of that, so block edges meet the sweep at changing phases.
    const float increment = 3.0f / (float) rate * 100.0f; // 300 Hz would alias; this sweeps fast enough
    delay.lfos[0].increment = delay.lfos[1].increment = increment;

    const auto ramp = makeBuffer (2, 6000, [] (int, int i) { return (float) i; });
    const auto out = processInBlocks (ramp, 333, [&] (auto& b) { delay.process (b); });

    float phase[2] = { 0.0f, 0.25f }; // the unit keeps its phase in single precision
    for (int i = 0; i < 6000; ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            const double d = 400.0 + 150.0 * std::sin (twoPi * phase[ch]);
            const double expected = i - d >= 0.0 ? i - d : 0.0; // the ring is silent before the start
            // The ramp rises by 1 per sample, so the tolerance of 0.05 is also the allowed delay
            // error in samples. Read positions from 0 up to 1, where the silent ring meets the
            // ramp, are not compared.
            if (i - d >= 1.0 || i - d < 0.0)
                ASSERT_NEAR (out.getSample (ch, i), expected, 0.05) << ch << " @ " << i;
            phase[ch] += increment;
            if (phase[ch] >= 1.0f)
                phase[ch] -= 1.0f;
        }
}

TEST (ModulatedDelay, FeedbackRepeatsAtEachDelay)
{
    auto delay = preparedDelay();
    delay.baseDelay = 100.0f;
    delay.feedback = 0.5f;
    delay.mix = 1.0f;
    const auto out = processInBlocks (impulse (2, 450), 64, [&] (auto& b) { delay.process (b); });

    // At full mix the dry impulse is absent, and the first echo is at full level because feedback
    // applies only to what is written back. Each later echo is halved.
    EXPECT_FLOAT_EQ (out.getSample (0, 100), 1.0f);
    EXPECT_FLOAT_EQ (out.getSample (0, 200), 0.5f);
    EXPECT_FLOAT_EQ (out.getSample (0, 300), 0.25f);
    EXPECT_FLOAT_EQ (out.getSample (1, 400), 0.125f);
    // Squared rms times the length is the total energy. It must equal the four squared echoes,
    // 1.328125, so nothing may sound between them; a fifth echo would fall at 500, past the end.
    EXPECT_NEAR (rms (out, 0) * rms (out, 0) * 450.0, 1.0 + 0.25 + 0.0625 + 0.015625, 1.0e-5);
}

// The unit reads four samples at a time where it can; every sample must still be the float
// of a plain per-sample ring loop: delays that dip below five samples, delays at the ring's
// length, NaN delays, feedback, odd blocks and non-finite input.
TEST (ModulatedDelay, FourAtATimeGivesThePerSampleLoopsFloats)
{
    struct Case { float baseDelay, depth, feedback, mix; int blockSize; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The second case swings between 2.5 and 9.5 samples. The third swings between 9500 and 9900,
    // so it moves in and out of the 9602 limit instead of resting on it.
    const Case cases[] = {
        { 1152.0f, 144.0f, 0.0f, 0.2f, 512 },   // a doubler
        { 6.0f, 3.5f, 0.6f, 0.5f, 61 },         // a flanger crossing the four-sample bound
        { 9700.0f, 200.0f, 0.4f, 1.0f, 128 },   // beyond the ring: held at its longest
        { nan, 10.0f, 0.3f, 0.5f, 100 },        // NaN holds at one sample
    };
    for (const auto& c : cases)
    {
        ndsp::ModulatedDelay delay;
        delay.prepare (rate, 2);
        delay.baseDelay = c.baseDelay;
        delay.depth = c.depth;
        delay.feedback = c.feedback;
        delay.mix = c.mix;
        delay.lfos[0].setFrequency (3.1);
        delay.lfos[1].setFrequency (2.3);

        // 24000 samples pass the end of the 9604-sample ring twice, so reads and writes across the
        // wrap are covered.
        auto input = noise (2, 24000, 0.8f, 21);
        input.setSample (0, 333, std::numeric_limits<float>::infinity());
        input.setSample (1, 4321, nan);
        const auto out = processInBlocks (input, c.blockSize, [&] (auto& b) { delay.process (b); });

        const int size = delay.ringSize;
        const float longest = (float) (size - 2);
        for (int ch = 0; ch < 2; ++ch)
        {
            std::vector<float> ring ((size_t) size, 0.0f);
            // Each channel is replayed on its own with a fresh ring and oscillator, which works
            // because the channels share no audio. Only the frequency and the starting phase
            // differ.
            ndsp::PhaseOscillator lfo;
            lfo.sampleRate = rate;
            lfo.setFrequency (ch == 0 ? 3.1 : 2.3);
            lfo.phase = ch == 0 ? 0.0f : 0.25f;
            int w = 0;
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                const float x = ndsp::finiteOrZero (input.getSample (ch, i));
                const float d = c.baseDelay + c.depth * lfo.nextSine();
                // The order of these comparisons matters: NaN fails d > 1.0f and falls through to
                // 1. Testing the upper bound first would send NaN to the longest delay.
                const float held = d > 1.0f ? (d < longest ? d : longest) : 1.0f;
                // The read comes before the write at w. As the held delay is at least 1, the
                // current input cannot appear in its own delayed value.
                const float y = ndsp::readRingLinear (ring.data(), size, w, held);
                // The ring takes the input plus feedback, cleaned of non-finite values, so an
                // overflow cannot keep circulating.
                ring[(size_t) w] = ndsp::finiteOrZero (x + y * c.feedback);
                const float expected = ndsp::finiteOrZero ((1.0f - c.mix) * x + c.mix * y);
                ASSERT_EQ (out.getSample (ch, i), expected) << c.baseDelay << ", block " << c.blockSize << ", ch " << ch << " @ " << i;
                if (++w == size)
                    w = 0;
            }
        }
    }
}

TEST (ModulatedDelay, MonoBufferRunsOnlyTheFirstOscillator)
{
    auto delay = preparedDelay();
    delay.lfos[0].increment = delay.lfos[1].increment = 0.01f;
    delay.mix = 0.5f;
    delay.baseDelay = 10.0f;

    auto mono = noise (1, 50, 0.3f);
    delay.process (mono);
    // Fifty samples at 0.01 cycles make half a cycle; the tolerance absorbs the rounding of
    // repeated single-precision additions.
    EXPECT_NEAR (delay.lfos[0].phase, 0.5f, 1.0e-5f);
    EXPECT_EQ (delay.lfos[1].phase, 0.25f);
    EXPECT_EQ (delay.writeIndex, 50);

    // Reset returns the phases to their quarter-cycle offset but must keep the increments, which
    // are settings and not running state.
    delay.reset();
    EXPECT_EQ (delay.lfos[0].phase, 0.0f);
    EXPECT_EQ (delay.lfos[1].phase, 0.25f);
    EXPECT_EQ (delay.lfos[1].increment, 0.01f);
}

//==============================================================================
namespace
{
ndsp::FeelWobble preparedWobble (float amount, juce::int64 seed)
{
    ndsp::FeelWobble wobble;
    wobble.prepare (rate, 2);
    wobble.amount = amount;
    // Seeding comes after prepare, so the random draws of a run start from this seed whatever
    // prepare did to the generator.
    wobble.random.setSeed (seed);
    return wobble;
}
} // namespace

TEST (FeelWobble, BelowTheThresholdItOnlyDelaysByItsCentre)
{
    auto wobble = preparedWobble (0.0004f, 5);
    const int centre = wobble.latencySamples();
    const auto input = noise (2, 1000, 0.5f);
    const auto out = processInBlocks (input, 333, [&] (auto& b) { wobble.process (b); });

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (ch, i), i >= centre ? input.getSample (ch, i - centre) : 0.0f) << ch << " @ " << i;
}

// The centre is the smallest whole delay that keeps the widest swing (1.28 x 1.8 ms) plus the
// interpolation's sample causal, at every rate.
TEST (FeelWobble, CentreIsTheSmallestCausalDelay)
{
    for (const double r : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const int centre = ndsp::FeelWobble::centreDelayFor (r);
        // At 48000 the swing is 110.592 samples, rounded up to 111, plus 1 gives 112. The next
        // check keeps the centre under 3 ms, which is 144 samples at that rate.
        EXPECT_EQ (centre, (int) std::ceil (1.28 * 0.0018 * r) + 1) << r;
        EXPECT_LT (centre, (int) std::lround (0.003 * r)) << r;
    }
    EXPECT_EQ (ndsp::FeelWobble::centreDelayFor (48000.0), 112);
}

TEST (FeelWobble, SilenceStaysSilentAtFullAmount)
{
    // The click gate follows the level, so on silence the clicks have no size at all.
    auto wobble = preparedWobble (1.0f, 11);
    juce::AudioBuffer<float> silence (2, 2 * (int) rate);
    silence.clear();
    const auto out = processInBlocks (silence, block, [&] (auto& b) { wobble.process (b); });

    EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f);
    EXPECT_EQ (wobble.flick, 0.0f);
    EXPECT_NE (wobble.walkTarget, 0.0f); // the walk still drew its numbers
}

TEST (FeelWobble, AReseededRunRepeatsExactly)
{
    const auto input = noise (2, 30000, 0.6f, 3);
    auto run = [&input] (ndsp::FeelWobble& wobble) {
        return processInBlocks (input, block, [&] (auto& b) { wobble.process (b); });
    };

    auto a = preparedWobble (1.0f, 1234);
    auto b = preparedWobble (1.0f, 1234);
    auto other = preparedWobble (1.0f, 999);
    const auto first = run (a);
    const auto second = run (b);
    const auto third = run (other);

    // Replaying needs both steps: reset clears the running state, and the new seed restarts the
    // sequence of draws.
    a.reset();
    a.random.setSeed (1234);
    const auto again = run (a);

    // Without a run on another seed, the equalities would also hold for a unit that ignored its
    // random numbers. One differing sample is enough.
    bool differs = false;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            ASSERT_EQ (first.getSample (ch, i), second.getSample (ch, i));
            ASSERT_EQ (first.getSample (ch, i), again.getSample (ch, i));
            differs = differs || first.getSample (ch, i) != third.getSample (ch, i);
        }
    EXPECT_TRUE (differs);
}

TEST (FeelWobble, DelayStaysWithinTheCentrePlusOrMinusTheSweep)
{
    // On a ramp the mean of the two channels cancels the opposite gain drift and leaves
    // n - delay(n), plus a click of at most 0.35.
    auto wobble = preparedWobble (1.0f, 77);
    const int length = 3 * (int) rate;
    const auto ramp = makeBuffer (2, length, [] (int, int i) { return (float) i; });
    const auto out = processInBlocks (ramp, block, [&] (auto& b) { wobble.process (b); });

    double lowest = 1.0e9, highest = -1.0e9;
    // The first 20 ms, 960 samples, are skipped. The longest delay is about 223 samples, so from
    // here on every read falls on the ramp and not on the silent ring.
    for (int i = (int) (0.02 * rate); i < length; ++i)
    {
        const double mean = 0.5 * (out.getSample (0, i) + out.getSample (1, i));
        const double delayMs = (i - mean) / rate * 1000.0;
        lowest = std::min (lowest, delayMs);
        highest = std::max (highest, delayMs);
    }

    // 0.4 samples, about 0.008 ms, leaves room for the largest click. With a centre of 2.333 ms
    // and a swing of 2.304 ms, the delay must stay between about 0.021 and 4.646 ms.
    const double tolerance = 0.4 / rate * 1000.0;
    const double centreMs = wobble.latencySamples() / rate * 1000.0;
    EXPECT_GE (lowest, centreMs - 1.8 * 1.28 - tolerance);
    EXPECT_GE (lowest, 0.0);   // never ahead of the input
    EXPECT_LE (highest, centreMs + 1.8 * 1.28 + tolerance);
    EXPECT_GT (highest - lowest, 0.9); // the 6.3 Hz vibrato alone sweeps +-0.5 ms
}

TEST (FeelWobble, ChannelGainsDriftInOppositeDirections)
{
    auto wobble = preparedWobble (1.0f, 8);
    // A constant input looks the same at any delay, so the wobble's moving read position drops out
    // and the gain drift remains.
    const auto dc = makeBuffer (2, 4 * (int) rate, [] (int, int) { return 0.5f; });
    const auto out = processInBlocks (dc, block, [&] (auto& b) { wobble.process (b); });

    // 3.1 s into the 12.5 s drift cycle the sine is near its top: left up, right down by ~5 %.
    const int at = (int) (3.1 * rate);
    EXPECT_NEAR (out.getSample (0, at), 0.5f * 1.05f, 0.005f);
    EXPECT_NEAR (out.getSample (1, at), 0.5f * 0.95f, 0.005f);
}

//==============================================================================
TEST (RingModulator, FullDepthIsTheDcBlockedProduct)
{
    ndsp::RingModulator ring;
    ring.prepare (rate, 2);
    ring.carrier.setFrequency (440.0);
    ring.depth = 1.0f;

    const auto input = noise (2, 9000, 0.7f, 4);
    const auto out = processInBlocks (input, 300, [&] (auto& b) { ring.process (b); });

    // Reference in double: the product, then a one-pole DC blocker with its pole at 10 Hz.
    // The carrier phase steps in single precision, as the unit keeps it.
    const double pole = std::exp (-twoPi * 10.0 / rate);
    for (int ch = 0; ch < 2; ++ch)
    {
        double previousIn = 0.0, previousOut = 0.0;
        // The phase starts again at 0 for each channel because the unit drives both channels from
        // one carrier.
        float phase = 0.0f;
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const double product = std::sin (twoPi * phase) * input.getSample (ch, i);
            phase += (float) (440.0 / rate);
            if (phase >= 1.0f)
                phase -= 1.0f;
            // A constant product cancels in the difference, leaving the previous output to decay
            // by the pole, about 0.99869 per sample.
            const double blocked = product - previousIn + pole * previousOut;
            previousIn = product;
            previousOut = blocked;
            ASSERT_NEAR (out.getSample (ch, i), blocked, 2.0e-4) << ch << " @ " << i;
        }
    }
}

// The unit runs its blocks in chunks and lanes; every sample must still be the float a plain
// per-sample loop gives, across chunk edges, odd blocks, mono, and non-finite input.
TEST (RingModulator, ChunkedBlocksGiveThePerSampleLoopsFloats)
{
    // 3000 samples are no multiple of any of these block sizes, so each run also ends on a short
    // block.
    for (const int channels : { 1, 2 })
        for (const int blockSize : { 7, 64, 130, 512 })
        {
            ndsp::RingModulator ring;
            ring.prepare (rate, channels);
            ring.carrier.setFrequency (137.0);
            ring.depth = 0.7f;

            auto input = noise (channels, 3000, 0.9f, 11);
            input.setSample (0, 100, std::numeric_limits<float>::infinity());
            // In mono this index is channel 0 again, so one channel receives both non-finite
            // values; in stereo the NaN goes to the second.
            input.setSample (channels - 1, 901, std::numeric_limits<float>::quiet_NaN());
            input.setSample (0, 1500, 3.0e38f);   // a huge product overflows inside the blocker
            const auto out = processInBlocks (input, blockSize, [&] (auto& b) { ring.process (b); });

            ndsp::PhaseOscillator carrier;
            carrier.sampleRate = rate;
            carrier.setFrequency (137.0);
            float previousModulated[2] {}, previousOutput[2] {};
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                // The carrier steps once per frame, outside the channel loop, so both channels are
                // multiplied by the same sine.
                const float s = carrier.nextSine();
                for (int ch = 0; ch < channels; ++ch)
                {
                    const float x = ndsp::finiteOrZero (input.getSample (ch, i));
                    const float m = s * x;
                    // The coefficient comes from the unit, so this compares the loops and not how
                    // the pole is computed. Cleaning y before it is stored stops a non-finite
                    // value from feeding back.
                    const float y = ndsp::finiteOrZero (m - previousModulated[ch] + ring.coefficient * previousOutput[ch]);
                    previousModulated[ch] = m;
                    previousOutput[ch] = y;
                    const float expected = ndsp::finiteOrZero (x + (y - x) * 0.7f);
                    ASSERT_EQ (out.getSample (ch, i), expected) << channels << " ch, block " << blockSize << " @ " << i;
                }
            }
        }
}

TEST (RingModulator, ConstantProductIsBlocked)
{
    ndsp::RingModulator ring;
    ring.prepare (rate, 1);
    ring.carrier.phase = 0.25f; // a still carrier at its top: the product is the input
    ring.depth = 1.0f;
    const auto dc = makeBuffer (1, (int) rate, [] (int, int) { return 0.8f; });
    const auto out = processInBlocks (dc, block, [&] (auto& b) { ring.process (b); });

    // The filter starts from zero, so the first sample passes whole. One second later the
    // remainder has shrunk by exp(-62.8), far below the limit.
    EXPECT_NEAR (out.getSample (0, 0), 0.8f, 1.0e-6f);
    EXPECT_LT (std::abs (out.getSample (0, (int) rate - 1)), 1.0e-3f);
}

TEST (RingModulator, NoDepthLeavesTheAudioAndClearsTheFilter)
{
    ndsp::RingModulator ring;
    ring.prepare (rate, 2);
    ring.carrier.setFrequency (200.0);
    ring.depth = 0.5f;
    auto warm = noise (2, 256, 0.5f);
    ring.process (warm);
    // The filter must hold something here, or the zeros checked at the end would prove nothing.
    ASSERT_NE (ring.previousOutput[1], 0.0f);

    ring.depth = 0.0f;
    const auto input = noise (2, 256, 0.5f, 9);
    auto b = input;
    ring.process (b);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_EQ (b.getSample (ch, i), input.getSample (ch, i));
    for (int ch = 0; ch < 2; ++ch)
    {
        // Cleared history means that raising the depth again starts the blocker from silence, not
        // from the remains of older audio.
        EXPECT_EQ (ring.previousModulated[ch], 0.0f);
        EXPECT_EQ (ring.previousOutput[ch], 0.0f);
    }
}

//==============================================================================
TEST (Saturator, SetDriveSpansOneToTheMaximumAndNormalisesTheTop)
{
    ndsp::Saturator saturator;
    saturator.setDrive (0.0f, 4.0f);
    EXPECT_FLOAT_EQ (saturator.drive, 1.0f);
    saturator.setDrive (1.0f, 4.0f);
    EXPECT_FLOAT_EQ (saturator.drive, 4.0f);
    // 1 / tanh(4) is about 1.00067, the factor that brings a full-scale input at this drive back
    // to 1 after the tanh.
    EXPECT_NEAR (saturator.normaliser, 1.0f / std::tanh (4.0f), 1.0e-6f);
}

TEST (SpaceUnit, MonoPreparationLeavesTheSecondChannel)
{
    ndsp::SpaceUnit unit;
    unit.prepare (rate, 1, block);
    EXPECT_EQ (unit.numChannels, 1);
    unit.setParameters (0.8f, 0.7f, 0.3f, 10.0f, 0.0f, 1.0f);

    // The buffer has two channels although the unit was prepared for one, so the second must come
    // back bit for bit.
    const auto input = noise (2, 8 * block, 0.5f);
    const auto out = processInBlocks (input, block, [&] (auto& b) { unit.process (b); });
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (1, i), input.getSample (1, i));
    // Guards against a unit that passes the check above by producing nothing at all.
    EXPECT_GT (rms (out, 0), 1.0e-3);

    // Channel counts above two are held at two.
    unit.prepare (rate, 7, block);
    EXPECT_EQ (unit.numChannels, 2);
}
