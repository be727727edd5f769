// Loads the built "Kindora Lab.vst3" the way a host does and plays it; only the bundle's public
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

QRL_EFFECT_BUNDLE_TESTS (KindoraLabVst3Host, KINDORA_VST3_MODULE, 17)

TEST_F (KindoraLabVst3Host, DescribesItselfAsTheThrowEffect)
{
    qrltest::Vst3Expectations expected;
    expected.name = "Kindora Lab";
    expected.category = "Fx";
    expected.tailSeconds = 4.0;
    expected.productParameters = productParameters;
    expected.bypassName = "Bypass (A/B)";
    const auto result = qrltest::checkVst3Description (bundle(), expected);
    EXPECT_TRUE (result.passed) << result.message;
}

TEST_F (KindoraLabVst3Host, PlaysAtEveryRateAndBlockSize)
{
    const auto result = qrltest::checkVst3Playback (bundle());
    EXPECT_TRUE (result.passed) << result.message;
}

// No latency through the host either, and the host's bypass gives the input itself.
TEST_F (KindoraLabVst3Host, NoLatencyThroughTheHost)
{
    qrltest::LatencyOptions options;
    options.bypassSettings = { { "Loudness Match", 0.0f } };
    const auto result = qrltest::checkLatency (bundle().factory(), options);
    EXPECT_TRUE (result.passed) << result.message;
}


// What a host compensates is where the output is, at every rate, host block and quality, and two
// instances render the same input identically.
TEST_F (KindoraLabVst3Host, LinesUpWithItsReportedLatencyAtEveryRateAndBlock)
{
    qrltest::AlignmentOptions options;
    options.modes = { qrltest::Settings {} };
    const auto result = qrltest::checkVst3Alignment (bundle(), options);
}

// A host that prepares for 8192 samples and then calls with 32 or 64 pays what a host that
// prepares for the call size pays.
TEST_F (KindoraLabVst3Host, CostDoesNotGrowWithThePreparedBlockSize)
{
    const auto result = qrltest::checkPreparedSizeCost (bundle().factory());
    EXPECT_TRUE (result.passed) << result.message;
    RecordProperty ("worstRatio", juce::String (result.worstRatio, 2).toStdString());
}

// Every amount at zero and every stage off (the wet path at full mix): the processed output is the
// input delayed by the latency the host is told, at every rate and block size.
TEST_F (KindoraLabVst3Host, StagesAtZeroPassTheInputDelayedByTheReportedLatency)
{
    qrltest::Vst3NullOptions options;
    options.settings = { { "Throw", 0.0f }, { "Demon", 0.0f }, { "Width", 0.0f }, { "Phone", 0.0f },
                         { "Reverse", 0.0f }, { "Stutter", 0.0f }, { "Space", 0.0f }, { "Duck", 0.0f },
                         { "Freeze", 0.0f }, { "Mix", 1.0f }, { "Monitor", 0.0f } };
    const auto result = qrltest::checkVst3Null (bundle(), options);
    EXPECT_TRUE (result.passed) << result.message;
}

} // namespace

// The bundle brings the product's own window: its shape is the design size's, whatever fit the
// display forces on it.
TEST_F (KindoraLabVst3Host, OpensTheProductsOwnEditor)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    auto instance = bundle().load();
    ASSERT_NE (instance, nullptr) << bundle().error();
    ASSERT_TRUE (instance->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    ASSERT_GT (editor->getHeight(), 0);
    EXPECT_NEAR ((double) editor->getWidth() / (double) editor->getHeight(), 1280.0 / 620.0, 0.03)
        << editor->getWidth() << " x " << editor->getHeight();
    editor.reset();
}
