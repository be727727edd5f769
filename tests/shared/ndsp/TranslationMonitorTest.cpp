/*
 * Checks the monitor's voiced modes by what they do to audio: gain at single frequencies, exact
 * pass-through when no mode is chosen, clamping of mode numbers, mono summing, and filter state
 * carried across blocks. Gains come from a helper that runs a sine through a fresh monitor, while
 * the other tests compare buffers sample by sample, often against a second monitor set up
 * differently. Preparing comes before processing throughout, but the mode may be set on either
 * side of it.
 */
#include <gtest/gtest.h>

#include "EffectUnitSignals.h"
#include "TranslationMonitor.h"

using namespace effect_signals;

namespace
{
constexpr double rate = 48000.0;

// Steady-state gain of a mode at one frequency, in dB, measured on a sine.
double gainDb (int mode, double hz, double sampleRate = rate)
{
    // A monitor made for this call starts with no filter history, so one measurement cannot colour
    // the next.
    ndsp::TranslationMonitor monitor;
    monitor.prepare (sampleRate, 1);
    monitor.setMode (mode);
    const int n = static_cast<int> (sampleRate);
    auto signal = sine (1, n, hz, sampleRate, 0.5f);
    monitor.process (signal);
    // One second is processed and only its second half measured, once the filters' onset has died
    // away. Half a second holds a whole number of half cycles for any whole-number frequency (7.5
    // cycles at 15 Hz), so the sine's RMS is not biased by where the window cuts. The input RMS is
    // 0.5 / sqrt(2), about 0.354, hence an unchanged sine reads 0 dB.
    return decibels (rms (signal, 0, n / 2, n / 2) / (0.5 / std::sqrt (2.0)));
}
} // namespace

TEST (TranslationMonitor, ModesShapeTheBandAsVoiced)
{
    using M = ndsp::TranslationMonitor;
    // Each gain must lie between both limits, so a band meant to be cut still fails if it drops
    // more than 60 dB.
    struct Case { int mode; double hz; double lowDb, highDb; };
    const Case cases[] = {
        { M::phone, 100.0, -60.0, -25.0 },  // small speaker: no bass
        { M::phone, 2400.0, 3.5, 6.0 },     // the +5 dB presence peak
        { M::phone, 12000.0, -60.0, -20.0 },
        { M::laptop, 80.0, -60.0, -15.0 },
        { M::laptop, 3200.0, 2.0, 4.0 },
        { M::laptop, 20000.0, -60.0, -6.0 },
        { M::club, 15.0, -60.0, -6.0 },
        { M::club, 70.0, 3.0, 6.0 },        // the sub bump
        { M::club, 1000.0, -0.5, 0.5 },
        { M::club, 20000.0, -60.0, -6.0 },
    };

    for (const auto& c : cases)
    {
        const double db = gainDb (c.mode, c.hz);
        EXPECT_GE (db, c.lowDb) << M::settingsFor (c.mode).name << " at " << c.hz << " Hz";
        EXPECT_LE (db, c.highDb) << M::settingsFor (c.mode).name << " at " << c.hz << " Hz";
    }
}

TEST (TranslationMonitor, OffPassesUnchangedAndModesAreClamped)
{
    // No mode is set before the first pass, so this also pins the default state to bit-exact
    // pass-through.
    ndsp::TranslationMonitor monitor;
    monitor.prepare (rate, 2);
    const auto input = noise (2, 2048, 0.7f, 61);
    auto output = input;
    monitor.process (output);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i));

    struct Case { int requested, mode; const char* name; };
    // Requests outside 0 to 3 land on the nearest end: -4 becomes 0 and 17 becomes 3.
    for (const auto& c : { Case { -4, 0, "OFF" }, Case { 1, 1, "PHONE" }, Case { 2, 2, "LAPTOP" }, Case { 3, 3, "CLUB" },
                           Case { 17, 3, "CLUB" } })
    {
        monitor.setMode (c.requested);
        EXPECT_EQ (monitor.mode, c.mode);
        EXPECT_STREQ (ndsp::TranslationMonitor::settingsFor (monitor.mode).name, c.name);
    }
}

