/*
 * Tests the path from audio to suggested settings in two halves. The analyser tests feed signals
 * through in blocks and check the smoothed levels: their scale, stereo handling, smoothing, reset
 * and behaviour at low sample rates. The mapping tests skip the audio and hand levels and stage
 * measurements straight to suggestAuto, covering silence, the ends of the ranges and broken
 * numbers. One sine test runs both halves together.
 */
#include "AutoSuggestion.h"
#include "InputAnalyser.h"
#include "RepairSignals.h"

#include <gtest/gtest.h>

#include <limits>

using namespace repair_signals;
using dovetone::AutoSuggestion;
using dovetone::InputAnalyser;
using dovetone::StageMeasurements;
using dovetone::suggestAuto;

namespace
{

using Levels = std::array<float, InputAnalyser::numLevels>;

// Starts from a fresh analyser each time and returns the levels after the last block, so the
// signal must be long enough for the smoothing to settle.
Levels analyse (const Signal& x, int channels, double sampleRate = rate)
{
    InputAnalyser analyser;
    analyser.prepare (sampleRate, 512);
    runBlocks (x, channels, 512, [&] (auto& block) { analyser.process (block); });
    return analyser.getLevels();
}

/** Only the wide band carries level: every band share is 0. */
constexpr Levels wideOnly { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f };

} // namespace

// A full-scale sine has an RMS of 0.707. Nearly all of it lies in the lowest band, so that band's
// share is about 1 and room reaches 70, while boxy stays at 5.
TEST (InputAnalyser, FullScaleLowSineAsksForRoomNotBox)
{
    const auto levels = analyse (sine (static_cast<int> (rate), 70.0, 1.0), 1);
    EXPECT_NEAR (levels[InputAnalyser::wideBand], 1.0 / std::sqrt (2.0), 0.01);
    EXPECT_NEAR (levels[0], levels[InputAnalyser::wideBand], 0.02);   // the band's peak is 0 dB

    const auto s = suggestAuto (levels, {});
    ASSERT_TRUE (s.ok);
    EXPECT_FLOAT_EQ (s.room, 70.0f);
    EXPECT_FLOAT_EQ (s.boxy, 5.0f);
}

// Compared exactly, without a tolerance: a second identical channel must not change a single bit
// of the result.
TEST (InputAnalyser, MonoEqualsEqualChannelStereo)
{
    const Signal x = sum (whiteNoise (30000, 0.1, 2u), sine (30000, 400.0, 0.2));
    EXPECT_EQ (analyse (x, 1), analyse (x, 2));
}

// Samples alternating between 0.5 and -0.5 have an RMS of exactly 0.5 in every block, so the only
// thing that moves the level is the smoothing. After six blocks it is 0.5 x 0.623, about 0.311,
// which is why the check after the reset uses 0.3.
TEST (InputAnalyser, LevelsFollowBlocksWithOnePoleSmoothing)
{
    InputAnalyser analyser;
    analyser.prepare (rate, 512);
    juce::AudioBuffer<float> block (1, 512);
    for (int i = 0; i < 512; ++i)
        block.setSample (0, i, i % 2 == 0 ? 0.5f : -0.5f);

    // Each block moves the level 15 % of the way: after six, 1 - 0.85^6 of it.
    for (int b = 0; b < 6; ++b)
        analyser.process (block);
    EXPECT_NEAR (analyser.getLevel (InputAnalyser::wideBand), 0.5 * (1.0 - std::pow (0.85, 6.0)), 1.0e-5);

    // A reset keeps the levels; a prepare clears them.
    analyser.reset();
    EXPECT_GT (analyser.getLevel (InputAnalyser::wideBand), 0.3f);
    analyser.prepare (rate, 512);
    EXPECT_EQ (analyser.getLevel (InputAnalyser::wideBand), 0.0f);
}

TEST (InputAnalyser, TopBandStaysStableAtLowRates)
{
    // The 11 kHz band sits past Nyquist at 22.05 kHz and below.
    for (double lowRate : { 8000.0, 16000.0, 22050.0 })
    {
        const auto levels = analyse (whiteNoise (static_cast<int> (lowRate), 0.3, 8u), 2, lowRate);
        // Finite and bounded levels show that no filter has blown up; the check after the loop
        // makes sure the top band still passes signal and was not simply muted.
        for (float level : levels)
        {
            EXPECT_TRUE (std::isfinite (level)) << lowRate;
            EXPECT_LT (level, 0.4f) << lowRate;
        }
        EXPECT_GT (levels[4], 0.01f) << lowRate;
    }
}

