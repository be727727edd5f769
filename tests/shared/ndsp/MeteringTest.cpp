/*
 * Tests the true-peak, loudness and correlation meters in two ways: signals whose reading can be
 * worked out by hand, and plain sample-by-sample sums that the meters must equal to the bit. The
 * equality tests work on the meters' own members, clearing the held peak, forcing a vector width
 * or advancing a second meter's state, so they depend on those members' layout and meaning. A
 * meter is prepared with a rate and a channel count, fed blocks, and then read through its
 * atomics. Some tests skip the preparation on purpose and expect the floor reading.
 */
#include <gtest/gtest.h>

#include "CorrelationMeter.h"
#include "LoudnessMeter.h"
#include "MeasurementSignals.h"
#include "TruePeakMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace
{

// The reading of a fresh meter after the whole signal, measured in blocks of the given size.
float truePeakOf (const juce::AudioBuffer<float>& signal, int blockSize)
{
    ndsp::TruePeakMeter meter;
    meter.prepare (48000.0, signal.getNumChannels());
    // The callback gets a writable view, so the blocks are cut from a copy and the caller's const
    // signal stays untouched.
    auto copy = signal;
    measure::forEachBlock (copy, blockSize, [&] (juce::AudioBuffer<float>& block, int) { meter.process (block); });
    return meter.truePeakDb.load();
}

// The loudness meter's arithmetic written plainly, one sample and one channel at a time, on the
// meter's own state: the reference its faster form must match float for float.
void referenceLoudnessProcess (ndsp::LoudnessMeter& m, const juce::AudioBuffer<float>& buffer)
{
    // Flushing denormals changes the last bits of a filter state that dies away in silence, so it
    // is part of the arithmetic being compared.
    juce::ScopedNoDenormals noDenormals;
    // Channels beyond the prepared count are ignored, and prepared channels missing from the
    // buffer add nothing.
    const int channels = std::min (buffer.getNumChannels(), static_cast<int> (m.numChannels));
    const int n = buffer.getNumSamples();
    const double windowLength = static_cast<double> (m.momentaryLength);

    for (int i = 0; i < n; ++i)
    {
        double shares = 0.0;
        for (int ch = 0; ch < channels; ++ch)
        {
            const float raw = buffer.getSample (ch, i);
            // The finite test has to come before the clamp: infinity becomes 0, not 1e9, and a NaN
            // would pass through the clamp. A finite 3e20 becomes 1e9, whose square still fits a
            // float.
            const float x = std::clamp (std::isfinite (raw) ? raw : 0.0f, -1.0e9f, 1.0e9f);
            const float y = m.weighting[ch].process (x);
            const float q = y * y;
            // The slot at momentaryPos holds the oldest square of the window. It must be
            // subtracted from the running sum before the new square replaces it; the other order
            // would subtract the new value from itself.
            float& slot = m.rings[ch][static_cast<size_t> (m.momentaryPos)];
            m.runningSums[ch] += static_cast<double> (q) - static_cast<double> (slot);
            slot = q;
            // Both channels go into one sum with equal weight, so the short-term path needs no
            // separate sum for each channel.
            m.blockSum += q;
            // The momentary value is taken at the last sample of the call only, and before the
            // wrap below rebuilds the sums. Adding and subtracting can leave a sum slightly under
            // zero, hence the max.
            if (i == n - 1)
                shares += std::max (m.runningSums[ch], 0.0) / windowLength;
        }
        // Once per window length the sums are rebuilt from the stored squares, so the rounding
        // errors of the running updates cannot pile up. Both channels are rebuilt, even when only
        // one is being fed.
        if (++m.momentaryPos >= m.momentaryLength)
        {
            m.momentaryPos = 0;
            for (int ch = 0; ch < 2; ++ch)
                m.runningSums[ch] = std::accumulate (m.rings[ch].begin(), m.rings[ch].end(), 0.0);
        }
        if (i == n - 1)
            m.momentarySum = shares;
        // A finished block stores its mean square in a circular history. The counters carry over
        // between calls, so a block may begin in one buffer and end in another, and one long
        // buffer may finish several.
        if (++m.blockFill >= m.blockLength)
        {
            m.history[m.historyPos] = m.blockSum / static_cast<double> (m.blockLength);
            m.blockSum = 0.0;
            m.blockFill = 0;
            m.historyPos = (m.historyPos + 1) % ndsp::LoudnessMeter::historySize;
            m.historyCount = std::min (m.historyCount + 1, static_cast<int32_t> (ndsp::LoudnessMeter::historySize));
            // Until the history is full its valid entries are the first historyCount ones; after
            // that the count stays at historySize and the sum covers the whole array, whatever
            // historyPos is.
            const double sum = std::accumulate (m.history, m.history + m.historyCount, 0.0);
            // The divisor is the full size, not the count, so blocks that do not exist yet weigh
            // as silence.
            m.shortTermLufs.store (ndsp::LoudnessMeter::toLufs (sum / ndsp::LoudnessMeter::historySize));
        }
    }
    // Stored once per call, also for an empty buffer, which leaves momentarySum as it was.
    m.momentaryLufs.store (ndsp::LoudnessMeter::toLufs (m.momentarySum));
}

} // namespace

