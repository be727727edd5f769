/*
 * Runs whole signals through TuneEngine and judges the output by its delay, level, pitch and
 * continuity. Most tests set parameter values, prepare an engine, call render one or more times
 * and then query the engine. Parameters reach the engine through process, so a changed value takes
 * effect from the next rendered block. The engine keeps its state between render calls, which lets
 * the bypass and histogram tests build a sequence from several calls.
 */
#include "TuneEngineTestParams.h"
#include "TuneEngine.h"
#include "VoiceSignals.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <random>

using htune::TuneEngine;
namespace vs = voice_signals;

namespace
{
    // Renders a mono signal through the engine in blocks; the engine is prepared for `channels`.
    std::vector<float> render (TuneEngine& engine, TuneEngineTestParams& p, const std::vector<float>& input, int channels = 1,
                               int blockSize = 512)
    {
        std::vector<float> output (input.size());
        juce::AudioBuffer<float> block (channels, blockSize);
        for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
        {
            // The last block may be short: 24000 samples in blocks of 512 make 46 full blocks and
            // one of 448.
            const int count = (int) std::min ((size_t) blockSize, input.size() - start);
            // The view borrows the memory of block and only sets a smaller sample count, so the
            // engine sees the true length of a short block.
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, count);
            for (int ch = 0; ch < channels; ++ch)
                std::copy_n (input.begin() + (long) start, count, view.getWritePointer (ch));
            engine.process (view, p.params);
            // All channels get the same input, but only channel 0 is returned.
            std::copy_n (view.getReadPointer (0), count, output.begin() + (long) start);
        }
        return output;
    }

    std::vector<float> noise (size_t length, float rmsDb, unsigned seed)
    {
        std::mt19937 generator (seed);
        // With a mean of zero the standard deviation equals the RMS level, so -20 dB gives 0.1.
        // The fixed seed makes each run repeatable.
        std::normal_distribution<float> normal (0.0f, juce::Decibels::decibelsToGain (rmsDb));
        std::vector<float> out (length);
        for (auto& x : out)
            x = normal (generator);
        return out;
    }

    // Lag of the largest cross-correlation between input and output, searched over 0..maxLag.
    int bestLag (const std::vector<float>& input, const std::vector<float>& output, int maxLag)
    {
        int best = 0;
        double bestValue = -1.0e300;
        for (int lag = 0; lag <= maxLag; ++lag)
        {
            double sum = 0.0;
            // Starting at lag keeps the input index from going below zero. Larger lags therefore
            // sum fewer products, so maxLag should stay well below the signal length.
            for (size_t i = (size_t) lag; i < output.size(); ++i)
                sum += (double) output[i] * input[i - (size_t) lag];
            // The strict comparison keeps the smallest lag when two are equal.
            if (sum > bestValue)
            {
                bestValue = sum;
                best = lag;
            }
        }
        return best;
    }
}

TEST (TuneEngineLatency, LookaheadSnapAndOversamplerAddUp)
{
    struct Case
    {
        double rate;
        bool live, hq;
    };
    for (const Case c : { Case { 44100.0, false, false }, Case { 44100.0, true, false }, Case { 48000.0, false, true },
                          Case { 48000.0, true, true }, Case { 96000.0, false, false } })
    {
        TuneEngineTestParams p;
        p.set ("live", c.live ? 1.0f : 0.0f);
        p.set ("hq", c.hq ? 1.0f : 0.0f);
        TuneEngine engine;
        engine.prepare (c.rate, 512, 2);
        std::vector<float> silence (512, 0.0f);
        // One block must run before the latency is read, because prepare is not given the live and
        // hq values.
        render (engine, p, silence, 2);

        const int lookahead = engine.getCorrector().getLookahead();
        // The snap stage counts for 20 ms, which is 882 samples at 44.1 kHz, 960 at 48 kHz and
        // 1920 at 96 kHz. Live mode leaves it out.
        const int snap = c.live ? 0 : (int) std::lround (c.rate * 0.02);
        const int feel = ndsp::FeelWobble::centreDelayFor (c.rate);   // counted whatever its amount
        const int latency = engine.getLatencySamples();
        SCOPED_TRACE (testing::Message() << c.rate << (c.live ? " live" : "") << (c.hq ? " hq" : ""));
        // HQ adds the oversampler's own delay, which is only required to be more than zero here.
        // Without HQ the sum must match to the sample.
        if (c.hq)
            EXPECT_GT (latency, lookahead + snap + feel);
        else
            EXPECT_EQ (latency, lookahead + snap + feel);
    }
}