TEST (TranslationMonitor, PhoneSumsToMonoWhileTheOthersKeepTheImage)
{
    // The channels differ in both frequency and sign, so neither the average nor the difference
    // vanishes and a wrong downmix shows up.
    const auto input = makeBuffer (2, 4096, [] (int ch, int i) {
        return 0.5f * std::sin (0.02f * static_cast<float> (i) * (ch == 0 ? 3.0f : 5.0f)) * (ch == 0 ? 1.0f : -1.0f);
    });

    for (const int mode : { 1, 2, 3 })
    {
        ndsp::TranslationMonitor stereo, leftAlone;
        stereo.prepare (rate, 2);
        leftAlone.prepare (rate, 1);
        stereo.setMode (mode);
        leftAlone.setMode (mode);

        auto out = input;
        stereo.process (out);

        // What a mono monitor makes of the left channel, or of the mono sum for PHONE.
        auto reference = makeBuffer (1, 4096, [&] (int, int i) {
            // The average, with its factor of 0.5, is taken before filtering. The one-channel
            // monitor then applies the mode's filters to it without any summing of its own.
            return mode == 1 ? (input.getSample (0, i) + input.getSample (1, i)) * 0.5f : input.getSample (0, i);
        });
        leftAlone.process (reference);

        double sideEnergy = 0.0;
        for (int i = 0; i < 4096; ++i)
        {
            ASSERT_FLOAT_EQ (out.getSample (0, i), reference.getSample (0, i)) << "mode " << mode << " at " << i;
            // Absolute differences cannot cancel, so a total of exactly 0 means the two outputs
            // are equal at every sample.
            sideEnergy += std::abs (out.getSample (0, i) - out.getSample (1, i));
        }
        if (mode == 1)
            EXPECT_EQ (sideEnergy, 0.0);
        else
            EXPECT_GT (sideEnergy, 1.0);
    }
}

TEST (TranslationMonitor, MonoEngineFiltersOneChannelAndSumsNothing)
{
    ndsp::TranslationMonitor monitor;
    monitor.prepare (rate, 1);
    monitor.setMode (ndsp::TranslationMonitor::phone);
    const auto input = noise (2, 2048, 0.7f, 62);
    auto out = input;
    monitor.process (out);

    // The buffer has two channels but the monitor was prepared for one: the second must come back
    // bit for bit, while the first loses at least a fifth of its RMS to the phone filters.
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (out.getSample (1, i), input.getSample (1, i));
    EXPECT_LT (rms (out, 0), 0.8 * rms (input, 0));
}

TEST (TranslationMonitor, SettingTheSameModeEveryBlockKeepsTheFilterRunning)
{
    const auto input = noise (2, 4096, 0.7f, 63);
    ndsp::TranslationMonitor once, everyBlock;
    once.prepare (rate, 2);
    everyBlock.prepare (rate, 2);
    once.setMode (ndsp::TranslationMonitor::laptop);

    auto whole = input;
    once.process (whole);
    // The mode is set again before each of the 64 blocks. If that cleared the filter states, the
    // output would part from the single pass at a block boundary, from sample 64 on.
    const auto blocks = processInBlocks (input, 64, [&] (auto& b) {
        everyBlock.setMode (ndsp::TranslationMonitor::laptop);
        everyBlock.process (b);
    });

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (blocks.getSample (ch, i), whole.getSample (ch, i));
}

TEST (TranslationMonitor, PrepareRecomputesTheModeForTheNewRateAndLowRatesStayStable)
{
    ndsp::TranslationMonitor monitor;
    monitor.setMode (ndsp::TranslationMonitor::phone);   // before prepare: remembered, not computed
    monitor.prepare (96000.0, 2);
    EXPECT_NEAR (gainDb (1, 2400.0, 96000.0), 5.0, 1.0);

    // Both channels carry the same sine, so the phone mode's averaging leaves the level alone and
    // the result can be held against the one-channel gain, where the mode was set after preparing.
    // The measured 4800 samples are 120 whole cycles.
    auto probe = sine (2, 9600, 2400.0, 96000.0, 0.5f);
    monitor.process (probe);
    EXPECT_NEAR (decibels (rms (probe, 0, 4800, 4800) / (0.5 / std::sqrt (2.0))), gainDb (1, 2400.0, 96000.0), 0.01);

    // 13 kHz and 12 kHz corners lie above Nyquist at 22.05 kHz: the filters must still be sane.
    for (const int mode : { 2, 3 })
    {
        // Nyquist is 11025 Hz here. 1 kHz lies well inside the passband, so a finite gain near 0
        // dB shows that the high corners did not upset the filters.
        const double db = gainDb (mode, 1000.0, 22050.0);
        EXPECT_TRUE (std::isfinite (db));
        EXPECT_NEAR (db, 0.0, 1.5) << mode;
    }
}