TEST (TruePeakMeter, ReadsInterSamplePeaks)
{
    // At a quarter of the sample rate, started at 45 degrees, each sample falls midway between a
    // zero crossing and a crest, at plus or minus 0.7071.
    const auto quarterRateSine = measure::sine (1, 4800, 12000.0, 48000.0, 1.0f, measure::pi / 4.0);

    struct Case { const char* name; juce::AudioBuffer<float> signal; int blockSize; float expectedDb; float tolerance; };
    Case cases[] = {
        // The largest normalised tap is 0.9733: no phase lands on the sample itself.
        { "single full-scale sample", measure::makeBuffer (1, 64, [] (int, int i) { return i == 20 ? 1.0f : 0.0f; }), 64, -0.235f, 0.01f },
        // Sample peaks of 0.707 (-3.01 dB), but the waveform between them reaches almost 1: measured
        // in one block from silence, with the onset in it...
        { "fs/4 sine at 45 degrees", quarterRateSine, 4800, -0.07f, 0.02f },
        // ...and once the onset has decayed from the hold: the estimate an eighth of a sample
        // from the crest, where the ideal reading is cos(pi / 16), -0.17 dB.
        { "fs/4 sine at 45 degrees, steady", quarterRateSine, 480, -0.17f, 0.05f },
        // Unity gain at DC once the overshoot of the step into it has decayed from the hold.
        { "full-scale DC", measure::makeBuffer (2, 48000, [] (int, int) { return 1.0f; }), 480, 0.0f, 1.0e-4f },
        { "half-scale 1 kHz sine on the right only", measure::makeBuffer (2, 4800, [] (int ch, int i) {
              // The left channel is silent, so a reading of 20 log10(0.5) = -6.02 dB shows that
              // the louder channel counts and the two are not averaged.
              return ch == 1 ? 0.5f * static_cast<float> (std::sin (2.0 * measure::pi * 1000.0 * i / 48000.0)) : 0.0f; }),
          480, -6.02f, 0.02f },
    };

    for (auto& c : cases)
        EXPECT_NEAR (truePeakOf (c.signal, c.blockSize), c.expectedDb, c.tolerance) << c.name;

    // Confirms the premise of the sine cases: no sample exceeds 0.7071, so a reading near 0 dB can
    // only come from the estimates between samples.
    EXPECT_NEAR (quarterRateSine.getMagnitude (0, 0, 4800), 0.7071f, 1.0e-4f);
}

