/*
 * Drives the delay, the equaliser and the reverb directly, each without the effects chain around
 * it. Every test prepares its own unit at 48 kHz with 512-sample blocks, then feeds stereo buffers
 * that are processed in place. Delay lines and filters keep their state between process calls, so
 * longer signals are passed block by block through the same unit, and several tests depend on that
 * memory to show whether a unit has run.
 */
#include "DelayEffect.h"
#include "EqEffect.h"
#include "ReverbEffect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace ravik;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

bool allFinite (const juce::AudioBuffer<float>& b, int numSamples)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;

    return true;
}

/** Both channels of the block filled with uniform noise of the given peak. */
void fillNoise (juce::AudioBuffer<float>& block, juce::Random& noise, float peak)
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (ch, i, peak * (noise.nextFloat() * 2.0f - 1.0f));
}

/** Runs a mono impulse (both channels) at sample `at` of a long signal through the delay, block
    by block, and returns channel 0 and 1. */
struct DelayRun
{
    std::vector<float> left, right;
};

// The last block may be shorter than 512 samples, and only its first n samples are processed and
// kept. A negative impulseAt matches no block, which makes the whole input silent.
DelayRun runDelay (DelayEffect& delay, int totalSamples, int impulseAt, float mix, float feedback, int division, double bpm)
{
    DelayRun run;
    juce::AudioBuffer<float> block (2, blockSize);

    for (int start = 0; start < totalSamples; start += blockSize)
    {
        const int n = std::min (blockSize, totalSamples - start);
        block.clear();

        if (impulseAt >= start && impulseAt < start + n)
        {
            block.setSample (0, impulseAt - start, 1.0f);
            // The right channel gets a different level and sign, so an echo that came from the
            // wrong channel's line would show.
            block.setSample (1, impulseAt - start, -0.5f);
        }

        delay.process (block, n, mix, feedback, division, bpm);
        run.left.insert (run.left.end(), block.getReadPointer (0), block.getReadPointer (0) + n);
        run.right.insert (run.right.end(), block.getReadPointer (1), block.getReadPointer (1) + n);
    }

    return run;
}

TEST (DelayEffect, DelayLengthFollowsDivisionAndTempoWithinFourSeconds)
{
    struct Case { int division; double bpm; double samples; };
    // A quarter note lasts 60 / bpm seconds, so 120 BPM gives 0.5 s x 48000 = 24000 samples. The
    // triplet takes two thirds of that, 16000, and the four-second limit is 192000 samples.
    const Case cases[] = {
        { 0, 120.0, 24000.0 },          // 1/4 at 120 BPM: half a second
        { 3, 120.0, 12000.0 },          // 1/8
        { 2, 120.0, 16000.0 },          // 1/4T
        { 1, 20.0, 4.0 * rate },        // 1/4. at 20 BPM is 4.5 s, held at 4 s
        { 0, 0.5, 24000.0 },            // no tempo: 120 BPM
        { 8, 1.0e7, 1.0 },              // never below one sample
    };

    for (const auto& c : cases)
        EXPECT_NEAR (DelayEffect::delaySamplesFor (c.division, c.bpm, rate), c.samples, 1.0e-6) << c.division << " @ " << c.bpm;
}

TEST (DelayEffect, EchoesLandOnTheSyncedSampleWithFeedbackHeldBelowOne)
{
    DelayEffect delay;
    delay.prepare (rate, blockSize);

    // Let the delay time glide from 0 to its target before the impulse (80 ms ramp).
    const int impulseAt = 8192;
    // The 80 ms ramp takes 3840 samples and is over well before sample 8192. The run ends 16
    // samples after the second echo, at 8192 + 48000. The dry impulse keeps its full level at mix
    // 0.5 because the echo is added to it.
    const auto run = runDelay (delay, impulseAt + 2 * 24000 + 16, impulseAt, 0.5f, 1.0f, 0, 120.0);

    EXPECT_FLOAT_EQ (delay.currentDelaySamples(), 24000.0f);
    EXPECT_FLOAT_EQ (run.left[impulseAt], 1.0f);
    EXPECT_NEAR (run.left[impulseAt + 24000], 0.5f, 1.0e-6f);
    EXPECT_NEAR (run.left[impulseAt + 24000 - 1], 0.0f, 1.0e-6f);
    EXPECT_NEAR (run.left[impulseAt + 48000], 0.5f * 0.92f, 1.0e-6f) << "feedback 100 % is held at 0.92";
    // The channels keep their own lines.
    EXPECT_NEAR (run.right[impulseAt + 24000], -0.25f, 1.0e-6f);
}

TEST (DelayEffect, SkippedDelayLeavesAudioAndLineUntouched)
{
    DelayEffect delay;
    delay.prepare (rate, blockSize);

    // Mix and feedback both at 0: nothing runs, so the impulse is not recorded either.
    const auto skipped = runDelay (delay, 4000, 100, 0.0f, 0.0f, 6, 120.0);
    EXPECT_FLOAT_EQ (skipped.left[100], 1.0f);
    // A delay length still at 0 shows that the glide towards the target has not started either.
    EXPECT_EQ (delay.currentDelaySamples(), 0.0f);

    // Full mix and a silent input would bring out the earlier impulse if it had entered the line.
    const auto after = runDelay (delay, 24000, -1, 1.0f, 0.0f, 6, 120.0);
    for (float s : after.left)
        ASSERT_EQ (s, 0.0f);
}

