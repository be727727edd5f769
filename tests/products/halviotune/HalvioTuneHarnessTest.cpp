#include "HalvioTuneLiteProcessor.h"

#include "BypassRoundTrip.h"
#include "SwitchSmoothness.h"
#include "BundleAlignment.h"
#include "LatencyCheck.h"
#include "RealTimeSafety.h"
#include "StateFuzz.h"

#include <gtest/gtest.h>

// The suite's shared effect checks, run on HalvioTune.
namespace
{
    qrltest::ProcessorFactory factory()
    {
        return [] { return std::make_unique<HalvioTuneLiteProcessor>(); };
    }

    // The colouring stages off, so that the cross-correlation sees the delay and not the effects.
    const qrltest::Settings plainChain { { "flavor", 0 }, { "robot", 0 }, { "double", 0 }, { "width", 0 },
                                         { "smooth", 0 }, { "feel", 0 }, { "correct", 0 }, { "formant", 50 } };

    qrltest::Settings withMode (float live, float hq)
    {
        auto settings = plainChain;
        settings.push_back ({ "live", live });
        settings.push_back ({ "hq", hq });
        return settings;
    }

TEST (HalvioTuneHarness, LatencyInEveryModeAndRate)
{
    qrltest::LatencyOptions options;
    options.modes = { withMode (0, 0), withMode (0, 1), withMode (1, 0), withMode (1, 1) };
    options.bypassSettings = { { "match", 0 } };
    const auto result = qrltest::checkLatency (factory(), options);
    EXPECT_TRUE (result.passed) << result.message;
    EXPECT_EQ (result.measurements.size(), 12u);
    for (const auto& m : result.measurements)
    {
        if (m.sampleRate == 48000.0 && m.mode == 0)
        {
            EXPECT_EQ (m.reported, 2611 + 112);   // look-ahead, snap stage, feel centre
        }
    }
}

TEST (HalvioTuneHarness, BypassRoundTrip)
{
    const auto result = qrltest::checkBypassRoundTrip (factory());
    EXPECT_TRUE (result.passed) << result.message << " (peak " << result.peakAfterDb << " dB)";
}

TEST (HalvioTuneHarness, StateFuzz)
{
    const auto result = qrltest::fuzzState (factory());
    EXPECT_TRUE (result.passed) << result.message;
    EXPECT_LT (result.slowestCallMs, 1000.0);
}

TEST (HalvioTuneHarness, RealTimeSafetyOverAllParameters)
{
    const auto result = qrltest::checkRealTimeSafety (factory());
    EXPECT_TRUE (result.passed) << result.message;
    EXPECT_EQ (result.allocations, 0u);
    EXPECT_GT (result.blocks, 1000);
}


// The framework's latency call reaches the host's listeners at once; the audio thread must leave
// the report to the message thread.
TEST (HalvioTuneHarness, LatencyReportsNeverComeFromTheAudioThread)
{
    qrltest::LatencyThreadOptions options;
    options.changes = { { { "live", 1.0f } }, { { "hq", 0.0f } }, { { "live", 0.0f } }, { { "hq", 1.0f } } };
    const auto result = qrltest::checkLatencyReportsOffTheAudioThread (factory(), options);
    EXPECT_TRUE (result.passed) << result.message;
}

// Into bypass and out of it again: one shared crossfade, so a steady tone does not click at
// either edge although the processed signal differs from the dry one.
TEST (HalvioTuneHarness, BypassSwitchesWithoutAClick)
{
    const auto result = qrltest::checkBypassIsSmooth (factory(), [] { auto s = withMode (0, 1); s.push_back ({ "robot", 100.0f }); return s; }());
    EXPECT_TRUE (result.passed) << result.message;
}

// MIX automated from 100 % to 0 and back between two blocks glides per sample instead of
// stepping once per block.
TEST (HalvioTuneHarness, MixGlidesInsteadOfSteppingPerBlock)
{
    qrltest::SwitchOptions options;
    options.setup.blockSize = 512;
    options.setup.settings = [] { auto s = withMode (0, 1); s.push_back ({ "robot", 100.0f }); return s; }();
    options.switched = { { "mix", 0.0f } };
    options.switchedBack = { { "mix", 100.0f } };
    const auto result = qrltest::checkSwitchIsSmooth (factory(), options);
    EXPECT_TRUE (result.passed) << result.message;
}

} // namespace