// With every colouring stage off, -20 dBFS noise comes back as itself, delayed by exactly the
// reported latency (look-ahead 1651 + 960 for the snap stage + 112 for the feel stage's centre at
// 48 kHz).
TEST (TuneEngineSignal, PlainChainDelaysNoiseByTheReportedLatency)
{
    TuneEngineTestParams p;
    p.plainCorrection();
    p.set ("correct", 0.0f);
    TuneEngine engine;
    engine.prepare (48000.0, 512, 1);

    const auto input = noise (24000, -20.0f, 5);
    const auto output = render (engine, p, input);
    ASSERT_EQ (engine.getLatencySamples(), 2723);
    // The search runs to 3000 so that a delay longer than the reported 2723 would also be found.
    EXPECT_EQ (bestLag (input, output, 3000), 2723);

    double err = 0.0, ref = 0.0;
    for (size_t i = 2723; i < output.size(); ++i)
    {
        const double d = output[i] - input[i - 2723];
        err += d * d;
        ref += (double) input[i - 2723] * input[i - 2723];
    }
    // These are sums of squares, hence the factor 10. At -60 dB the error's RMS is one thousandth
    // of the delayed input's.
    EXPECT_LT (10.0 * std::log10 (err / ref), -60.0);
    // Before the delay has passed the output must be exactly zero, so nothing may leak ahead of
    // the signal.
    for (int i = 0; i < 2723; ++i)
        ASSERT_EQ (output[(size_t) i], 0.0f) << i;
}

// MIX below 100 % with HQ on blends a dry voice that waits for the oversampler and the feel
// stage: no comb. Before, the 6-sample offset cut a 4 kHz tone by about 50 dB at MIX 50 %.
TEST (TuneEngineSignal, MixBelowFullBlendsAnAlignedDryVoice)
{
    for (const float feel : { 0.0f, 30.0f })
    {
        TuneEngineTestParams p;
        p.plainCorrection();
        p.set ("correct", 0.0f);
        p.set ("hq", 1.0f);
        p.set ("mix", 50.0f);
        p.set ("feel", feel);
        TuneEngine engine;
        engine.prepare (48000.0, 512, 1);

        std::vector<float> tone (24000);
        // At 48 kHz a 4 kHz tone has a period of 12 samples, so a 6-sample offset between dry and
        // wet is half a period and the two halves would cancel.
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 4000.0 * (double) i / 48000.0);
        const auto out = render (engine, p, tone);
        float peak = 0.0f;
        // The first quarter second is skipped, as it holds the latency and the start of the tone.
        for (size_t i = 12000; i < out.size(); ++i)
            peak = std::max (peak, std::abs (out[i]));
        // The feel stage moves its half in time a little, so allow a little more there.
        EXPECT_NEAR (juce::Decibels::gainToDecibels (peak / 0.25f), 0.0, feel > 0.0f ? 3.0 : 0.5) << "feel " << feel;
    }
}

// The defaults leave several colouring stages and HQ on. The comparison is exact, so even a tiny
// residue from any of them fails.
TEST (TuneEngineSignal, SilenceStaysExactlySilentWithTheDefaultChain)
{
    TuneEngineTestParams p;
    TuneEngine engine;
    engine.prepare (48000.0, 512, 2);
    const std::vector<float> silence (48000, 0.0f);
    const auto output = render (engine, p, silence, 2);
    for (float x : output)
        ASSERT_EQ (x, 0.0f);
}