// The largest 4x estimate by the plain convolution of every phase with the input history, summed
// tap by tap as the definition reads: the meter's vectorised, chunked form must give the same
// float, whatever the block sizes (across chunk and block edges alike).
TEST (TruePeakMeter, EqualsTheDirectPolyphaseSumAcrossBlockEdges)
{
    // The fixed seed makes the signal, and so any failure, the same on each run.
    juce::Random random (38);
    juce::AudioBuffer<float> signal (2, 3000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.setSample (ch, i, (ch == 0 ? 0.9f : 0.4f) * (2.0f * random.nextFloat() - 1.0f));

    ndsp::TruePeakMeter reference;
    reference.prepare (48000.0, 2);
    float largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            for (int p = 0; p < ndsp::TruePeakMeter::numPhases; ++p)
            {
                // The taps are added in rising order of k because float addition depends on its
                // order and the comparison below is exact. Samples before the start count as zero,
                // as for a meter that starts from silence.
                float y = 0.0f;
                for (int k = 0; k < ndsp::TruePeakMeter::tapsPerPhase; ++k)
                    y += reference.coefficients[p][k] * (i - k >= 0 ? signal.getSample (ch, i - k) : 0.0f);
                largest = std::max (largest, std::abs (y));
            }

    // Blocks of one sample make each estimate lean on history carried over from earlier calls, 255
    // to 257 straddle a power of two, and 3000 takes the whole signal in one call.
    for (const int blockSize : { 1, 17, 255, 256, 257, 3000 })
    {
        ndsp::TruePeakMeter meter;
        meter.prepare (48000.0, 2);
        // The hold is cleared before each block, so its largest value is the largest estimate.
        auto copy = signal;
        float peak = 0.0f;
        measure::forEachBlock (copy, blockSize, [&] (juce::AudioBuffer<float>& block, int) {
            meter.held = 0.0f;
            meter.process (block);
            peak = std::max (peak, meter.held);
        });
        EXPECT_EQ (peak, largest) << "blocks of " << blockSize;
    }
}

// Both vector widths (eight estimates at once where the processor has AVX, four otherwise) give
// the direct sum's largest estimate of every block, to the bit, over blocks that end anywhere in a
// group of four or eight, with non-finite and out-of-range samples (silenced and clamped first).
TEST (TruePeakMeter, BothVectorWidthsGiveTheDirectSumOfEveryBlock)
{
    std::mt19937 random (4);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    juce::AudioBuffer<float> signal (2, 12000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.setSample (ch, i, (ch == 0 ? 0.9f : 0.3f) * uniform (random));
    // The bad samples are spread over both channels and lie far apart, so each has its own effect
    // on the blocks around it.
    signal.setSample (0, 700, std::numeric_limits<float>::quiet_NaN());
    signal.setSample (1, 1500, std::numeric_limits<float>::infinity());
    signal.setSample (0, 2600, 5.0e12f);    // clamped to the input limit
    signal.setSample (1, 4100, -5.0e12f);

    // The rule the meter must apply to its input: NaN and infinity become 0, 5e12 becomes 1e9, and
    // indices before the signal read as silence.
    const auto sanitised = [&] (int ch, int i) {
        const float x = i >= 0 ? signal.getSample (ch, i) : 0.0f;
        return std::clamp (std::isfinite (x) ? x : 0.0f, -1.0e9f, 1.0e9f);
    };
    // Serves only as the source of the filter taps and never processes a sample.
    ndsp::TruePeakMeter coefficientsOnly;
    coefficientsOnly.prepare (48000.0, 2);
    // Looks at the estimates of one block only, but i - k may reach back before start, so the
    // expected value includes the samples of earlier blocks that are still in the filter.
    const auto largestBetween = [&] (int start, int end) {
        float largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = start; i < end; ++i)
                for (int p = 0; p < ndsp::TruePeakMeter::numPhases; ++p)
                {
                    float y = 0.0f;
                    for (int k = 0; k < ndsp::TruePeakMeter::tapsPerPhase; ++k)
                        y += coefficientsOnly.coefficients[p][k] * sanitised (ch, i - k);
                    largest = std::max (largest, std::abs (y));
                }
        return largest;
    };

    const int blockSizes[] = { 1, 3, 4, 7, 8, 9, 15, 33, 255, 256, 257, 1000, 2049 };
    for (const bool avx : { false, true })
    {
        // Forcing the AVX path on a processor without it would run instructions the processor does
        // not have, so that half is skipped there.
        if (avx && ! ndsp::TruePeakMeter::processorHasAvx())
            continue;
        ndsp::TruePeakMeter meter;
        meter.prepare (48000.0, 2);
        // Set after prepare, so that nothing done there can replace the forced width.
        meter.useAvx = avx;
        for (int start = 0, b = 0; start < signal.getNumSamples(); ++b)
        {
            // The 13 sizes add up to 3897, so 12000 samples take three full rounds and part of a
            // fourth, whose last block is cut from 255 to 229 samples.
            const int n = std::min (blockSizes[b % std::size (blockSizes)], signal.getNumSamples() - start);
            juce::AudioBuffer<float> block (2, n);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, signal, ch, start, n);
            // Without this the peak held from an earlier block, above all one near a sample
            // clamped to 1e9, would hide the result of the current one.
            meter.held = 0.0f;
            meter.process (block);
            ASSERT_EQ (meter.held, largestBetween (start, start + n)) << (avx ? "AVX" : "SSE") << ", block at " << start;
            start += n;
        }
    }
}

