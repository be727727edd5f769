// Loads the built "Kindora Lab.vst3" the way a host does and plays it; only the bundle's public
// interfaces are used.

#include "BypassRoundTrip.h"
#include "LatencyCheck.h"
#include "StateFuzz.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

namespace
{

constexpr int productParameters = 17;

qrltest::Vst3Bundle& bundle()
{
    static qrltest::Vst3Bundle b (qrltest::Vst3Bundle::bundleOfModule (juce::File (KINDORA_VST3_MODULE)));
    return b;
}

class KindoraLabVst3Host : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (bundle().isLoaded()) << bundle().error(); }
};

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

TEST_F (KindoraLabVst3Host, StateRoundTripsThroughTheHost)
{
    qrltest::Vst3StateOptions options;
    options.productParameters = productParameters;
    const auto result = qrltest::checkVst3StateRoundTrip (bundle(), options);
    EXPECT_TRUE (result.passed) << result.message;
}

TEST_F (KindoraLabVst3Host, SurvivesParameterChangesWhileProcessing)
{
    qrltest::Vst3FuzzOptions options;
    options.productParameters = productParameters;
    const auto result = qrltest::fuzzVst3Parameters (bundle(), options);
    EXPECT_TRUE (result.passed) << result.message;
}

TEST_F (KindoraLabVst3Host, HostBypassIsTheProductsAB)
{
    const auto result = qrltest::checkBypassRoundTrip (bundle().factory());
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