// prepare is left out on purpose: process must then return the input bit for bit.
TEST (TuneEngineSignal, UnpreparedEnginePassesAudioWithoutAllocating)
{
    TuneEngineTestParams p;
    TuneEngine engine;
    auto input = vs::steadyTone (48000.0, 0.02, 220.0, 3, 0.5f);
    std::vector<float> output;
    {
        juce::AudioBuffer<float> buffer (1, (int) input.size());
        std::copy (input.begin(), input.end(), buffer.getWritePointer (0));
        // The counter starts after the buffer has been allocated and is read before output.assign,
        // which allocates too, so the count covers process alone.
        qrltest::AllocationCounter counter;
        engine.process (buffer, p.params);
        EXPECT_EQ (counter.count(), 0u);
        output.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    }
    EXPECT_EQ (output, input);
}

TEST (TuneEngineSignal, ZeroLengthBlockChangesNothing)
{
    TuneEngineTestParams p;
    TuneEngine engine;
    engine.prepare (48000.0, 512, 2);
    juce::AudioBuffer<float> empty (2, 0);
    engine.process (empty, p.params);
    // A write position of zero shows that the empty block moved nothing into the scope.
    EXPECT_EQ (engine.getTunedScope().writePosition(), 0u);
}

// A sung tone 40 cents sharp, corrected onto a held MIDI note, measured with an independent
// FFT-peak estimator on the output.
TEST (TuneEngineCorrection, SungToneLandsOnTheHeldNote)
{
    constexpr double rate = 48000.0;
    struct Case
    {
        int note;
        bool live;
    };
    for (const Case c : { Case { 45, false }, Case { 57, false }, Case { 69, false }, Case { 45, true }, Case { 57, true },
                          Case { 69, true } })
    {
        TuneEngineTestParams p;
        p.plainCorrection();
        // plainCorrection leaves these values alone, so they are set here: the defaults would
        // correct by 50 rather than 100.
        p.set ("correct", 100.0f);
        p.set ("rspeed", 100.0f);
        p.set ("humanize", 0.0f);
        p.set ("live", c.live ? 1.0f : 0.0f);
        TuneEngine engine;
        engine.prepare (rate, 512, 1);
        // Held notes are two 64-bit masks, notes 0 to 63 in the first and the rest in the second.
        // Note 45 sets bit 45 of the first, note 69 sets bit 5 of the second. The tests on 64 also
        // keep the shift below the width of the type, beyond which it is undefined.
        engine.setHeldNotes (c.note < 64 ? uint64_t { 1 } << c.note : 0, c.note >= 64 ? uint64_t { 1 } << (c.note - 64) : 0);

        const double targetHz = vs::midiToHz (c.note);
        const auto input = vs::sungTone (rate, 2.1, targetHz, 40.0);
        const auto output = render (engine, p, input);

        const int window = (int) (0.08 * rate);
        std::vector<double> errors;
        // Measuring starts at 0.8 s, after the onset, and stops at 1.95 s, short of the tone's end
        // at 2.1 s. The windows are 80 ms long and overlap, one every 10 ms.
        for (int start = (int) (0.8 * rate); start + window <= (int) (1.95 * rate); start += (int) (0.01 * rate))
        {
            // The search spans about -281 to +242 cents around the target, wide enough for the 40
            // cent offset but too narrow to reach the octave partial.
            const double hz = vs::estimatePeakHz (output.data() + start, window, rate, targetHz * 0.85, targetHz * 1.15);
            errors.push_back (std::abs (vs::centsBetween (hz, targetHz)));
        }

        // The uncorrected input, measured the same way, really is off.
        std::vector<double> inputErrors;
        for (int start = (int) (0.8 * rate); start + window <= (int) (1.95 * rate); start += (int) (0.05 * rate))
            inputErrors.push_back (std::abs (vs::centsBetween (
                vs::estimatePeakHz (input.data() + start, window, rate, targetHz * 0.85, targetHz * 1.15), targetHz)));

        SCOPED_TRACE (testing::Message() << "note " << c.note << (c.live ? " live" : ""));
        // This guards the test itself: if the input were already near the note, the limits below
        // would prove nothing.
        EXPECT_GT (vs::percentile (inputErrors, 0.5), 25.0);
        EXPECT_LE (vs::percentile (errors, 0.5), 5.0);
        EXPECT_LE (vs::percentile (errors, 0.95), 10.0);
        std::cout << "note " << c.note << (c.live ? " live" : "") << ": median " << vs::percentile (errors, 0.5)
                  << " c, p95 " << vs::percentile (errors, 0.95) << " c\n";
    }
}

