/*
 * Runs ClickClipRepair on synthetic signals whose undamaged form is known and compares the output
 * with that form, shifted by the stage's fixed delay. repair() prepares a stage, sets both amounts
 * and pushes the signal through in blocks; alignedError() turns the shifted difference into an
 * energy, and the tests judge ratios of such energies in decibels. Tests that also read a meter
 * pass in their own stage, because its counts must outlive the run. The last two call the stage
 * directly, with buffers whose channel count differs from the prepared one.
 */
#include "ClickClipRepair.h"
#include "RepairSignals.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace repair_signals;
using dovetone::ClickClipRepair;

namespace
{

constexpr int latency = ClickClipRepair::latencySamples;

// Every channel gets the same signal and only the first comes back. With stage null a local object
// does the work and its meters are lost on return.
Signal repair (const Signal& input, float declick, float declip, int channels = 1, ClickClipRepair* stage = nullptr,
               int blockSize = 512)
{
    ClickClipRepair local;
    ClickClipRepair& r = stage != nullptr ? *stage : local;
    r.prepare (rate, channels);
    r.setDeclick (declick);
    r.setDeclip (declip);
    return runBlocks (input, channels, blockSize, [&] (auto& block) { r.process (block); });
}

/** Energy of (output aligned by the stage's delay) - reference over [from, end). */
double alignedError (const Signal& output, const Signal& reference, int from)
{
    double e = 0.0;
    // The last latency samples of the reference are left out, since their delayed counterparts
    // would lie past the end of output.
    for (size_t i = static_cast<size_t> (from); i + latency < output.size(); ++i)
    {
        const double d = output[i + latency] - reference[i];
        e += d * d;
    }
    return e;
}

/** A quiet two-tone bed, each tone at -20 dBFS. */
Signal sinePair (int n)
{
    return sum (sine (n, 220.0, 0.1), sine (n, 1130.0, 0.1, 0.7));
}

} // namespace

TEST (ClickClipRepair, WithBothAmountsOffTheOutputIsTheDelayedInput)
{
    const int n = 6000;
    Signal input = sum (whiteNoise (n, 0.2, 4u), sine (n, 300.0, 0.5));
    input[2000] = 0.9f;   // a click it must leave alone
    // Blocks of 77 do not divide 6000 (77 full blocks and one of 71), so the delay must carry
    // across uneven block edges. The comparison below is exact, with no tolerance.
    const Signal out = repair (input, 0.0f, 0.0f, 2, nullptr, 77);

    for (int i = 0; i < n; ++i)
        ASSERT_EQ (out[static_cast<size_t> (i)], i < latency ? 0.0f : input[static_cast<size_t> (i - latency)]) << i;
}

struct ClickCase
{
    float spike;
    float declick;
};

class ClickRepairCases : public ::testing::TestWithParam<ClickCase> {};

// Ten single-sample spikes a second, alternating in sign, on a two-tone signal.
TEST_P (ClickRepairCases, SpikesAreRedrawnAndCounted)
{
    const auto c = GetParam();
    const int n = static_cast<int> (4.0 * rate) + 1000;
    const Signal clean = sinePair (n);
    Signal input = clean;
    double clickEnergy = 0.0;
    for (int k = 0; k < 40; ++k)
    {
        // One spike per 4800 samples makes ten a second, and the last term shifts each by 0 to 199
        // samples so the spacing varies: k = 1 lands at 7237, k = 39 at 189643.
        const size_t at = static_cast<size_t> (2400 + k * 4800 + (k * 37) % 200);
        const float spike = (k % 2 == 0 ? 1.0f : -1.0f) * c.spike;
        input[at] += spike;
        clickEnergy += static_cast<double> (spike) * spike;
    }

    ClickClipRepair stage;
    const Signal out = repair (input, c.declick, 0.0f, 1, &stage);
    const double belowDb = decibels (clickEnergy / alignedError (out, clean, 0));
    std::printf ("[ declick ] spikes %.1f, declick %.0f %%: error %.1f dB below the clicks, rate %.2f/s\n",
                 c.spike, 100.0 * c.declick, belowDb, stage.getClickRate());
    // 30 dB leaves at most a thousandth of the added energy: forty spikes of 0.5 hold 40 x 0.25 =
    // 10, so the summed squared error may reach 0.01.
    EXPECT_GE (belowDb, 30.0);

    // A leaky two-second count of ten onsets a second, read 4 s in (just after a spike).
    EXPECT_NEAR (stage.getClickRate(), 10.0 * (1.0 - std::exp (-2.0)), 0.8);
}

INSTANTIATE_TEST_SUITE_P (SpikeSizes, ClickRepairCases,
                          ::testing::Values (ClickCase { 0.5f, 0.2f }, ClickCase { 0.5f, 1.0f },
                                             ClickCase { 0.2f, 0.2f }, ClickCase { 0.2f, 0.6f }, ClickCase { 0.2f, 1.0f }),
                          [] (const auto& info) {
                              // Test names may hold only letters, digits and underscores, so
                              // fractions are scaled to whole numbers: { 0.5, 0.2 } becomes
                              // spike5tenths_declick20.
                              return "spike" + std::to_string (static_cast<int> (10.0f * info.param.spike)) + "tenths_declick"
                                   + std::to_string (static_cast<int> (100.0f * info.param.declick));
                          });

