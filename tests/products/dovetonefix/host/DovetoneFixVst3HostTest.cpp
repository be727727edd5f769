// Loads the built "Dovetone Fix.vst3" the way a host does and plays it; only the bundle's public
// interfaces are used.

#include "BundleAlignment.h"
#include "BypassRoundTrip.h"
#include "LatencyCheck.h"
#include "NullCheck.h"
#include "PreparedSizeCost.h"
#include "EffectBundleTests.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

namespace
{

QRL_EFFECT_BUNDLE_TESTS (DovetoneFixVst3Host, DOVETONE_VST3_MODULE, 21)

TEST_F (DovetoneFixVst3Host, DescribesItselfAsTheRepairEffect)
{
    qrltest::Vst3Expectations expected;
    expected.name = "Dovetone Fix";
    expected.category = "Fx";
    expected.tailSeconds = 0.5;
    expected.productParameters = productParameters;
    expected.bypassName = "Bypass (A/B)";
    const auto result = qrltest::checkVst3Description (bundle(), expected);
    EXPECT_TRUE (result.passed) << result.message;
}

TEST_F (DovetoneFixVst3Host, PlaysAtEveryRateAndBlockSize)
{
    const auto result = qrltest::checkVst3Playback (bundle());
    EXPECT_TRUE (result.passed) << result.message;
}

// The delay a host compensates for is the delay the bundle's output has, with and without HQ.
TEST_F (DovetoneFixVst3Host, ReportedLatencyIsTheRealDelayThroughTheHost)
{
    qrltest::LatencyOptions options;
    // The delaying stages alone (see the processor's harness test); host values are 0..1.
    const auto delayStagesOnly = [] (float hq) {
        return qrltest::Settings { { "Fix", 0.0f }, { "Room", 0.0f }, { "Boxy", 0.0f }, { "Harsh", 0.0f },
                                   { "Body", 0.0f }, { "Air", 0.0f }, { "Width", 0.0f }, { "Leveler", 0.0f },
                                   { "Target Mic", 0.0f }, { "HQ", hq } };
    };
    options.modes = { delayStagesOnly (1.0f), delayStagesOnly (0.0f) };
    options.bypassSettings = { { "Loudness Match", 0.0f } };
    const auto result = qrltest::checkLatency (bundle().factory(), options);
    EXPECT_TRUE (result.passed) << result.message;
}


// What a host compensates is where the output is, at every rate, host block and quality, and two
// instances render the same input identically. "Voice Memo Gold" repairs clicks, so a lone
// impulse is taken out rather than delayed: only the bypassed impulse has a place to be.
TEST_F (DovetoneFixVst3Host, LinesUpWithItsReportedLatencyAtEveryRateAndBlock)
{
    qrltest::AlignmentOptions options;
    options.processedPeakAtLatency = false;
    options.modes = { { { "HQ", 1.0f } }, { { "HQ", 0.0f } } };
    const auto result = qrltest::checkVst3Alignment (bundle(), options);
    EXPECT_TRUE (result.passed) << result.message;
}

// A host that prepares for 8192 samples and then calls with 32 or 64 pays what a host that
// prepares for the call size pays.
TEST_F (DovetoneFixVst3Host, CostDoesNotGrowWithThePreparedBlockSize)
{
    const auto result = qrltest::checkPreparedSizeCost (bundle().factory());
    EXPECT_TRUE (result.passed) << result.message;
    RecordProperty ("worstRatio", juce::String (result.worstRatio, 2).toStdString());
}

// Every amount at zero and every stage off (Output at 0 dB): the processed output is the input
// delayed by the latency the host is told, at every rate and block size, in both qualities.
TEST_F (DovetoneFixVst3Host, StagesAtZeroPassTheInputDelayedByTheReportedLatency)
{
    qrltest::Vst3NullOptions options;
    options.settings = { { "Fix", 0.0f }, { "Room", 0.0f }, { "Denoise", 0.0f }, { "De-click", 0.0f },
                         { "De-clip", 0.0f }, { "De-hum", 0.0f }, { "Boxy", 0.0f }, { "Harsh", 0.0f },
                         { "Leveler", 0.0f }, { "Body", 0.0f }, { "Air", 0.0f }, { "Width", 0.0f },
                         { "Output", 0.5f }, { "Target Mic", 0.0f }, { "Cell Phone FX", 0.0f },
                         { "Monitor", 0.0f }, { "HQ", 0.0f } };
    for (const float hq : { 0.0f, 1.0f })
    {
        options.settings.back() = { "HQ", hq };
        const auto result = qrltest::checkVst3Null (bundle(), options);
        EXPECT_TRUE (result.passed) << "HQ " << (hq > 0.5f ? "on" : "off") << ":\n" << result.message;
    }
}

} // namespace
