#include <gtest/gtest.h>

#include "BypassRoundTrip.h"
#include "SwitchSmoothness.h"
#include "BundleAlignment.h"
#include "DovetoneFixProcessor.h"
#include "LatencyCheck.h"
#include "RealTimeSafety.h"
#include "StateFuzz.h"

// The shared effect checks on the processor itself.
namespace
{

qrltest::ProcessorFactory factory()
{
    return [] { return std::make_unique<DovetoneFixProcessor>(); };
}

// Every tone-shaping stage off: their minimum-phase filters would move the correlation peak by
// their own group delay, which is sound, not latency. What stays are the delaying stages (the
// denoiser's frames, the click repair's look-ahead) and the oversampler.
qrltest::Settings delayStagesOnly (float hq)
{
    return { { "fix", 0.0f }, { "room", 0.0f }, { "boxy", 0.0f }, { "harsh", 0.0f }, { "body", 0.0f },
             { "air", 0.0f }, { "width", 0.0f }, { "level", 0.0f }, { "target", 0.0f }, { "hq", hq } };
}

TEST (DovetoneFixHarness, ReportedLatencyIsTheRealDelay)
{
    qrltest::LatencyOptions options;
    options.modes = { delayStagesOnly (1.0f), delayStagesOnly (0.0f) };
    options.bypassSettings = { { "match", 0.0f } };
    const auto result = qrltest::checkLatency (factory(), options);
    EXPECT_TRUE (result.passed) << result.message;
    for (const auto& m : result.measurements)
        RecordProperty (("latency_" + juce::String (m.sampleRate, 0) + "_mode" + juce::String (m.mode)).toStdString(),
                        (juce::String (m.reported) + " reported, " + juce::String (m.measured, 2) + " measured").toStdString());
}

TEST (DovetoneFixHarness, LeavingBypassReplaysNothing)
{
    const auto result = qrltest::checkBypassRoundTrip (factory());
    EXPECT_TRUE (result.passed) << result.message;
}

TEST (DovetoneFixHarness, StateSurvivesAnyHostData)
{
    const auto result = qrltest::fuzzState (factory());
    EXPECT_TRUE (result.passed) << result.message;
}

TEST (DovetoneFixHarness, AudioThreadNeverAllocatesAndStaysFinite)
{
    qrltest::RealTimeSafetyOptions options;
    options.skipParameters = { "simple" };
    // With "match" on the bypassed dry signal may be raised by up to +12 dB, and the listening
    // monitor runs after the limiter; both are linear, so the output stays bounded by this.
    options.largestOutput = 8.0f;
    const auto result = qrltest::checkRealTimeSafety (factory(), options);
    EXPECT_TRUE (result.passed) << result.message;
    EXPECT_EQ (result.allocations, 0u);
}


// The framework's latency call reaches the host's listeners at once; the audio thread must leave
// the report to the message thread.
TEST (DovetoneFixHarness, LatencyReportsNeverComeFromTheAudioThread)
{
    qrltest::LatencyThreadOptions options;
    options.changes = { { { "hq", 0.0f } }, { { "hq", 1.0f } } };
    const auto result = qrltest::checkLatencyReportsOffTheAudioThread (factory(), options);
    EXPECT_TRUE (result.passed) << result.message;
}

// Into bypass and out of it again: one shared crossfade, so a steady tone does not click at
// either edge although the processed signal differs from the dry one.
TEST (DovetoneFixHarness, BypassSwitchesWithoutAClick)
{
    const auto result = qrltest::checkBypassIsSmooth (factory(), [] { auto s = delayStagesOnly (1.0f); s.push_back ({ "body", 100.0f }); return s; }());
    EXPECT_TRUE (result.passed) << result.message;
}

} // namespace