TEST (TruePeakMeter, HoldFallsAbout29DbPerSecondToTheFloor)
{
    constexpr double rate = 48000.0;
    ndsp::TruePeakMeter meter;
    meter.prepare (rate, 2);

    auto loud = measure::sine (2, 480, 997.0, rate, 1.0f);
    juce::AudioBuffer<float> silence (2, 480);
    silence.clear();

    meter.process (loud);
    for (int b = 0; b < 10; ++b)   // 0.1 s, long past the filter's memory
        meter.process (silence);
    // Taken once the tone has left the filter, so that both readings lie on the pure decay and
    // their difference does not depend on the tone's peak.
    const float start = meter.truePeakDb.load();

    for (int b = 0; b < 100; ++b)  // one more second
        meter.process (silence);
    const float oneSecondLater = meter.truePeakDb.load();

    // The hold falls by a factor of e every 0.3 s: 8.686 dB / 0.3 = 28.95 dB in the second between
    // the readings.
    EXPECT_NEAR (start - oneSecondLater, 20.0 * std::log10 (std::exp (1.0)) / 0.3, 0.02);

    // Four more seconds would take the hold down by another 116 dB, well past the floor, so the
    // reading is exactly -100.
    for (int b = 0; b < 400; ++b)
        meter.process (silence);
    EXPECT_EQ (meter.truePeakDb.load(), -100.0f);

    // The tone lifts the reading off the floor again, otherwise the reset would have nothing to
    // clear.
    meter.process (loud);
    meter.reset();
    EXPECT_EQ (meter.truePeakDb.load(), -100.0f);
}

TEST (TruePeakMeter, MeasuresOnlyThePreparedChannels)
{
    // Only the channel outside the prepared count carries signal, so any reading above the floor
    // means it was measured.
    auto thirdLoud = measure::makeBuffer (3, 512, [] (int ch, int) { return ch == 2 ? 1.0f : 0.0f; });
    ndsp::TruePeakMeter stereo;
    stereo.prepare (48000.0, 2);
    stereo.process (thirdLoud);
    EXPECT_EQ (stereo.truePeakDb.load(), -100.0f);

    auto rightLoud = measure::makeBuffer (2, 512, [] (int ch, int) { return ch == 1 ? 1.0f : 0.0f; });
    ndsp::TruePeakMeter mono;
    mono.prepare (48000.0, 1);
    mono.process (rightLoud);
    EXPECT_EQ (mono.truePeakDb.load(), -100.0f);

    // Processing without prepare has to be harmless and leave the reading at the floor.
    ndsp::TruePeakMeter unprepared;
    unprepared.process (rightLoud);
    EXPECT_EQ (unprepared.truePeakDb.load(), -100.0f);
}

