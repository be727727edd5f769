#include <gtest/gtest.h>

#include "BypassRoundTrip.h"
#include "SwitchSmoothness.h"
#include "BundleAlignment.h"
#include "LatencyCheck.h"
#include "QuorlaneLoudProcessor.h"
#include "RealTimeSafety.h"
#include "StateFuzz.h"

// The shared effect checks on the processor itself.
namespace
{

qrltest::ProcessorFactory factory()
{
    return [] { return std::make_unique<QuorlaneLoudProcessor>(); };
}

// The air layer alone, the stage that carries the oversampler's delay: the tone-shaping peaks are
// minimum-phase and would move the correlation peak by their own group delay (up to 0.8 samples
// for "Zaza Air" on this probe), which is sound, not latency.
qrltest::Settings airOnly (float hq)
{
    return { { "loud", 0.0f }, { "gas", 0.0f }, { "smooth", 0.0f }, { "harsh", 0.0f }, { "sprotect", 0.0f },
             { "bus", 0.0f }, { "air", 50.0f }, { "hq", hq } };
}

// The delay of the processed output is the reported latency in both oversampling modes at every
// rate, and the bypassed output is the input delayed by exactly that much.
TEST (QuorlaneLoudHarness, ReportedLatencyIsTheRealDelay)
{
    qrltest::LatencyOptions options;
    options.modes = { airOnly (1.0f), airOnly (0.0f) };
    options.bypassSettings = { { "match", 0.0f } };
    const auto result = qrltest::checkLatency (factory(), options);
    EXPECT_TRUE (result.passed) << result.message;
    for (const auto& m : result.measurements)
        RecordProperty (("latency_" + juce::String (m.sampleRate, 0) + "_mode" + juce::String (m.mode)).toStdString(),
                        (juce::String (m.reported) + " reported, " + juce::String (m.measured, 2) + " measured").toStdString());
}

TEST (QuorlaneLoudHarness, LeavingBypassReplaysNothing)
{
    const auto result = qrltest::checkBypassRoundTrip (factory());
    EXPECT_TRUE (result.passed) << result.message;
}

TEST (QuorlaneLoudHarness, StateSurvivesAnyHostData)
{
    const auto result = qrltest::fuzzState (factory());
    EXPECT_TRUE (result.passed) << result.message;
}

TEST (QuorlaneLoudHarness, AudioThreadNeverAllocatesAndStaysFinite)
{
    qrltest::RealTimeSafetyOptions options;
    options.skipParameters = { "simple" };
    // Two stages may leave above full scale by design: with "match" on, the bypassed dry signal is
    // raised to the loudness of the processed one by up to +12 dB (the shared match's limit), and
    // the listening-only monitor runs after the ceiling: PHONE's high-pass passes the whole edge
    // of a full-scale square and its +5 dB peak lifts it, about 4.1 at worst here. Both are
    // linear, so the output stays bounded; the bound below is what that allows.
    options.largestOutput = 8.0f;
    const auto result = qrltest::checkRealTimeSafety (factory(), options);
    EXPECT_TRUE (result.passed) << result.message;
    EXPECT_EQ (result.allocations, 0u);
}


// The framework's latency call reaches the host's listeners at once; the audio thread must leave
// the report to the message thread.
TEST (QuorlaneLoudHarness, LatencyReportsNeverComeFromTheAudioThread)
{
    qrltest::LatencyThreadOptions options;
    options.changes = { { { "hq", 0.0f } }, { { "hq", 1.0f } } };
    const auto result = qrltest::checkLatencyReportsOffTheAudioThread (factory(), options);
    EXPECT_TRUE (result.passed) << result.message;
}

// Into bypass and out of it again: one shared crossfade, so a steady tone does not click at
// either edge although the processed signal differs from the dry one.
TEST (QuorlaneLoudHarness, BypassSwitchesWithoutAClick)
{
    const auto result = qrltest::checkBypassIsSmooth (factory(), [] { auto s = airOnly (1.0f); s.push_back ({ "loud", 100.0f }); s.push_back ({ "smooth", 100.0f }); return s; }());
    EXPECT_TRUE (result.passed) << result.message;
}

// MIX automated from 100 % to 0 and back between two blocks glides per sample instead of
// stepping once per block.
TEST (QuorlaneLoudHarness, MixGlidesInsteadOfSteppingPerBlock)
{
    qrltest::SwitchOptions options;
    options.setup.blockSize = 512;
    options.setup.settings = [] { auto s = airOnly (1.0f); s.push_back ({ "loud", 100.0f }); s.push_back ({ "smooth", 100.0f }); return s; }();
    options.switched = { { "mix", 0.0f } };
    options.switchedBack = { { "mix", 100.0f } };
    const auto result = qrltest::checkSwitchIsSmooth (factory(), options);
    EXPECT_TRUE (result.passed) << result.message;
}

} // namespace
