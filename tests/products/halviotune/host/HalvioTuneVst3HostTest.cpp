// Loads the built "HalvioTune.vst3" through the framework's own VST3 hosting, the way a host
// does, and plays it: only the bundle's public interfaces are used here.

#include "BundleAlignment.h"
#include "BypassRoundTrip.h"
#include "LatencyCheck.h"
#include "NullCheck.h"
#include "PreparedSizeCost.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

constexpr int productParameters = 35;

qrltest::Vst3Bundle& bundle()
{
    // One scan for the whole binary, as a host keeps its plug-in list.
    static qrltest::Vst3Bundle b (qrltest::Vst3Bundle::bundleOfModule (juce::File (HALVIOTUNE_VST3_MODULE)));
    return b;
}

class HalvioTuneVst3Host : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (bundle().isLoaded()) << bundle().error(); }
};

// The colouring stages off, so that the cross-correlation sees the delay and not the effects;
// the names are what a host shows.
const qrltest::Settings plainChain { { "Tune Flavor", 0.0f }, { "Robot", 0.0f }, { "Double", 0.0f },
                                     { "Width", 0.0f },       { "Smooth", 0.0f }, { "Feel", 0.0f },
                                     { "Correct", 0.0f },     { "Formant", 0.5f } };

qrltest::Settings withMode (float live, float hq)
{
    auto settings = plainChain;
    settings.push_back ({ "Live Tracking", live });
    settings.push_back ({ "HQ", hq });
    return settings;
}

//==============================================================================
TEST_F (HalvioTuneVst3Host, DescribesItselfAsTheHalvioTuneEffect)
{
    qrltest::Vst3Expectations expected;
    expected.name = "HalvioTune";
    expected.category = "Fx";
    expected.isInstrument = false;
    expected.numInputChannels = 2;
    expected.numOutputChannels = 2;
    expected.acceptsMidi = true;
    expected.producesMidi = false;
    expected.tailSeconds = 1.0;
    expected.productParameters = productParameters;
    expected.bypassName = "Bypass (A/B)";
    const auto result = qrltest::checkVst3Description (bundle(), expected);
    EXPECT_TRUE (result.passed) << result.message;
}

TEST_F (HalvioTuneVst3Host, PlaysAtEveryRateAndBlockSize)
{
    qrltest::Vst3PlayOptions options;
    options.check = [] (const qrltest::Vst3Capture& c) -> juce::String {
        if (! c.finite)
            return "non-finite output";
        // The look-ahead delays the output, but the noise must come through after it.
        return c.output.getMagnitude (0, 0, c.output.getNumSamples()) > 1.0e-3f ? juce::String() : "silent output";
    };
    const auto result = qrltest::checkVst3Playback (bundle(), options);
    EXPECT_TRUE (result.passed) << result.message;
}

// The reported latency is the delay through the host, in every latency mode and at every rate,
// and the host's bypass gives the input delayed by exactly that much.
TEST_F (HalvioTuneVst3Host, ReportedLatencyIsTheDelayThroughTheHost)
{
    qrltest::LatencyOptions options;
    options.modes = { withMode (0, 0), withMode (0, 1), withMode (1, 0), withMode (1, 1) };
    options.bypassSettings = { { "Loudness Match", 0.0f } };
    const auto result = qrltest::checkLatency (bundle().factory(), options);
    EXPECT_TRUE (result.passed) << result.message;
    ASSERT_EQ (result.measurements.size(), 12u);
    for (const auto& m : result.measurements)
        EXPECT_GT (m.reported, 0);
}

TEST_F (HalvioTuneVst3Host, BypassThroughTheHostReplaysNothing)
{
    const auto result = qrltest::checkBypassRoundTrip (bundle().factory());
    EXPECT_TRUE (result.passed) << result.message << " (peak " << result.peakAfterDb << " dB)";
}

TEST_F (HalvioTuneVst3Host, StateRoundTripsThroughTheHostInterface)
{
    qrltest::Vst3StateOptions options;
    options.productParameters = productParameters;
    const auto result = qrltest::checkVst3StateRoundTrip (bundle(), options);
    EXPECT_TRUE (result.passed) << result.message;
}

TEST_F (HalvioTuneVst3Host, SurvivesParameterChangesWhileProcessing)
{
    qrltest::Vst3FuzzOptions options;
    options.productParameters = productParameters;
    options.largestOutput = 4.0f;
    options.stimulus = [] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int block, juce::Random& random) {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.03f * (float) (block * buffer.getNumSamples() + i)));
        if (block % 20 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + random.nextInt (24), 0.8f), random.nextInt (buffer.getNumSamples()));
        if (block % 20 == 10)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    };
    const auto result = qrltest::fuzzVst3Parameters (bundle(), options);
    EXPECT_TRUE (result.passed) << result.message;
}


// How far the factory start's feel (humaniser) may move the output: its share of the widest swing
// (1.28 x 1.8 ms) and the interpolation's sample.
int feelSwing (double feelPercent, double rate)
{
    return (int) std::ceil (feelPercent / 100.0 * 1.28 * 0.0018 * rate) + 1;
}

// What a host compensates is where the output is, at every rate, host block and latency mode: an
// impulse (unvoiced, so the tuning leaves it in place) arrives at the reported latency, and the
// renders of two instances differ only inside the feel stage's swing.
TEST_F (HalvioTuneVst3Host, LinesUpWithItsReportedLatencyAtEveryRateAndBlock)
{
    qrltest::AlignmentOptions options;
    options.modes = { { { "Live Tracking", 0.0f }, { "HQ", 1.0f } }, { { "Live Tracking", 0.0f }, { "HQ", 0.0f } },
                      { { "Live Tracking", 1.0f }, { "HQ", 1.0f } }, { { "Live Tracking", 1.0f }, { "HQ", 0.0f } } };
    options.swingSamples = [] (double rate) { return feelSwing (10.0, rate); };
    options.nullModes = { withMode (0, 1), withMode (1, 0) };
    const auto result = qrltest::checkVst3Alignment (bundle(), options);
    EXPECT_TRUE (result.passed) << result.message;
}

// A host that prepares for 8192 samples and then calls with 32 or 64 pays what a host that
// prepares for the call size pays.
TEST_F (HalvioTuneVst3Host, CostDoesNotGrowWithThePreparedBlockSize)
{
    const auto result = qrltest::checkPreparedSizeCost (bundle().factory());
    EXPECT_TRUE (result.passed) << result.message;
    RecordProperty ("worstRatio", juce::String (result.worstRatio, 2).toStdString());
}

// Every amount at zero and every stage off (the formant at its neutral middle and the wet path at
// full mix): the processed output is the input delayed by the latency the host is told, at every
// rate and block size, HQ off and on (the idle oversampled saturator is a pure delay).
TEST_F (HalvioTuneVst3Host, StagesAtZeroPassTheInputDelayedByTheReportedLatency)
{
    for (float hq : { 0.0f, 1.0f })
    {
        qrltest::Vst3NullOptions options;
        options.settings = { { "Tune Flavor", 0.0f }, { "Robot", 0.0f }, { "Double", 0.0f }, { "Width", 0.0f },
                             { "Smooth", 0.0f }, { "Feel", 0.0f }, { "Correct", 0.0f }, { "Humanize", 0.0f },
                             { "Formant", 0.5f }, { "Mix", 1.0f }, { "Monitor", 0.0f }, { "HQ", hq } };
        const auto result = qrltest::checkVst3Null (bundle(), options);
        EXPECT_TRUE (result.passed) << "HQ " << hq << ": " << result.message;
    }
}

} // namespace