// One row of the mapping table. An empty measured takes the defaults of StageMeasurements, and an
// expected of { false } means that no suggestion is given.
struct MappingCase
{
    const char* name;
    Levels levels;
    StageMeasurements measured;
    AutoSuggestion expected;   // fields compared: all but ok when ok
};

class AutoMapping : public ::testing::TestWithParam<MappingCase> {};

// Expected fix is 45 plus a sixth of room, boxy and harsh together: 10 + 5 + 5 gives 48.33, and 70
// + 70.625 + 80 gives 81.77. The noise floor rows fit a ramp from -80 dB, capped at 65: -60 dB
// gives 65 x 20 / 38, about 34.2, and -61 dB gives 32.5.
TEST_P (AutoMapping, GivesTheSuggestedValues)
{
    const auto c = GetParam();
    const auto s = suggestAuto (c.levels, c.measured);
    // Checked first, because without a suggestion the remaining fields carry no expected values.
    ASSERT_EQ (s.ok, c.expected.ok) << c.name;
    if (! s.ok)
        return;

    // The order here numbers the fields in the failure message: field 0 is fix, field 7 is nr and
    // field 10 is hum.
    const std::pair<float, float> fields[] { { s.fix, c.expected.fix }, { s.room, c.expected.room },
                                             { s.boxy, c.expected.boxy }, { s.harsh, c.expected.harsh },
                                             { s.body, c.expected.body }, { s.air, c.expected.air },
                                             { s.width, c.expected.width }, { s.nr, c.expected.nr },
                                             { s.declick, c.expected.declick }, { s.declip, c.expected.declip },
                                             { s.hum, c.expected.hum } };
    for (size_t i = 0; i < std::size (fields); ++i)
        EXPECT_NEAR (fields[i].first, fields[i].second, 0.01f) << c.name << ", field " << i;
}

// The expected records list their values in the member order of AutoSuggestion.
INSTANTIATE_TEST_SUITE_P (
    Cases, AutoMapping,
    ::testing::Values (
        MappingCase { "silence", { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.00009f }, {}, { false } },
        // room 10, boxy 5, harsh 5: fix 20 / 6 + 45; a thin, dull voice asks for most body and air.
        MappingCase { "bands empty, floor -100 dB", wideOnly, { -100.0f, 0.0f, 0.0f, 0.0f },
                      { true, 48.3333f, 10.0f, 5.0f, 5.0f, 70.0f, 75.0f, 25.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
        MappingCase { "floor -60 dB", wideOnly, { -60.0f, 0.0f, 0.0f, 0.0f },
                      { true, 48.3333f, 10.0f, 5.0f, 5.0f, 70.0f, 75.0f, 25.0f, 65.0f * 20.0f / 38.0f, 0.0f, 0.0f, 0.0f } },
        MappingCase { "stage meters at their tops", wideOnly, { -10.0f, 50.0f, 0.5f, 1.0f },
                      { true, 48.3333f, 10.0f, 5.0f, 5.0f, 70.0f, 75.0f, 25.0f, 65.0f, 60.0f, 70.0f, 70.0f } },
        MappingCase { "stage meters halfway", wideOnly, { -61.0f, 3.1f, 0.01025f, 0.17f },
                      { true, 48.3333f, 10.0f, 5.0f, 5.0f, 70.0f, 75.0f, 25.0f, 32.5f, 30.0f, 35.0f, 35.0f } },
        // Every share at 1: room 70, boxy 5 + 75 x 0.875, harsh 80, body 20, air 20.
        MappingCase { "every band as loud as the whole", { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }, {},
                      { true, 220.625f / 6.0f + 45.0f, 70.0f, 70.625f, 80.0f, 20.0f, 20.0f, 25.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
        MappingCase { "broken levels", { std::numeric_limits<float>::quiet_NaN(), 1.0e30f, -5.0f, 0.0f, 0.0f, 0.5f },
                      { std::numeric_limits<float>::quiet_NaN(), -1.0e30f, std::numeric_limits<float>::infinity(), 0.0f },
                      { true, 48.3333f, 10.0f, 5.0f, 5.0f, 20.0f, 75.0f, 25.0f, 0.0f, 0.0f, 70.0f, 0.0f } },
        MappingCase { "broken wide band", { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, std::numeric_limits<float>::quiet_NaN() }, {}, { false } }),
    [] (const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "floor -60
        // dB" becomes floor__60_dB. Case names must still differ after the replacement, since
        // duplicate test names are rejected.
        std::string name = info.param.name;
        for (auto& c : name)
            if (! std::isalnum (static_cast<unsigned char> (c)))
                c = '_';
        return name;
    });