// The weighting must be the recommendation's: its 48 kHz coefficient table.
TEST (LoudnessMeter, WeightingMatchesTheRecommendationAt48k)
{
    ndsp::LoudnessMeter meter;
    meter.prepare (48000.0, 2);

    // Each row holds three feedforward and then two feedback coefficients, scaled so that the
    // leading feedback coefficient is 1 and can be left out.
    const float shelf[] = { 1.53512485958697f, -2.69169618940638f, 1.19839281085285f, -1.69065929318241f, 0.73248077421585f };
    const float highPass[] = { 1.0f, -2.0f, 1.0f, -1.99004745483398f, 0.99007225036621f };

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_NEAR (meter.weighting[ch].shelf[i], shelf[i], 2.0e-6f) << i;
            EXPECT_NEAR (meter.weighting[ch].highPass[i], highPass[i], 2.0e-6f) << i;
        }

    // Both channels are weighted alike, to the bit.
    EXPECT_TRUE (std::equal (std::begin (meter.weighting[0].shelf), std::end (meter.weighting[0].shelf), meter.weighting[1].shelf));
    EXPECT_TRUE (std::equal (std::begin (meter.weighting[0].highPass), std::end (meter.weighting[0].highPass), meter.weighting[1].highPass));
}

// The reference point: a 1 kHz sine at -23 dBFS on both channels reads -23.0 LUFS.
TEST (LoudnessMeter, ReferenceToneReadsMinus23AtEveryRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        ndsp::LoudnessMeter meter;
        meter.prepare (rate, 2);
        // A sine's mean square is half its squared amplitude, so two equal channels add up to the
        // squared amplitude, -23 dB. The 3.5 s fill the 3 s window, and blocks of 512 do not
        // divide 0.1 s, so history blocks end in the middle of a call.
        auto tone = measure::sine (2, static_cast<int> (rate * 3.5), 1000.0, rate, measure::dbToGain (-23.0));
        measure::forEachBlock (tone, 512, [&] (juce::AudioBuffer<float>& block, int) { meter.process (block); });

        EXPECT_NEAR (meter.momentaryLufs.load(), -23.0f, 0.1f) << rate;
        EXPECT_NEAR (meter.shortTermLufs.load(), -23.0f, 0.1f) << rate;
    }
}

TEST (LoudnessMeter, StaysWithinItsRangeAndReadsNothingForSilence)
{
    // Both readings are limited to -100 to 0, which is why exact comparison works. The faint sine
    // lies at -120 dBFS. The noise is so loud that its short-term value stays far above 0 although
    // one second fills only 10 of the 30 blocks.
    struct Case { const char* name; juce::AudioBuffer<float> signal; float expected; };
    Case cases[] = {
        { "silence", measure::makeBuffer (2, 48000, [] (int, int) { return 0.0f; }), -100.0f },
        { "far below the floor", measure::sine (2, 48000, 1000.0, 48000.0, 1.0e-6f), -100.0f },
        { "far above full scale", measure::whiteNoise (2, 48000, 1.0e6f, 3), 0.0f },
    };

    for (auto& c : cases)
    {
        ndsp::LoudnessMeter meter;
        meter.prepare (48000.0, 2);
        // The floor must already stand after prepare, before any audio arrives.
        EXPECT_EQ (meter.momentaryLufs.load(), -100.0f) << c.name;
        EXPECT_EQ (meter.shortTermLufs.load(), -100.0f) << c.name;

        measure::forEachBlock (c.signal, 480, [&] (juce::AudioBuffer<float>& block, int) { meter.process (block); });
        EXPECT_EQ (meter.momentaryLufs.load(), c.expected) << c.name;
        EXPECT_EQ (meter.shortTermLufs.load(), c.expected) << c.name;
    }
}