TEST (ClickClipRepair, ClickRateSettlesNearTheClickFrequency)
{
    const int n = static_cast<int> (12.0 * rate);
    Signal input = sinePair (n);
    for (int at = 2400; at < n; at += 4800)
        input[static_cast<size_t> (at)] += 0.4f;

    ClickClipRepair stage;
    stage.prepare (rate, 1);
    stage.setDeclick (0.0f);   // measuring does not need repairing
    std::vector<float> rates;
    int pos = 0;
    runBlocks (input, 1, 480, [&] (auto& block) {
        stage.process (block);
        pos += block.getNumSamples();
        // With blocks of 480 this holds at every 50th block, so a reading is stored each half
        // second: rates[3] is taken at 2 s, the 24th and last at 12 s.
        if (pos % 24000 == 0)
            rates.push_back (stage.getClickRate());
    });

    // Two seconds in, the count has reached about 1 - 1/e of its end value.
    ASSERT_GE (rates.size(), 24u);
    EXPECT_NEAR (rates[3], 10.0 * (1.0 - std::exp (-1.0)), 0.8);
    EXPECT_NEAR (rates.back(), 10.0, 0.6);
}

TEST (ClickClipRepair, CleanSpeechIsBarelyTouched)
{
    const auto& speech = sharedSpeech();
    const Signal out = repair (speech.clean, 0.15f, 0.25f);
    const double belowDb = decibels (energy (speech.clean, 0, static_cast<int> (speech.clean.size()))
                                     / alignedError (out, speech.clean, 0));
    std::printf ("[ declick ] clean speech, declick 15 %%, declip 25 %%: change %.1f dB below the signal\n", belowDb);
    EXPECT_GE (belowDb, 30.0);
}

struct ClipCase
{
    // Sets how long each flat top lasts. A 1.08 sine clipped at 0.9 has flat tops of about 18.6 %
    // of a cycle, near 45 samples at 200 Hz and 224 at 40 Hz.
    double hz;
    bool repaired;   // false: the flat tops are too long to redraw
};

class ClipRepairCases : public ::testing::TestWithParam<ClipCase> {};

TEST_P (ClipRepairCases, FlatTopsAreRedrawnUnlessTooLong)
{
    const auto c = GetParam();
    const int n = static_cast<int> (rate);
    const Signal original = sine (n, c.hz, 1.08);
    Signal clipped (original.size());
    for (size_t i = 0; i < original.size(); ++i)
        clipped[i] = std::clamp (original[i], -0.9f, 0.9f);

    ClickClipRepair stage;
    const Signal out = repair (clipped, 0.0f, 0.5f, 1, &stage);
    EXPECT_GT (stage.getClipFraction(), 0.0f);

    if (c.repaired)
    {
        // The clipped input is delayed first so that alignedError() shifts it just as it shifts
        // the stage's output; both errors then cover the same samples.
        const double clippedError = alignedError (delayed (clipped, latency), original, 2000);
        const double repairedError = alignedError (out, original, 2000);
        std::printf ("[ declip ] %.0f Hz sine clipped at 0.9: error %.1f dB below the clipped one's\n",
                     c.hz, decibels (clippedError / repairedError));
        EXPECT_GE (decibels (clippedError / repairedError), 20.0);
    }
    else
    {
        for (int i = latency; i < n; ++i)
            ASSERT_EQ (out[static_cast<size_t> (i)], clipped[static_cast<size_t> (i - latency)]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Frequencies, ClipRepairCases,
                          ::testing::Values (ClipCase { 200.0, true }, ClipCase { 40.0, false }),
                          [] (const auto& info) { return std::to_string (static_cast<int> (info.param.hz)) + "Hz"; });

TEST (ClickClipRepair, ChannelsBeyondThePreparedOnesPassUndelayed)
{
    ClickClipRepair stage;
    stage.prepare (rate, 1);
    stage.setDeclick (1.0f);
    juce::AudioBuffer<float> block (2, 512);
    for (int i = 0; i < 512; ++i)
    {
        block.setSample (0, i, 0.1f);
        // i / 512 is exact in a float and differs at every sample, so a delay of even one sample
        // would fail the comparison.
        block.setSample (1, i, static_cast<float> (i) / 512.0f);
    }
    stage.process (block);
    for (int i = 0; i < 512; ++i)
    {
        ASSERT_EQ (block.getSample (1, i), static_cast<float> (i) / 512.0f);
        ASSERT_EQ (block.getSample (0, i), i < latency ? 0.0f : 0.1f);
    }
}

TEST (ClickClipRepair, AChannelBackFromAMonoStretchReplaysNothingOld)
{
    ClickClipRepair stage;
    stage.prepare (rate, 2);
    juce::AudioBuffer<float> stereo (2, 4096), mono (1, 1024);

    // Loud stereo fills both rings, a mono stretch follows, then stereo silence.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            stereo.setSample (ch, i, 0.5f);
    stage.process (stereo);
    mono.clear();
    // Only channel 0 gets samples here. Anything still held for channel 1 would be the old 0.5,
    // which must not come out in the silent block that follows.
    stage.process (mono);
    stereo.clear();
    stage.process (stereo);

    EXPECT_EQ (stereo.getMagnitude (1, 0, 4096), 0.0f);
}
