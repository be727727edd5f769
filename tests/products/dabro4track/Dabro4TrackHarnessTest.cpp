#include <gtest/gtest.h>

#include "BypassRoundTrip.h"
#include "Dabro4TrackProcessor.h"
#include "LatencyCheck.h"
#include "RealTimeSafety.h"
#include "StateFuzz.h"

// The shared effect checks on the processor itself.
namespace
{

qrltest::ProcessorFactory factory()
{
    return [] { return std::make_unique<Dabro4TrackProcessor>(); };
}

// Stereo in and out with the sidechain switched on, so its channels reach every block.
juce::AudioProcessor::BusesLayout withSidechain()
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    return layout;
}

// Every amount at 0: what is left (gains, oversampler, DC blocker, limiter) only delays.
qrltest::Settings plain (float hq)
{
    return { { "knock", 0.0f }, { "bounce", 0.0f }, { "dirt", 0.0f }, { "space", 0.0f }, { "weight", 0.0f },
             { "width", 0.0f }, { "clip", 0.0f }, { "feel", 0.0f }, { "sdrive", 0.0f }, { "e808tune", 0.0f },
             { "hit", 0.0f }, { "hq", hq } };
}

TEST (Dabro4TrackHarness, ReportedLatencyIsTheRealDelay)
{
    qrltest::LatencyOptions options;
    options.modes = { plain (1.0f), plain (0.0f) };
    options.bypassSettings = { { "match", 0.0f } };
    const auto result = qrltest::checkLatency (factory(), options);
    EXPECT_TRUE (result.passed) << result.message;
    for (const auto& m : result.measurements)
        RecordProperty (("latency_" + juce::String (m.sampleRate, 0) + "_mode" + juce::String (m.mode)).toStdString(),
                        (juce::String (m.reported) + " reported, " + juce::String (m.measured, 2) + " measured").toStdString());
}

TEST (Dabro4TrackHarness, LeavingBypassReplaysNothing)
{
    const auto result = qrltest::checkBypassRoundTrip (factory());
    EXPECT_TRUE (result.passed) << result.message;
}

TEST (Dabro4TrackHarness, StateSurvivesAnyHostData)
{
    const auto result = qrltest::fuzzState (factory());
    EXPECT_TRUE (result.passed) << result.message;
}

TEST (Dabro4TrackHarness, AudioThreadNeverAllocatesAndStaysFinite)
{
    for (const bool sidechain : { false, true })
    {
        SCOPED_TRACE (sidechain ? "sidechain on" : "sidechain off");
        qrltest::RealTimeSafetyOptions options;
        options.skipParameters = { "simple" };
        if (sidechain)
            options.layout = withSidechain();
        // The bypassed dry signal may be raised by the loudness match (up to +12 dB), and the
        // listening-only monitor runs after the limiter, so a full-scale square can leave above
        // full scale; both are linear and bounded.
        options.largestOutput = 8.0f;
        const auto result = qrltest::checkRealTimeSafety (factory(), options);
        EXPECT_TRUE (result.passed) << result.message;
        EXPECT_EQ (result.allocations, 0u);
    }
}

} // namespace
