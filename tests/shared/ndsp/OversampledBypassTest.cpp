/*
 * Compares a bypassable oversampled stage with a reference oversampler that runs the same
 * processing from the first block. Twelve blocks pass through both, with the bypass idle for four
 * and awake for the rest. The output is then checked in three places: the idle stretch, the middle
 * of the fade and everything after it.
 */
#include "OversampledBypass.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::AudioBuffer<float> noise (int numSamples, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    return b;
}
} // namespace

// Idle, the stage is the input delayed by the oversampler's whole-sample latency, exactly, in
// both qualities; waking, it fades into the oversampled result over the fade length and then is
// that result exactly.
TEST (OversampledBypass, IdleIsAPureDelayAndWakingFadesIntoTheStage)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256, fade = 300;
    for (const bool hq : { true, false })
    {
        SCOPED_TRACE (hq ? "x4" : "x2");
        ndsp::OversamplerPair oversampler, reference;
        for (auto* o : { &oversampler, &reference })
        {
            o->prepare (rate, block);
            // The quality is chosen before the latency is read below, so the bypass is prepared
            // with the delay of the quality under test.
            o->useHq.store (hq);
        }
        ndsp::OversampledBypass bypass;
        bypass.prepare (2, block, oversampler.getLatencySamples(), fade);
        const int delay = oversampler.getLatencySamples();
        ASSERT_GT (delay, 0);

        const auto input = noise (block * 12, 3);
        auto output = input;
        auto expected = input;
        const auto halve = [] (juce::AudioBuffer<float>& up, double) { up.applyGain (0.5f); };

        for (int b = 0; b < 12; ++b)
        {
            // These buffers refer to the full signals without copying, so each block is processed
            // in place.
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, b * block, block);
            juce::AudioBuffer<float> referenceView (expected.getArrayOfWritePointers(), 2, b * block, block);
            bypass.process (view, oversampler, b >= 4, halve);
            reference.process (referenceView, halve);
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < 4 * block; ++i)
                ASSERT_EQ (output.getSample (ch, i), i >= delay ? input.getSample (ch, i - delay) : 0.0f) << i;
            // Waking happens at sample 1024 and the 300-sample fade outlasts a block, so it must
            // continue into the next one and end at 1324.
            for (int i = 4 * block + fade; i < 12 * block; ++i)
                ASSERT_EQ (output.getSample (ch, i), expected.getSample (ch, i)) << i;
            const int mid = 4 * block + fade / 2;
            const float straight = input.getSample (ch, mid - delay), staged = expected.getSample (ch, mid);
            // The fade weight is (n + 1) / 300 at its nth sample: 1/300 at first, 151/300 here and
            // exactly 1 at the last.
            EXPECT_NEAR (output.getSample (ch, mid), straight + (staged - straight) * (fade / 2 + 1) / (float) fade, 1.0e-5f);
        }
    }
}
