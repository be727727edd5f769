/*
 * Tests the test harness: each check is run once on a sound delay fixture, where it must pass, and
 * on fixtures with a single fault, where it must fail. The failing cases mostly look at the
 * message or the measured level as well, so a check that fails for some unrelated reason does not
 * count as a catch. Every processor comes from a factory, which lets a check build as many as it
 * needs.
 */
#include "BypassRoundTrip.h"
#include "HarnessFixtures.h"
#include "LatencyCheck.h"
#include "RealTimeSafety.h"
#include "StateFuzz.h"

#include <gtest/gtest.h>

namespace
{

using harnesstest::Faults;
using harnesstest::factoryFor;

// Mode 0 has "hq" off and a delay of 64 samples, mode 1 has it on and a delay of 300.
const qrltest::LatencyOptions twoModes = []
{
    qrltest::LatencyOptions o;
    o.modes = { { { "hq", 0.0f } }, { { "hq", 1.0f } } };
    return o;
}();

//==============================================================================
TEST (LatencyCheck, PassesATrueReportInEveryModeAndRate)
{
    const auto result = qrltest::checkLatency (factoryFor(), twoModes);
    EXPECT_TRUE (result.passed) << result.message;
    // Two modes at three sample rates. The size is asserted because a result is read by index
    // below.
    ASSERT_EQ (result.measurements.size(), 6u);
    for (const auto& m : result.measurements)
        EXPECT_NEAR (m.measured, m.reported, 0.05) << m.sampleRate << " Hz, mode " << m.mode;
    // Index 1 is the second mode at the first rate, so modes change faster than rates in the list.
    EXPECT_EQ (result.measurements[1].reported, harnesstest::DelayFixture::longLatency);
}

TEST (LatencyCheck, CatchesAReportOneSampleLong)
{
    Faults faults;
    // The report becomes 64 + 1 = 65 while the audio stays 64 late, which are the two numbers
    // expected in the message.
    faults.latencyReportOffset = 1;
    const auto result = qrltest::checkLatency (factoryFor (faults), twoModes);
    EXPECT_FALSE (result.passed);
    EXPECT_TRUE (result.message.contains ("reports 65 samples but the signal is 64.00 samples late")) << result.message;
    // The bypass, aligned with the true delay, no longer matches the report either.
    EXPECT_TRUE (result.message.contains ("bypassed output differs")) << result.message;
}

TEST (LatencyCheck, RunsAProductWithItsSidechainLayout)
{
    Faults faults;
    faults.hasSidechain = true;
    harnesstest::DelayFixture* last = nullptr;
    const qrltest::ProcessorFactory factory = [&]
    {
        auto p = std::make_unique<harnesstest::DelayFixture> (faults);
        last = p.get();
        return std::unique_ptr<juce::AudioProcessor> (std::move (p));
    };

    qrltest::LatencyOptions options;
    options.sampleRates = { 48000.0 };
    juce::AudioProcessor::BusesLayout layout;
    // The second input bus has to be enabled explicitly, because the fixture declares it as off.
    // Two stereo inputs make the four channels expected below.
    layout.inputBuses = { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() };
    layout.outputBuses = { juce::AudioChannelSet::stereo() };
    options.layout = layout;

    const auto result = qrltest::checkLatency (factory, options);
    EXPECT_TRUE (result.passed) << result.message;
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (last->getTotalNumInputChannels(), 4);
    EXPECT_EQ (last->widestBuffer, 4);
    EXPECT_FALSE (last->sidechainMissing);
}

//==============================================================================
TEST (BypassRoundTrip, PassesAnEffectThatKeepsRunningWhileBypassed)
{
    const auto result = qrltest::checkBypassRoundTrip (factoryFor());
    EXPECT_TRUE (result.passed) << result.message;
    // Far stricter than passing: the fixture feeds its wet ring during bypass, so almost nothing
    // of the earlier input may remain.
    EXPECT_LT (result.peakAfterDb, -150.0f);
}

TEST (BypassRoundTrip, CatchesABypassThatReplaysOldInput)
{
    Faults faults;
    faults.wetLineStopsWhenBypassed = true;
    const auto result = qrltest::checkBypassRoundTrip (factoryFor (faults));
    EXPECT_FALSE (result.passed);
    // The stale ring is replayed at close to its original level, so the residue must be plainly
    // audible and not a rounding error.
    EXPECT_GT (result.peakAfterDb, -20.0f);
}

//==============================================================================
TEST (StateFuzz, PassesTheSharedStateSlots)
{
    const auto result = qrltest::fuzzState (factoryFor());
    EXPECT_TRUE (result.passed) << result.message;
    // A lower limit on the work done, so that a run which tried hardly any blocks cannot pass as a
    // success.
    EXPECT_GT (result.calls, 2000);
    EXPECT_LT (result.slowestCallMs, 1000.0);
}

TEST (StateFuzz, CatchesAReaderThatChangesParametersOnABadBlock)
{
    Faults faults;
    faults.rejectedBlockResetsParameters = true;
    const auto result = qrltest::fuzzState (factoryFor (faults));
    EXPECT_FALSE (result.passed);
    EXPECT_TRUE (result.message.contains ("changed the processor")) << result.message;
}

TEST (StateFuzzDeathTest, ReachesAReaderThatCrashesOnAPrefix)
{
    // The child process starts the test binary afresh instead of forking in the middle, which
    // matters when other threads may be running.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    Faults faults;
    faults.crashesOnAPrefix = true;
    EXPECT_DEATH (qrltest::fuzzState (factoryFor (faults)), "");
}

//==============================================================================
TEST (RealTimeSafety, PassesASoundProcessor)
{
    const auto result = qrltest::checkRealTimeSafety (factoryFor());
    EXPECT_TRUE (result.passed) << result.message;
    EXPECT_EQ (result.allocations, 0u);
    // Works out as 2 * 63 * 7 - 1 = 881, so at least 882 blocks must have been processed.
    EXPECT_GT (result.blocks, 2 * (1 + 3 * 4 + 50) * 7 - 1);
    // The fixture's gain parameter ends at 1.0, so it cannot make a full-scale input any louder.
    EXPECT_LE (result.largestOutput, 1.0f);
}

TEST (RealTimeSafety, CatchesEachFault)
{
    // Each row pairs one fault with the words it must cause. The first expects two allocations,
    // the vector and its storage, and no free, since nothing was held before the first block. The
    // last expects a negative output because the wet path inverts: 8 * -0.8 = -6.4 at the default
    // gain.
    const struct
    {
        const char* what;
        Faults faults;
        const char* expected;
    } cases[] = {
        { "allocating process", [] { Faults f; f.allocatesInProcess = true; return f; }(), "2 allocation(s) and 0 free(s) in a block of 1 samples" },
        { "NaN kept in a filter", [] { Faults f; f.nanSticksInFilter = true; return f; }(), "non-finite output" },
        { "loud on DC", [] { Faults f; f.loudOnDc = true; return f; }(), "output -" },
    };

    for (const auto& c : cases)
    {
        const auto result = qrltest::checkRealTimeSafety (factoryFor (c.faults));
        EXPECT_FALSE (result.passed) << c.what;
        EXPECT_TRUE (result.message.contains (c.expected)) << c.what << ": " << result.message;
    }
}

} // namespace