// However many blocks are there yet, their sum is divided by 30.
TEST (LoudnessMeter, ShortTermReadsLowUntilThirtyBlocksExist)
{
    constexpr double rate = 48000.0;
    ndsp::LoudnessMeter meter;
    meter.prepare (rate, 2);
    auto tone = measure::sine (2, static_cast<int> (rate * 3.0), 1000.0, rate, 0.25f);

    float afterOneBlock = 0.0f, afterTenBlocks = 0.0f;
    // At 48 kHz 4800 samples are 0.1 s, so each call completes exactly one history block, and
    // start == 9 * 4800 is the tenth.
    measure::forEachBlock (tone, 4800, [&] (juce::AudioBuffer<float>& block, int start) {
        meter.process (block);
        if (start == 0)
            afterOneBlock = meter.shortTermLufs.load();
        if (start == 9 * 4800)
            afterTenBlocks = meter.shortTermLufs.load();
    });
    // Three seconds are exactly thirty blocks, so this is the first reading with a full history.
    const float steady = meter.shortTermLufs.load();

    // One block out of thirty reads 10 log10(30) = 14.77 dB low, and ten out of thirty read 4.77
    // dB low.
    EXPECT_NEAR (steady - afterOneBlock, -10.0 * std::log10 (1.0 / 30.0), 0.05);
    EXPECT_NEAR (steady - afterTenBlocks, -10.0 * std::log10 (10.0 / 30.0), 0.05);
    // For a steady tone the short and the long window hold the same mean square, so the two
    // readings must meet.
    EXPECT_NEAR (meter.momentaryLufs.load(), steady, 0.05);
}

