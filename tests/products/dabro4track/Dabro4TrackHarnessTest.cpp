#include <gtest/gtest.h>

#include "BypassRoundTrip.h"
#include "SwitchSmoothness.h"
#include "BundleAlignment.h"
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


// The framework's latency call reaches the host's listeners at once; the audio thread must leave
// the report to the message thread.
TEST (Dabro4TrackHarness, LatencyReportsNeverComeFromTheAudioThread)
{
    qrltest::LatencyThreadOptions options;
    options.changes = { { { "hq", 0.0f } }, { { "hq", 1.0f } } };
    const auto result = qrltest::checkLatencyReportsOffTheAudioThread (factory(), options);
    EXPECT_TRUE (result.passed) << result.message;
}

// Into bypass and out of it again: one shared crossfade, so a steady tone does not click at
// either edge although the processed signal differs from the dry one.
TEST (Dabro4TrackHarness, BypassSwitchesWithoutAClick)
{
    const auto result = qrltest::checkBypassIsSmooth (factory(), [] { auto s = plain (1.0f); s.push_back ({ "outGain", -6.0f }); return s; }());
    EXPECT_TRUE (result.passed) << result.message;
}


// MAKE IT HIT's +3 dB glides per sample, and its push on the knock, drive and clip stages (the
// knock already running here) glides over 50 ms in per-block steps, small at 64-sample blocks.
TEST (Dabro4TrackHarness, MakeItHitGlidesItsGainIn)
{
    qrltest::SwitchOptions options;
    options.setup.blockSize = 64;
    options.setup.settings = plain (1.0f);
    options.setup.settings.push_back ({ "outGain", -6.0f });
    options.setup.settings.push_back ({ "knock", 30.0f });
    options.switched = { { "hit", 1.0f } };
    options.switchedBack = { { "hit", 0.0f } };
    const auto result = qrltest::checkSwitchIsSmooth (factory(), options);
    EXPECT_TRUE (result.passed) << result.message;
}
} // namespace
