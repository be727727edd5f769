// Loads the built "Dabro4Track.vst3" the way a host does and plays it; only the bundle's public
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

QRL_EFFECT_BUNDLE_TESTS (Dabro4TrackVst3Host, DABRO_VST3_MODULE, 21)

TEST_F (Dabro4TrackVst3Host, DescribesItselfAsTheDrumBusEffect)
{
    qrltest::Vst3Expectations expected;
    expected.name = "Dabro4Track";
    expected.category = "Fx";
    expected.tailSeconds = 3.0;
    expected.productParameters = productParameters;
    expected.bypassName = "Bypass (A/B)";
    const auto result = qrltest::checkVst3Description (bundle(), expected);
    EXPECT_TRUE (result.passed) << result.message;

    // The sidechain is offered to the host but starts switched off.
    auto instance = bundle().factory()();
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->getBusCount (true), 2);
    auto* sidechain = instance->getBus (true, 1);
    ASSERT_NE (sidechain, nullptr);
    EXPECT_EQ (sidechain->getName(), "Sidechain");
    EXPECT_FALSE (sidechain->isEnabled());
    EXPECT_EQ (sidechain->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

TEST_F (Dabro4TrackVst3Host, PlaysAtEveryRateAndBlockSizeWithAndWithoutSidechain)
{
    for (const bool withSidechain : { false, true })
    {
        SCOPED_TRACE (withSidechain ? "sidechain on" : "sidechain off");
        qrltest::Vst3PlayOptions options;
        if (withSidechain)
            options.setup = [] (juce::AudioPluginInstance& instance) {
                auto layout = instance.getBusesLayout();
                ASSERT_EQ (layout.inputBuses.size(), 2);
                layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
                ASSERT_TRUE (instance.setBusesLayout (layout));
            };
        const auto result = qrltest::checkVst3Playback (bundle(), options);
        EXPECT_TRUE (result.passed) << result.message;
    }
}

// The delay a host compensates for is the delay the bundle's output has, in both quality modes.
TEST_F (Dabro4TrackVst3Host, ReportedLatencyIsTheRealDelayThroughTheHost)
{
    qrltest::LatencyOptions options;
    // Every amount at 0 (host values are 0..1; the tuning's 0 st is the middle of its range).
    const auto plain = [] (float hq) {
        return qrltest::Settings { { "Knock", 0.0f }, { "Bounce", 0.0f }, { "Dirt", 0.0f }, { "Space", 0.0f },
                                   { "808", 0.0f }, { "Width", 0.0f }, { "Clip", 0.0f }, { "Feel", 0.0f },
                                   { "Drive", 0.0f }, { "808 Tune", 0.5f }, { "Make It Hit", 0.0f }, { "HQ", hq } };
    };
    options.modes = { plain (1.0f), plain (0.0f) };
    options.bypassSettings = { { "Loudness Match", 0.0f } };
    const auto result = qrltest::checkLatency (bundle().factory(), options);
    EXPECT_TRUE (result.passed) << result.message;
}


// How far the factory start's feel (humaniser) may move the output: its share of the widest swing
// (1.28 x 1.8 ms) and the interpolation's sample.
int feelSwing (double feelPercent, double rate)
{
    return (int) std::ceil (feelPercent / 100.0 * 1.28 * 0.0018 * rate) + 1;
}

// What a host compensates is where the output is, at every rate, host block and quality: "Dabro
// Drums" (feel 8) puts a processed impulse at the reported latency, within the feel's swing.
TEST_F (Dabro4TrackVst3Host, LinesUpWithItsReportedLatencyAtEveryRateAndBlock)
{
    qrltest::AlignmentOptions options;
    options.modes = { { { "HQ", 1.0f } }, { { "HQ", 0.0f } } };
    options.swingSamples = [] (double rate) { return feelSwing (8.0, rate); };
    // Every amount at 0: what the host compensates lines the output up with the dry track.
    const auto plain = [] (float hq) {
        return qrltest::Settings { { "Knock", 0.0f }, { "Bounce", 0.0f }, { "Dirt", 0.0f }, { "Space", 0.0f },
                                   { "808", 0.0f }, { "Width", 0.0f }, { "Clip", 0.0f }, { "Feel", 0.0f },
                                   { "Drive", 0.0f }, { "808 Tune", 0.5f }, { "Make It Hit", 0.0f }, { "HQ", hq } };
    };
    options.nullModes = { plain (1.0f), plain (0.0f) };
    const auto result = qrltest::checkVst3Alignment (bundle(), options);
    EXPECT_TRUE (result.passed) << result.message;
}

// A host that prepares for 8192 samples and then calls with 32 or 64 pays what a host that
// prepares for the call size pays.
TEST_F (Dabro4TrackVst3Host, CostDoesNotGrowWithThePreparedBlockSize)
{
    const auto result = qrltest::checkPreparedSizeCost (bundle().factory());
    EXPECT_TRUE (result.passed) << result.message;
    RecordProperty ("worstRatio", juce::String (result.worstRatio, 2).toStdString());
}

// Every amount at zero and every stage off (gains at 0 dB and the tune at 0): the processed output
// is the input delayed by the latency the host is told, at every rate and block size, in both qualities.
TEST_F (Dabro4TrackVst3Host, StagesAtZeroPassTheInputDelayedByTheReportedLatency)
{
    qrltest::Vst3NullOptions options;
    options.settings = { { "Input", 0.5f }, { "Output", 0.5f }, { "Knock", 0.0f }, { "Bounce", 0.0f },
                         { "Dirt", 0.0f }, { "Space", 0.0f }, { "808", 0.0f }, { "Width", 0.0f },
                         { "Clip", 0.0f }, { "Drive", 0.0f }, { "808 Tune", 0.5f }, { "Make It Hit", 0.0f },
                         { "Feel", 0.0f }, { "Sub Solo", 0.0f }, { "Monitor", 0.0f }, { "HQ", 0.0f } };
    for (const float hq : { 0.0f, 1.0f })
    {
        options.settings.back() = { "HQ", hq };
        const auto result = qrltest::checkVst3Null (bundle(), options);
        EXPECT_TRUE (result.passed) << "HQ " << (hq > 0.5f ? "on" : "off") << ":\n" << result.message;
    }
}

} // namespace