TEST (TuneEngineBypass, OutputsTheInputDelayedByTheLatencyAndFreezesDetection)
{
    TuneEngineTestParams p;
    p.set ("bypass", 1.0f);
    TuneEngine engine;
    engine.prepare (48000.0, 512, 1);
    const auto input = vs::steadyTone (48000.0, 0.5, 220.0, 5, 0.5f);
    const auto output = render (engine, p, input);
    const int latency = engine.getLatencySamples();
    // The default chain is set up here, so any stage still acting during bypass would break the
    // 1e-6 tolerance.
    for (size_t i = (size_t) latency; i < output.size(); ++i)
        ASSERT_NEAR (output[i], input[i - (size_t) latency], 1.0e-6f) << i;
    // The input is a clear 220 Hz tone, so an unvoiced corrector and no key mean that detection
    // did not take it in.
    EXPECT_FALSE (engine.getCorrector().isVoiced());
    EXPECT_FALSE (engine.detectKey().found);
}

// Leaving bypass must not play what the chain held from before it. A burst right before
// bypass, silence while bypassed, then bypass off in silence: the output stays silent.
TEST (TuneEngineBypass, LeavingBypassDoesNotReplayOldAudio)
{
    TuneEngineTestParams p;
    TuneEngine engine;
    engine.prepare (48000.0, 512, 2);

    render (engine, p, vs::steadyTone (48000.0, 0.5, 220.0, 8, 0.7f), 2);
    p.set ("bypass", 1.0f);
    // 9728 samples are 19 whole blocks, about 203 ms.
    render (engine, p, std::vector<float> (9728, 0.0f), 2);   // longer than the latency
    p.set ("bypass", 0.0f);
    const auto after = render (engine, p, std::vector<float> (48000, 0.0f), 2);

    float peak = 0.0f;
    for (float x : after)
        peak = std::max (peak, std::abs (x));
    // The floor of -200 dB gives a finite value for a peak of zero. The limit of -80 dB is an
    // amplitude of 0.0001.
    EXPECT_LT (juce::Decibels::gainToDecibels (peak, -200.0f), -80.0f);
}

// Going from bypass back to the chain plays the aligned dry signal first and fades, so a steady
// tone has no gap or jump at the switch.
TEST (TuneEngineBypass, ResumingIsContinuous)
{
    TuneEngineTestParams p;
    p.plainCorrection();
    p.set ("correct", 0.0f);
    p.set ("bypass", 1.0f);
    TuneEngine engine;
    engine.prepare (48000.0, 512, 1);
    const auto tone = vs::steadyTone (48000.0, 1.0, 220.0, 1, 0.5f);
    // The split at 24064 is 47 whole blocks, and the second part continues the tone's phase. A
    // step at the switch can therefore only come from the engine.
    std::vector<float> first (tone.begin(), tone.begin() + 24064), second (tone.begin() + 24064, tone.end());
    auto out = render (engine, p, first);
    p.set ("bypass", 0.0f);
    const auto rest = render (engine, p, second);
    out.insert (out.end(), rest.begin(), rest.end());

    const int latency = engine.getLatencySamples();
    float largestStep = 0.0f;
    // Starting one past the latency compares only samples that both belong to the delayed tone.
    for (size_t i = (size_t) latency + 1; i < out.size(); ++i)
        largestStep = std::max (largestStep, std::abs (out[i] - out[i - 1]));
    // A 220 Hz sine of 0.5 moves at most 0.0144 per sample at 48 kHz.
    EXPECT_LT (largestStep, 0.02f);
}

