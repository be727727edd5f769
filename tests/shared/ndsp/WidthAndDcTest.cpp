/*
 * Checks the stereo widener through mid and side, half the sum and half the difference of the
 * channels, and the DC blocker through its decay time and the audio it leaves. The widener must
 * keep the mid, scale an existing side and derive a new side from the mid after a delay. It must
 * also return its input bit for bit when it has nothing to widen. Both processors carry state from
 * sample to sample, so each measurement starts with a new object.
 */
#include <gtest/gtest.h>

#include "DcBlocker.h"
#include "MeasurementSignals.h"
#include "StereoWidener.h"

#include <cmath>

TEST (StereoWidener, KeepsTheMidAndScalesTheSide)
{
    constexpr double rate = 48000.0;
    auto input = measure::pinkNoise (2, 9600, 0.5f, 17);

    for (float amount : { 0.25f, 0.5f, 1.0f })
    {
        ndsp::StereoWidener widener;
        widener.prepare (rate, 2);
        widener.amount = amount;
        auto out = input;
        widener.process (out);

        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            // The side may change freely, but the mono sum may not: whatever is added to one
            // channel must be taken from the other.
            const float midIn = 0.5f * (input.getSample (0, i) + input.getSample (1, i));
            const float midOut = 0.5f * (out.getSample (0, i) + out.getSample (1, i));
            ASSERT_NEAR (midOut, midIn, 1.0e-6f) << amount << " at " << i;
        }
    }

    // A pure side signal has no mid to decorrelate: it is only scaled by 1 + amount.
    auto side = measure::makeBuffer (2, 4800, [&] (int ch, int i) { return ch == 0 ? input.getSample (0, i) : -input.getSample (0, i); });
    // With amount 0.5, a left sample of 0.2 and a right of -0.2 must become 0.3 and -0.3.
    for (float amount : { 0.5f, 1.0f })
    {
        ndsp::StereoWidener widener;
        widener.prepare (rate, 2);
        widener.amount = amount;
        auto out = side;
        widener.process (out);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_NEAR (out.getSample (ch, i), (1.0f + amount) * side.getSample (ch, i), 1.0e-6f) << amount;
    }
}

// An impulse on both channels: the side that appears is the mid 12 ms later, through two
// unit-energy all-passes, at 0.45 of its level.
TEST (StereoWidener, MonoInputGainsADelayedDecorrelatedSide)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        ndsp::StereoWidener widener;
        widener.prepare (rate, 2);
        widener.amount = 1.0f;
        auto impulse = measure::makeBuffer (2, static_cast<int> (rate * 0.1), [] (int, int i) { return i == 0 ? 1.0f : 0.0f; });
        widener.process (impulse);

        // Truncated to whole samples: 529 at 44.1 kHz and 576 at 48 kHz.
        const int delay = static_cast<int> (0.012 * rate);
        double sideEnergy = 0.0;
        for (int i = 0; i < impulse.getNumSamples(); ++i)
        {
            const float side = 0.5f * (impulse.getSample (0, i) - impulse.getSample (1, i));
            if (i < delay)
            {
                // Before the delay has passed the two channels must be identical, so the
                // comparison is exact.
                ASSERT_EQ (side, 0.0f) << i;
            }
            sideEnergy += side * side;
        }

        EXPECT_NEAR (0.5f * (impulse.getSample (0, 0) - impulse.getSample (1, 0)), 0.0f, 1.0e-7f);
        // The mid impulse is 1, and 0.36 of it passes the all-passes without further delay, giving
        // 0.162 in the side's first sample.
        EXPECT_NEAR (0.5f * (impulse.getSample (0, delay) - impulse.getSample (1, delay)), 0.45f * 0.36f, 1.0e-6f) << rate;
        // All-passes spread energy in time without changing it, so the side's total is 0.45
        // squared, 0.2025. The first sample holds only about 0.026 of that, which is why the
        // buffer runs on for some 88 ms after the delay.
        EXPECT_NEAR (sideEnergy, 0.45 * 0.45, 1.0e-5) << rate;
    }
}

