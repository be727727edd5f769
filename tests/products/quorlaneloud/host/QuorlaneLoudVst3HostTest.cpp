// Loads the built "Quorlane Loud.vst3" the way a host does and plays it; only the bundle's public
// interfaces are used.

#include "BundleAlignment.h"
#include "BypassRoundTrip.h"
#include "LatencyCheck.h"
#include "NullCheck.h"
#include "PreparedSizeCost.h"
#include "StateFuzz.h"
#include "EffectBundleTests.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

namespace
{

QRL_EFFECT_BUNDLE_TESTS (QuorlaneLoudVst3Host, LOUD_VST3_MODULE, 15)

TEST_F (QuorlaneLoudVst3Host, DescribesItselfAsTheLoudEffect)
{
    qrltest::Vst3Expectations expected;
    expected.name = "Quorlane Loud";
    expected.category = "Fx";
    expected.tailSeconds = 0.5;
    expected.productParameters = productParameters;
    expected.bypassName = "Bypass (A/B)";
    const auto result = qrltest::checkVst3Description (bundle(), expected);
    EXPECT_TRUE (result.passed) << result.message;
}

TEST_F (QuorlaneLoudVst3Host, PlaysAtEveryRateAndBlockSize)
{
    const auto result = qrltest::checkVst3Playback (bundle());
    EXPECT_TRUE (result.passed) << result.message;
}

// The delay a host compensates for is the delay the bundle's output has, in both quality modes.
TEST_F (QuorlaneLoudVst3Host, ReportedLatencyIsTheRealDelayThroughTheHost)
{
    qrltest::LatencyOptions options;
    // The air layer alone (see the processor's harness test); host values are 0..1.
    const auto airOnly = [] (float hq) {
        return qrltest::Settings { { "Presence", 0.0f }, { "Gas", 0.0f }, { "Smooth", 0.0f }, { "Harshness", 0.0f },
                                   { "S-Protect", 0.0f }, { "Bus Glue", 0.0f }, { "Air", 0.5f }, { "HQ", hq } };
    };
    options.modes = { airOnly (1.0f), airOnly (0.0f) };
    options.bypassSettings = { { "Level Match", 0.0f } };
    const auto result = qrltest::checkLatency (bundle().factory(), options);
    EXPECT_TRUE (result.passed) << result.message;
}


// What a host compensates is where the output is, at every rate, host block and quality, and two
// instances render the same input identically.
TEST_F (QuorlaneLoudVst3Host, LinesUpWithItsReportedLatencyAtEveryRateAndBlock)
{
    qrltest::AlignmentOptions options;
    options.modes = { { { "HQ", 1.0f } }, { { "HQ", 0.0f } } };
    // The air layer alone runs through the oversampler: compensated, it lines up with the dry
    // track at every rate (192 kHz with HQ on once came out a sample early).
    const auto airOnly = [] (float hq) {
        return qrltest::Settings { { "Presence", 0.0f }, { "Gas", 0.0f }, { "Smooth", 0.0f }, { "Harshness", 0.0f },
                                   { "S-Protect", 0.0f }, { "Bus Glue", 0.0f }, { "Air", 0.5f }, { "HQ", hq } };
    };
    options.nullModes = { airOnly (1.0f), airOnly (0.0f) };
    const auto result = qrltest::checkVst3Alignment (bundle(), options);
    EXPECT_TRUE (result.passed) << result.message;
}

// A host that prepares for 8192 samples and then calls with 32 or 64 pays what a host that
// prepares for the call size pays.
TEST_F (QuorlaneLoudVst3Host, CostDoesNotGrowWithThePreparedBlockSize)
{
    const auto result = qrltest::checkPreparedSizeCost (bundle().factory());
    EXPECT_TRUE (result.passed) << result.message;
    RecordProperty ("worstRatio", juce::String (result.worstRatio, 2).toStdString());
}

// Every amount at zero and every stage off (the wet path at full mix; the ceiling is the safety
// stage): the processed output is the input delayed by the latency the host is told, at every rate
// and block size, in both qualities.
TEST_F (QuorlaneLoudVst3Host, StagesAtZeroPassTheInputDelayedByTheReportedLatency)
{
    qrltest::Vst3NullOptions options;
    options.settings = { { "Presence", 0.0f }, { "Gas", 0.0f }, { "Air", 0.0f }, { "Smooth", 0.0f },
                         { "Harshness", 0.0f }, { "S-Protect", 0.0f }, { "Bus Glue", 0.0f }, { "Mix", 1.0f },
                         { "Monitor", 0.0f }, { "HQ", 0.0f } };
    for (const float hq : { 0.0f, 1.0f })
    {
        options.settings.back() = { "HQ", hq };
        const auto result = qrltest::checkVst3Null (bundle(), options);
        EXPECT_TRUE (result.passed) << "HQ " << (hq > 0.5f ? "on" : "off") << ":\n" << result.message;
    }
}

} // namespace

// The bundle brings the product's own window: its shape is the design size's, whatever fit the
// display forces on it.
TEST_F (QuorlaneLoudVst3Host, OpensTheProductsOwnEditor)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    auto instance = bundle().load();
    ASSERT_NE (instance, nullptr) << bundle().error();
    ASSERT_TRUE (instance->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    ASSERT_GT (editor->getHeight(), 0);
    EXPECT_NEAR ((double) editor->getWidth() / (double) editor->getHeight(), 1140.0 / 660.0, 0.03)
        << editor->getWidth() << " x " << editor->getHeight();
    editor.reset();
}