TEST (TuneEngineHistogram, AddsConfidentDetectionsOnceAndResetsOnPrepare)
{
    TuneEngineTestParams p;
    p.plainCorrection();
    TuneEngine engine;
    engine.prepare (48000.0, 512, 1);
    render (engine, p, vs::steadyTone (48000.0, 1.0, vs::midiToHz (64.0), 5, 0.5f));

    float total = 0.0f;
    for (int k = 0; k < 12; ++k)
        total += engine.getHistogramBin (k);
    // MIDI note 64 falls in bin 64 mod 12 = 4, which must hold over nine tenths of the total.
    EXPECT_GT (engine.getHistogramBin (4), 0.9f * total) << "E collects the detections";
    EXPECT_GT (total, 10.0f);

    // A block without a new detection adds nothing.
    const float before = engine.getHistogramBin (4);
    // These 64 samples are rendered as one block, which may raise the bin by 1 at the most.
    render (engine, p, vs::steadyTone (48000.0, 64 / 48000.0, vs::midiToHz (64.0), 5, 0.5f), 1, 64);
    EXPECT_LE (engine.getHistogramBin (4) - before, 1.0f);

    engine.prepare (48000.0, 512, 1);
    // Preparing again must clear what the earlier renders collected.
    EXPECT_EQ (engine.getHistogramBin (4), 0.0f);
}

TEST (TuneEngineGraph, OnePointPerProcessingCallWhilePlaying)
{
    TuneEngineTestParams p;
    TuneEngine engine;
    engine.prepare (48000.0, 512, 1);
    const std::vector<float> tone = vs::steadyTone (48000.0, 4096 / 48000.0, 220.0, 3, 0.5f);
    // 4096 samples are 8 blocks. This stopped run adds no points but already feeds the tone to the
    // detector.
    render (engine, p, tone);
    EXPECT_EQ (engine.getGraphFifo().getNumReady(), 0) << "stopped transport: no points";

    engine.setTransport (12.5, true);
    render (engine, p, tone);
    ASSERT_EQ (engine.getGraphFifo().getNumReady(), 8);
    htune::GraphPoint points[8];
    ASSERT_EQ (engine.getGraphFifo().pop (points, 8), 8);
    // The transport is set once and not moved between blocks, so even the last of the 8 points
    // carries 12.5. The last one is checked because the detector has heard the most by then; 220
    // Hz is note 57.
    EXPECT_EQ (points[7].position, 12.5f);
    EXPECT_NEAR (points[7].detectedNote, 57.0f, 0.1f);
    EXPECT_GT (points[7].confidence, 0.5f);
}

TEST (TuneEngineRealTime, DefaultAndFullChainsAllocateNothingAndStayFinite)
{
    for (const bool full : { false, true })
    {
        TuneEngineTestParams p;
        if (full)
        {
            for (const char* id : { "flavor", "formant", "robot", "double", "width", "smooth", "feel", "correct",
                                    "rspeed", "humanize" })
                p.set (id, 100.0f);
            p.set ("scale", 3.0f);
            p.set ("monitor", 3.0f);
            p.set ("match", 1.0f);
        }
        TuneEngine engine;
        engine.prepare (48000.0, 512, 2);
        auto input = vs::sungTone (48000.0, 0.5, 110.0, 30.0);
        // Sample 3000 lies in the sixth block. That block's output is checked like the others, so
        // the NaN may not pass through even once.
        input[3000] = std::numeric_limits<float>::quiet_NaN();
        juce::AudioBuffer<float> block (2, 512);
        bool finite = true;
        size_t allocations = 0;
        for (size_t start = 0; start + 512 <= input.size(); start += 512)
        {
            for (int ch = 0; ch < 2; ++ch)
                std::copy_n (input.begin() + (long) start, 512, block.getWritePointer (ch));
            // The switch points are multiples of 512 (blocks 16, 24 and 32), otherwise the
            // equality tests would never match.
            if (start == 8192)
                p.set ("bypass", 1.0f);
            if (start == 12288)
                p.set ("bypass", 0.0f);
            if (start == 16384)
                p.set ("live", 1.0f);
            // Created after the parameter changes, whose string keys may allocate, so that only
            // process is counted.
            qrltest::AllocationCounter counter;
            engine.process (block, p.params);
            allocations += counter.count();
            // finite stays false once a sample fails. The limit of 4.0 also catches output that is
            // finite but runs away.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    finite = finite && std::isfinite (block.getSample (ch, i)) && std::abs (block.getSample (ch, i)) <= 4.0f;
        }
        EXPECT_EQ (allocations, 0u) << full;
        EXPECT_TRUE (finite) << full;
    }
}