// Random blocks of 1 to 8192 samples at two rates, one and two channels (and a buffer with fewer
// channels than prepared), with silence, overflowing and non-finite samples: every reading and
// every piece of state must be the plain arithmetic's float, block after block.
TEST (LoudnessMeter, EqualsThePlainPerSampleArithmetic)
{
    struct Case { const char* name; double rate; int preparedChannels, bufferChannels; };
    const Case cases[] = {
        { "stereo, 48 kHz", 48000.0, 2, 2 },
        { "stereo, 44.1 kHz", 44100.0, 2, 2 },
        { "mono, 96 kHz", 96000.0, 1, 1 },
        { "stereo, 192 kHz", 192000.0, 2, 2 },
        { "stereo meter, mono buffer", 48000.0, 2, 1 },
        { "mono meter, stereo buffer", 44100.0, 1, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ndsp::LoudnessMeter meter, reference;
        meter.prepare (c.rate, c.preparedChannels);
        reference.prepare (c.rate, c.preparedChannels);

        std::mt19937 random (1770);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        std::uniform_int_distribution<int> length (1, 8192);
        for (int block = 0; block < 70; ++block)
        {
            // Every seventh block is a single sample and the kind repeats every five, so 35 blocks
            // pair each kind with both sorts of length and 70 do so twice.
            const int n = block % 7 == 3 ? 1 : length (random);
            const int kind = block % 5;
            // Kind 0 is silence and kind 1 is very quiet, which lets the filter states and running
            // sums die down between louder blocks.
            const float level = kind == 0 ? 0.0f : (kind == 1 ? 1.0e-3f : std::abs (uniform (random)));
            juce::AudioBuffer<float> b (c.bufferChannels, n);
            for (int ch = 0; ch < c.bufferChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    b.setSample (ch, i, level * uniform (random));
            if (kind == 2)
            {
                // One bad value sits on the last sample, where the momentary reading is taken. In
                // a one-sample block all three positions are index 0, so in a mono buffer the last
                // write, 3e20, is the one that remains.
                b.setSample (0, n / 2, std::numeric_limits<float>::quiet_NaN());
                b.setSample (c.bufferChannels - 1, n - 1, -std::numeric_limits<float>::infinity());
                b.setSample (c.bufferChannels - 1, n / 3, 3.0e20f);   // beyond the input limit
            }

            // The reference reads the same buffer after the meter has processed it, so the
            // comparison holds only while process leaves the samples unchanged.
            meter.process (b);
            referenceLoudnessProcess (reference, b);

            ASSERT_EQ (meter.momentaryLufs.load(), reference.momentaryLufs.load()) << "block " << block;
            ASSERT_EQ (meter.shortTermLufs.load(), reference.shortTermLufs.load()) << "block " << block;
            // The state is compared as well as the readings, because a difference there may not
            // show in a reading until many blocks later. ASSERT stops at the first block that
            // differs.
            ASSERT_EQ (meter.momentarySum, reference.momentarySum) << "block " << block;
            ASSERT_EQ (meter.blockSum, reference.blockSum) << "block " << block;
            ASSERT_EQ (meter.momentaryPos, reference.momentaryPos) << "block " << block;
            ASSERT_EQ (meter.blockFill, reference.blockFill) << "block " << block;
            ASSERT_EQ (meter.historyCount, reference.historyCount) << "block " << block;
            ASSERT_TRUE (std::equal (std::begin (meter.history), std::end (meter.history), reference.history)) << "block " << block;
            // Both channels are checked even for a mono meter, so the state of the unused one must
            // match too.
            for (int ch = 0; ch < 2; ++ch)
            {
                ASSERT_EQ (meter.runningSums[ch], reference.runningSums[ch]) << "block " << block;
                ASSERT_TRUE (std::equal (std::begin (meter.weighting[ch].state), std::end (meter.weighting[ch].state),
                                         reference.weighting[ch].state)) << "block " << block;
                ASSERT_EQ (meter.rings[ch], reference.rings[ch]) << "block " << block;
            }
        }
        // Makes sure the history was really exercised. The 192 kHz case is the tightest: 60 random
        // lengths averaging about 4096 samples give some 246000, or nearly 13 blocks of 19200.
        EXPECT_GT (reference.historyCount, 10);
    }
}

TEST (LoudnessMeter, MeasuresOnlyThePreparedChannels)
{
    constexpr double rate = 48000.0;
    const float level = measure::dbToGain (-23.0);
    // Amplitude level at 1 kHz; dividing by level and multiplying by 0.9 turns it into the loud
    // tone of the other channels.
    auto tone = [=] (int i) { return level * static_cast<float> (std::sin (2.0 * measure::pi * 1000.0 * i / rate)); };

    // Channel 0 carries the reference tone; the other channels are loud and must be ignored.
    auto toneThenLoud = measure::makeBuffer (3, 96000, [&] (int ch, int i) { return ch == 0 ? tone (i) : 0.9f * tone (i) / level; });
    auto toneOnly = measure::makeBuffer (1, 96000, [&] (int, int i) { return tone (i); });
    auto tonePlusSilence = measure::makeBuffer (2, 96000, [&] (int ch, int i) { return ch == 0 ? tone (i) : 0.0f; });

    // Points to the buffers instead of copying them; toneThenLoud is used again after the loop.
    struct Case { const char* name; int preparedChannels; juce::AudioBuffer<float>* signal; };
    Case cases[] = {
        { "mono meter, three-channel buffer", 1, &toneThenLoud },
        { "stereo meter, mono buffer", 2, &toneOnly },
        { "stereo meter, tone on the left only", 2, &tonePlusSilence },
    };

    // One channel of the tone is 3 dB below the two-channel reference point.
    for (auto& c : cases)
    {
        ndsp::LoudnessMeter meter;
        meter.prepare (rate, c.preparedChannels);
        measure::forEachBlock (*c.signal, 512, [&] (juce::AudioBuffer<float>& block, int) { meter.process (block); });
        EXPECT_NEAR (meter.momentaryLufs.load(), -26.0f, 0.1f) << c.name;
        // Two seconds fill 20 of the 30 history blocks, so the short-term value reads a further
        // 1.76 dB low, about -27.8.
        EXPECT_NEAR (meter.shortTermLufs.load(), -26.0f - 10.0f * std::log10 (30.0f / 20.0f), 0.1f) << c.name;
    }

    // A stereo meter ignores a third channel.
    auto stereoPart = measure::makeBuffer (2, 96000, [&] (int ch, int i) { return toneThenLoud.getSample (ch, i); });
    ndsp::LoudnessMeter onThree, onTwo;
    onThree.prepare (rate, 2);
    onTwo.prepare (rate, 2);
    measure::forEachBlock (toneThenLoud, 512, [&] (juce::AudioBuffer<float>& block, int) { onThree.process (block); });
    measure::forEachBlock (stereoPart, 512, [&] (juce::AudioBuffer<float>& block, int) { onTwo.process (block); });
    // Exact equality, because the third channel must not enter the arithmetic at all.
    EXPECT_EQ (onThree.momentaryLufs.load(), onTwo.momentaryLufs.load());
    EXPECT_EQ (onThree.shortTermLufs.load(), onTwo.shortTermLufs.load());

    ndsp::LoudnessMeter unprepared;
    unprepared.process (toneThenLoud);
    EXPECT_EQ (unprepared.momentaryLufs.load(), -100.0f);
}

TEST (CorrelationMeter, ReadsThePhaseRelation)
{
    constexpr double rate = 48000.0;
    // Different seeds give two unrelated noises, from which the cases below build their channel
    // pairs.
    auto left = measure::pinkNoise (1, 24000, 0.5f, 11);
    auto other = measure::pinkNoise (1, 24000, 0.5f, 99);

    struct Case { const char* name; int preparedChannels; juce::AudioBuffer<float> signal; float expected; float tolerance; };
    Case cases[] = {
        { "mono buffer", 2, measure::makeBuffer (1, 24000, [&] (int, int i) { return left.getSample (0, i); }), 1.0f, 0.0f },
        { "meter prepared for one channel", 1, measure::makeBuffer (2, 24000, [&] (int ch, int i) {
              // The channels are unrelated here, yet the reading must be exactly 1, because a
              // meter prepared for one channel has no pair to compare.
              return ch == 0 ? left.getSample (0, i) : other.getSample (0, i); }), 1.0f, 0.0f },
        { "identical channels", 2, measure::makeBuffer (2, 24000, [&] (int, int i) { return left.getSample (0, i); }), 1.0f, 1.0e-5f },
        { "inverted channels", 2, measure::makeBuffer (2, 24000, [&] (int ch, int i) {
              // Flipping the sign of one channel keeps the powers equal and turns the correlation
              // from 1 to -1.
              return ch == 0 ? left.getSample (0, i) : -left.getSample (0, i); }), -1.0f, 1.0e-5f },
        { "unrelated channels", 2, measure::makeBuffer (2, 24000, [&] (int ch, int i) {
              // The tolerance is wide because a finite stretch of noise, with much of its energy
              // at low frequencies, keeps some chance correlation.
              return ch == 0 ? left.getSample (0, i) : other.getSample (0, i); }), 0.0f, 0.25f },
        { "quadrature sines", 2, measure::makeBuffer (2, 24000, [&] (int ch, int i) {
              // The second channel leads by a quarter turn, 24 of the 96 samples in a 500 Hz
              // period, and the product of the two averages to zero over each period.
              return static_cast<float> (std::sin (2.0 * measure::pi * 500.0 * i / rate + ch * 0.5 * measure::pi)); }), 0.0f, 0.01f },
    };

    for (auto& c : cases)
    {
        ndsp::CorrelationMeter meter;
        meter.prepare (rate, c.preparedChannels);
        measure::forEachBlock (c.signal, 512, [&] (juce::AudioBuffer<float>& block, int) { meter.process (block); });
        EXPECT_NEAR (meter.correlation.load(), c.expected, c.tolerance) << c.name;
    }
}

TEST (CorrelationMeter, SettlesAtZeroAfterSilence)
{
    constexpr double rate = 48000.0;
    ndsp::CorrelationMeter meter;
    meter.prepare (rate, 2);
    // A freshly prepared meter reads 1, as it does for mono, and not the 0 that long silence leads
    // to.
    EXPECT_EQ (meter.correlation.load(), 1.0f);

    auto tone = measure::sine (2, 4800, 440.0, rate, 0.8f);
    meter.process (tone);
    EXPECT_NEAR (meter.correlation.load(), 1.0f, 1.0e-5f);

    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    for (int b = 0; b < 40; ++b)   // 4 s
        meter.process (silence);
    // Silence has to pull the reading down to 0 and not leave the tone's 1 standing.
    EXPECT_NEAR (meter.correlation.load(), 0.0f, 0.01f);

    // The reading is near 0 here, so a return to 1 proves that the reset took effect.
    meter.reset();
    EXPECT_EQ (meter.correlation.load(), 1.0f);
}