TEST (StereoWidener, PassesAudioUnchangedWhenItCannotWiden)
{
    auto input = measure::pinkNoise (2, 2048, 0.5f, 3);
    auto monoInput = measure::pinkNoise (1, 2048, 0.5f, 3);

    struct Case { const char* name; int preparedChannels; float amount; bool monoBuffer; };
    const Case cases[] = {
        { "prepared for one channel", 1, 1.0f, false },
        { "one-channel buffer", 2, 1.0f, true },
        { "amount 0", 2, 0.0f, false },
        { "never prepared", 0, 1.0f, false },
    };

    for (const auto& c : cases)
    {
        ndsp::StereoWidener widener;
        // A count of 0 skips this call, leaving the widener as constructed.
        if (c.preparedChannels > 0)
            widener.prepare (48000.0, c.preparedChannels);
        widener.amount = c.amount;

        const auto& reference = c.monoBuffer ? monoInput : input;
        auto out = reference;
        widener.process (out);
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), reference.getSample (ch, i)) << c.name;
    }
}

TEST (DcBlocker, OffsetFallsTo1OverEInAbout32ms)
{
    // The default coefficient is the one for 5 Hz at 44.1 kHz, so other rates need it computed
    // again.
    EXPECT_NEAR (ndsp::DcBlocker::coefficientFor (5.0, 44100.0), ndsp::DcBlocker().coefficient, 1.0e-6f);

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        ndsp::DcBlocker blocker;
        blocker.coefficient = ndsp::DcBlocker::coefficientFor (5.0, rate);
        blocker.reset();

        auto step = measure::makeBuffer (1, static_cast<int> (rate * 0.1), [] (int, int) { return 1.0f; });
        blocker.process (step);

        // Finds the first sample at or below 1/e, about 0.368. If the step never fell that far,
        // the index would stop at the buffer's end and read as 100 ms, failing the check.
        int crossing = 0;
        while (crossing < step.getNumSamples() && step.getSample (0, crossing) > std::exp (-1.0f))
            ++crossing;

        // A 5 Hz corner has a time constant of 1 / (2 pi 5) s, or 31.8 ms: about 1404 samples at
        // 44.1 kHz and 1528 at 48 kHz.
        EXPECT_NEAR (crossing / rate * 1000.0, 1000.0 / (2.0 * measure::pi * 5.0), 0.1) << rate;
    }
}

TEST (DcBlocker, PassesAudioOnEightChannelsAndLeavesTheRestAlone)
{
    constexpr double rate = 48000.0;
    auto input = measure::makeBuffer (10, 48000, [=] (int, int i) {
        return 0.5f + 0.5f * static_cast<float> (std::sin (2.0 * measure::pi * 1000.0 * i / rate));
    });

    ndsp::DcBlocker blocker;
    blocker.coefficient = ndsp::DcBlocker::coefficientFor (5.0, rate);
    blocker.reset();
    auto out = input;
    blocker.process (out);

    // Half a second is almost 16 time constants, so the 0.5 offset has decayed to below a
    // millionth.
    const int lastSecondHalf = 24000;
    for (int ch = 0; ch < 8; ++ch)
    {
        double mean = 0.0;
        for (int i = lastSecondHalf; i < 48000; ++i)
            mean += out.getSample (ch, i);
        // The window holds 500 whole cycles of the 1 kHz sine, which therefore averages to zero
        // and leaves only remaining offset in the mean. The RMS check then shows that the sine
        // itself kept its level.
        mean /= 24000.0;
        EXPECT_NEAR (mean, 0.0, 1.0e-3) << ch;
        EXPECT_NEAR (out.getRMSLevel (ch, lastSecondHalf, 24000), 0.5f / std::sqrt (2.0f), 1.0e-3f) << ch;
    }

    // Channels 8 and 9 must keep their offset untouched; every 97th sample is compared.
    for (int ch = 8; ch < 10; ++ch)
        for (int i = 0; i < 48000; i += 97)
            ASSERT_EQ (out.getSample (ch, i), input.getSample (ch, i)) << ch;
}
