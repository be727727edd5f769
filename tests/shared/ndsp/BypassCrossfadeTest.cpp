#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "BypassCrossfade.h"
#include "DryWetMix.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int fade = 240;   // 5 ms at 48 kHz

/** One block through the crossfade with processed = 1 and dry = 0: the output is the processed
    share, sample by sample. Returns the plan and fills `share`. */
ndsp::BypassCrossfade::Plan step (ndsp::BypassCrossfade& crossfade, bool bypass, int refill, std::vector<float>& share,
                                  int length = 512, bool keepsRunning = false)
{
    const auto plan = crossfade.begin (bypass, refill, keepsRunning);
    juce::AudioBuffer<float> processed (1, length), dry (1, length);
    processed.clear();
    dry.clear();
    juce::FloatVectorOperations::fill (processed.getWritePointer (0), 1.0f, length);
    crossfade.apply (processed, dry);
    share.assign (processed.getReadPointer (0), processed.getReadPointer (0) + length);
    return plan;
}
} // namespace

TEST (BypassCrossfade, AFreshStartTakesItsSideAtOnce)
{
    for (const bool bypass : { false, true })
    {
        ndsp::BypassCrossfade crossfade;
        crossfade.prepare (rate);
        std::vector<float> share;
        const auto plan = step (crossfade, bypass, 100, share);
        EXPECT_EQ (plan.runChain, ! bypass);
        EXPECT_FALSE (plan.restartChain);
        for (const float s : share)
            ASSERT_EQ (s, bypass ? 0.0f : 1.0f);
    }
}

// In: the chain keeps playing while it fades out over 5 ms, then stops. Out: it restarts, the dry
// side covers its refill, then it fades in over 5 ms. Every step is one fade step at most.
TEST (BypassCrossfade, FadesBothWaysAndCoversTheRefill)
{
    ndsp::BypassCrossfade crossfade;
    crossfade.prepare (rate);
    std::vector<float> share;
    step (crossfade, false, 0, share);

    auto plan = step (crossfade, true, 0, share);
    EXPECT_TRUE (plan.runChain);
    EXPECT_NEAR (share[0], 1.0f - 1.0f / fade, 1.0e-6f);
    EXPECT_EQ (share[fade], 0.0f);            // within a sample of 5 ms, float steps allowing
    EXPECT_GT (share[fade - 2], 0.0f);
    EXPECT_TRUE (crossfade.isDry());
    plan = step (crossfade, true, 0, share);
    EXPECT_FALSE (plan.runChain);

    const int refill = 700;
    plan = step (crossfade, false, refill, share, 1024);
    EXPECT_TRUE (plan.runChain);
    EXPECT_TRUE (plan.restartChain);
    for (int i = 0; i < refill; ++i)
        ASSERT_EQ (share[(size_t) i], 0.0f) << i;
    EXPECT_NEAR (share[(size_t) refill], 1.0f / fade, 1.0e-6f);
    EXPECT_EQ (share[(size_t) (refill + fade)], 1.0f);
    EXPECT_FALSE (crossfade.needsDry());

    // A chain that runs on while bypassed needs no restart and no refill.
    step (crossfade, true, 0, share, 512, true);
    plan = step (crossfade, false, refill, share, 512, true);
    EXPECT_FALSE (plan.restartChain);
    EXPECT_NEAR (share[0], 1.0f / fade, 1.0e-6f);
}

TEST (BypassCrossfade, ReleasedMidFadeTurnsBackWithoutARestart)
{
    ndsp::BypassCrossfade crossfade;
    crossfade.prepare (rate);
    std::vector<float> share;
    step (crossfade, false, 0, share);
    step (crossfade, true, 0, share, 100);
    const float reached = share.back();
    const auto plan = step (crossfade, false, 500, share, 100);
    EXPECT_FALSE (plan.restartChain);
    EXPECT_NEAR (share[0], reached + 1.0f / fade, 1.0e-6f);
}

TEST (DryWetMix, GlidesPerSampleAndLeavesFullWetUntouched)
{
    ndsp::DryWetMix mix;
    mix.prepare (rate);
    mix.reset (1.0f);
    EXPECT_TRUE (mix.isFullyWet());

    juce::AudioBuffer<float> wet (2, 2048), dry (2, 2048);
    for (int ch = 0; ch < 2; ++ch)
    {
        juce::FloatVectorOperations::fill (wet.getWritePointer (ch), 1.0f, 2048);
        juce::FloatVectorOperations::fill (dry.getWritePointer (ch), 0.0f, 2048);
    }
    mix.setTarget (0.0f);
    {
        const qrltest::AllocationCounter allocations;
        mix.apply (wet, dry);
        EXPECT_EQ (allocations.count(), 0u);
    }
    // 20 ms = 960 samples from 1 to 0, one small step each.
    for (int i = 1; i < 2048; ++i)
        ASSERT_LE (std::abs (wet.getSample (0, i) - wet.getSample (0, i - 1)), 1.0f / 900.0f) << i;
    EXPECT_NEAR (wet.getSample (1, 479), 0.5f, 0.01f);
    EXPECT_EQ (wet.getSample (0, 2047), 0.0f);
}