TEST (DelayEffect, FullFeedbackOnLoudInputStaysFiniteAndBounded)
{
    DelayEffect delay;
    delay.prepare (rate, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::Random noise (7);

    for (int b = 0; b < 600; ++b)
    {
        fillNoise (block, noise, 4.0f);

        delay.process (block, blockSize, 1.0f, 1.0f, 8, 300.0);
        ASSERT_TRUE (allFinite (block, blockSize));
        // With feedback held at 0.92, a peak of 4 repeated without end sums to at most 4 / (1 -
        // 0.92) = 50, plus 4 of dry signal. The limit of 200 leaves room above that while still
        // catching a runaway loop.
        ASSERT_LT (block.getMagnitude (0, blockSize), 200.0f);
    }
}

// Measures the gain at one frequency from the output peak relative to the input peak of 0.25. The
// phase runs on across blocks, as a restart would add a jump with energy at other frequencies. At
// 16 kHz there are three samples per cycle, so the reading can fall up to about 1.25 dB below the
// true peak.
float sineGainDb (EqEffect& eq, float hz, float lowDb, float highDb)
{
    juce::AudioBuffer<float> block (2, blockSize);
    double phase = 0.0;
    float peak = 0.0f;

    for (int b = 0; b < 40; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = static_cast<float> (0.25 * std::sin (phase));
            block.setSample (0, i, x);
            block.setSample (1, i, x);
            phase += juce::MathConstants<double>::twoPi * hz / rate;
        }

        eq.process (block, blockSize, lowDb, highDb);

        // The first 20 blocks, about 213 ms, are left out so that the filters' start-up does not
        // count towards the peak.
        if (b >= 20)
            peak = std::max (peak, block.getMagnitude (0, 0, blockSize));
    }

    return juce::Decibels::gainToDecibels (peak / 0.25f);
}

TEST (EqEffect, ShelvesShapeTheirBandsAndRunOnlyOffCentre)
{
    EXPECT_FALSE (EqEffect::isActive (0.0f, 0.0f));
    // The sign does not matter, and the limit itself counts as active: 0.049 dB either way is off,
    // -0.05 dB is on.
    EXPECT_FALSE (EqEffect::isActive (0.049f, -0.049f));
    EXPECT_TRUE (EqEffect::isActive (0.1f, 0.0f));
    EXPECT_TRUE (EqEffect::isActive (0.0f, -0.05f));

    struct Case { float hz; float lowDb; float highDb; float expectedDb; float tolerance; };
    const Case cases[] = {
        { 40.0f, 12.0f, 0.0f, 12.0f, 0.5f },     // deep in the low shelf
        { 40.0f, -12.0f, 0.0f, -12.0f, 0.5f },
        { 16000.0f, 0.0f, 9.0f, 8.5f, 0.75f },   // high in the high shelf
        { 1000.0f, 12.0f, 12.0f, 2.0f, 2.0f },   // between the shelves: little of either
        { 1000.0f, 0.0f, 0.0f, 0.0f, 1.0e-4f },  // inactive: untouched
    };

    for (const auto& c : cases)
    {
        EqEffect eq;
        eq.prepare (rate, blockSize);
        EXPECT_NEAR (sineGainDb (eq, c.hz, c.lowDb, c.highDb), c.expectedDb, c.tolerance)
            << c.hz << " Hz, low " << c.lowDb << ", high " << c.highDb;
    }
}

TEST (ReverbEffect, DrySignalStaysAtFullLevelUnderTheAddedSpace)
{
    ReverbEffect reverb;
    reverb.prepare (rate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    block.setSample (0, 0, 1.0f);
    block.setSample (1, 0, 1.0f);
    reverb.process (block, blockSize, 0.5f, 0.55f, 0.0f);

    // The 12 ms pre-delay keeps the wet part away from the first 576 samples.
    EXPECT_FLOAT_EQ (block.getSample (0, 0), 1.0f);
    for (int i = 1; i < blockSize; ++i)
        ASSERT_EQ (block.getSample (0, i), 0.0f);

    double tail = 0.0;
    // Ten silent blocks are 5120 samples, about 107 ms, which reaches well past the 576-sample
    // pre-delay.
    for (int b = 0; b < 10; ++b)
    {
        block.clear();
        reverb.process (block, blockSize, 0.5f, 0.55f, 0.0f);
        tail += block.getRMSLevel (0, 0, blockSize);
    }
    EXPECT_GT (tail, 1.0e-3);
}

TEST (ReverbEffect, NoMixMeansNoProcessing)
{
    struct Case { float mix; };
    // A mix of 0.001 must still count as none, and a negative one must not run the unit either.
    for (const Case c : { Case { 0.0f }, Case { 0.001f }, Case { -0.4f } })
    {
        ReverbEffect reverb;
        reverb.prepare (rate, blockSize);
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        block.setSample (0, 0, 1.0f);
        reverb.process (block, blockSize, c.mix, 1.0f, 1.0f);

        // Feed silence: a unit that had run would now ring.
        block.clear();
        // Four blocks are 2048 samples, enough for a stored impulse to get through the 576-sample
        // pre-delay. The mix is raised here because a stored impulse would stay unheard without
        // it.
        for (int b = 0; b < 4; ++b)
            reverb.process (block, blockSize, 0.5f, 1.0f, 0.0f);
        EXPECT_EQ (block.getMagnitude (0, blockSize), 0.0f) << "mix " << c.mix;
    }
}

TEST (ReverbEffect, ExtremesStayFinite)
{
    ReverbEffect reverb;
    reverb.prepare (rate, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::Random noise (3);

    for (int b = 0; b < 400; ++b)
    {
        fillNoise (block, noise, 1.0f);

        reverb.process (block, blockSize, 1.0f, 1.0f, 1.0f);
        ASSERT_TRUE (allFinite (block, blockSize));
    }
}

} // namespace
