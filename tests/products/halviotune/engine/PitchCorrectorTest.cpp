/*
 * Checks the pitch corrector from its derived sizes through detection and choice of target to the
 * corrected audio. Settings are public fields written by the test; prepare then sizes the
 * corrector for a sample rate, process works on blocks in place, and getters show the state after
 * the latest block. That state carries over from call to call, and several tests rely on it by
 * feeding one signal to prime the corrector and a second to watch the change. Synthetic tones and
 * seeded noise make the expected values computable and the runs repeatable.
 */
#include "PitchCorrector.h"
#include "VoiceSignals.h"

#include <gtest/gtest.h>

#include <random>

using htune::PitchCorrector;
namespace vs = voice_signals;

namespace
{
    // Runs a mono signal through the corrector in blocks and returns the output.
    std::vector<float> runCorrector (PitchCorrector& corrector, const std::vector<float>& input, int blockSize = 512)
    {
        // The copy is processed in place through views that own no memory, and the last block is
        // shorter if the length is no multiple of blockSize. A second call with the same corrector
        // continues the stream where the first one ended.
        std::vector<float> output (input);
        for (size_t start = 0; start < output.size(); start += (size_t) blockSize)
        {
            const int count = (int) std::min ((size_t) blockSize, output.size() - start);
            float* channel = output.data() + start;
            juce::AudioBuffer<float> view (&channel, 1, count);
            corrector.process (view);
        }
        return output;
    }

    struct RangeCase
    {
        double rate;
        bool live;
        int maxLag, window, hop, lookahead;
    };
}

TEST (PitchCorrectorRange, DerivesLagsHopAndLookaheadFromRateAndMode)
{
    // The longest lag sets the lowest pitch: 630 samples at 44100 Hz is 70 Hz, and the live 401 is
    // about 110 Hz. The window is twice the longest lag and the hop a quarter of the window,
    // rounded down, so 802 gives 200. The look-ahead comes to about 34 ms, or 15 ms when live, at
    // either rate.
    const RangeCase cases[] = {
        { 44100.0, false, 630, 1260, 315, 1516 }, { 44100.0, true, 401, 802, 200, 646 },
        { 48000.0, false, 686, 1372, 343, 1651 }, { 48000.0, true, 437, 874, 218, 704 },
    };

    for (const auto& c : cases)
    {
        PitchCorrector corrector;
        corrector.liveTracking = c.live;
        corrector.prepare (c.rate, 2, 512);
        SCOPED_TRACE (testing::Message() << c.rate << (c.live ? " live" : ""));
        EXPECT_EQ (corrector.getMaxLag(), c.maxLag);
        EXPECT_EQ (corrector.getAnalysisWindow(), c.window);
        EXPECT_EQ (corrector.getHopSize(), c.hop);
        EXPECT_EQ (corrector.getLookahead(), c.lookahead);
    }

    PitchCorrector corrector;
    corrector.prepare (44100.0, 2, 512);
    // A lag of 49 samples is 900 Hz at this rate, so the 880 Hz tone of the detector test, with a
    // period of 50.1 samples, still fits.
    EXPECT_EQ (corrector.getMinLag(), 49);
    EXPECT_EQ (corrector.getRingSize(), 8192);
}

TEST (PitchCorrectorSignal, QuietInputComesBackDelayedBitForBitAfterSilentLookahead)
{
    for (const bool live : { false, true })
    {
        PitchCorrector corrector;
        corrector.liveTracking = live;
        corrector.prepare (44100.0, 1, 512);
        // Full correction is requested, so an unchanged signal shows that unvoiced input is merely
        // delayed.
        corrector.correctAmount = 1.0f;

        // Noise far below the detector's gate.
        std::mt19937 generator (3);
        std::uniform_real_distribution<float> noise (-5.0e-5f, 5.0e-5f);
        std::vector<float> input (20000);
        for (auto& x : input)
            x = noise (generator);

        // Blocks of 300 match neither the prepared 512 nor the hop of 315 or 200, so the delay
        // must hold across uneven boundaries.
        const auto output = runCorrector (corrector, input, 300);
        const int lookahead = corrector.getLookahead();
        EXPECT_EQ (lookahead, live ? 646 : 1516);

        for (int i = 0; i < lookahead; ++i)
            ASSERT_EQ (output[(size_t) i], 0.0f) << i;
        for (size_t i = (size_t) lookahead; i < output.size(); ++i)
            ASSERT_EQ (output[i], input[i - (size_t) lookahead]) << i;
        EXPECT_FALSE (corrector.isVoiced());
        EXPECT_EQ (corrector.getConfidence(), 0.0f);
    }
}

TEST (PitchCorrectorSignal, UnpreparedCorrectorPassesAudioThrough)
{
    // Without prepare there is no look-ahead either: output equals input from the first sample.
    PitchCorrector corrector;
    auto input = vs::steadyTone (48000.0, 0.05, 220.0, 3, 0.5f);
    EXPECT_EQ (runCorrector (corrector, input), input);
}

// The detector alone: sines and ten-partial tones across the range, median error in cents.
TEST (PitchCorrectorDetector, TracksSinesAndHarmonicTonesWithinOneCent)
{
    double worstMedian = 0.0;
    for (const double rate : { 44100.0, 48000.0 })
        for (const int partials : { 1, 10 })
            for (const double hz : { 80.0, 123.47, 196.0, 261.63, 440.0, 659.26, 880.0 })
            {
                PitchCorrector corrector;
                corrector.prepare (rate, 1, 256);
                const auto input = vs::steadyTone (rate, 0.6, hz, partials, 0.5f);

                std::vector<double> errors;
                for (size_t start = 0; start + 256 <= input.size(); start += 256)
                {
                    std::vector<float> block (input.begin() + (long) start, input.begin() + (long) start + 256);
                    float* channel = block.data();
                    juce::AudioBuffer<float> view (&channel, 1, 256);
                    corrector.process (view);
                    // The first 0.1 s is left out while the window fills. The true note is 81 for
                    // 880 Hz, and one whole note of difference is 100 cents. At 44100 Hz one cent
                    // of that tone is about 0.03 samples of lag, so the detector has to resolve
                    // far less than a sample.
                    if ((double) start > 0.1 * rate && corrector.isVoiced())
                        errors.push_back (std::abs (100.0 * (corrector.getDetectedNote() - (12.0 * std::log2 (hz / 440.0) + 69.0))));
                }

                SCOPED_TRACE (testing::Message() << rate << " Hz rate, " << partials << " partials, " << hz << " Hz");
                // Guards the median: a detector that hardly ever reports a voice must fail here.
                ASSERT_GT (errors.size(), 20u);
                EXPECT_LE (vs::percentile (errors, 0.5), 1.0);
                EXPECT_GT (corrector.getConfidence(), 0.8f);
                worstMedian = std::max (worstMedian, vs::percentile (errors, 0.5));
            }
    std::cout << "largest median detector error: " << worstMedian << " c\n";
}

TEST (PitchCorrectorDetector, RejectsPitchesOutsideTheRangeAndHalvesConfidence)
{
    // 50 Hz lies below the range; noise has no dip below the acceptance limit.
    std::mt19937 generator (11);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    std::vector<float> noise (9600);
    for (auto& x : noise)
        x = uniform (generator);

    // Zero selects the noise.
    for (const double hz : { 50.0, 0.0 })
    {
        PitchCorrector corrector;
        corrector.prepare (48000.0, 1, 512);
        // Priming with a clear tone gives the rejection a note to keep and a confidence to halve.
        runCorrector (corrector, vs::steadyTone (48000.0, 0.3, 440.0, 1, 0.5f));
        ASSERT_TRUE (corrector.isVoiced());

        // Fill the detector window with the rejected signal, then watch one more hop.
        auto tone = hz > 0.0 ? vs::steadyTone (48000.0, 0.2, hz, 1, 0.5f) : noise;
        const int hop = corrector.getHopSize();
        // The last part is one hop long, 343 samples, so one analysis falls into it and the
        // confidence halves once. The 9257 samples before it are far more than the window of 1372,
        // so nothing of the first tone is left in it.
        std::vector<float> head (tone.begin(), tone.end() - hop), last (tone.end() - hop, tone.end());
        runCorrector (corrector, head, hop);
        ASSERT_FALSE (corrector.isVoiced()) << hz;
        const float confidence = corrector.getConfidence();
        const float note = corrector.getDetectedNote();

        runCorrector (corrector, last, hop);
        EXPECT_FALSE (corrector.isVoiced()) << hz;
        EXPECT_FLOAT_EQ (corrector.getConfidence(), confidence * 0.5f) << hz;
        EXPECT_EQ (corrector.getDetectedNote(), note) << "a rejection keeps the last note";
    }
}

struct TargetCase
{
    const char* what;
    int scale;
    int key;
    // Bit n stands for the note n semitones above the key: 0x081 on D allows D and A.
    uint32_t customMask;
    std::vector<int> held;
    float detected;
    float expected;
};

TEST (PitchCorrectorTarget, ChoosesFromHeldNotesThenScale)
{
    // The scale search starts from the rounded pitch: 61.4 becomes 61, which C major lacks, and of
    // the equally near 60 and 62 the lower wins, although 61.4 itself is closer to 62. Held notes
    // are compared with the unrounded pitch: 60.2 is 2.8 from 63 and 3.2 from 57, so it goes to
    // 63. Held 127 is 57 semitones from 70 and counts, while held 0 is 100 away from 100 and
    // leaves the choice to the scale.
    const TargetCase cases[] = {
        { "C major: 61 is out, the downward neighbour wins a tie", 1, 0, 0xFFF, {}, 61.4f, 60.0f },
        { "C major: in-scale note kept", 1, 0, 0xFFF, {}, 63.6f, 64.0f },
        { "A minor: G# goes down to G", 2, 9, 0xFFF, {}, 68.2f, 67.0f },
        { "chromatic rounds", 0, 0, 0xFFF, {}, 61.4f, 61.0f },
        { "empty custom scale allows every note", 3, 0, 0, {}, 61.4f, 61.0f },
        { "custom scale of root and fifth on D", 3, 2, 0x081, {}, 64.4f, 62.0f },
        { "held 57 and 63, pitch above the middle", 0, 0, 0xFFF, { 57, 63 }, 60.2f, 63.0f },
        { "held 57 and 63, pitch below the middle", 0, 0, 0xFFF, { 57, 63 }, 59.8f, 57.0f },
        { "held note wins over the scale", 1, 0, 0xFFF, { 61 }, 61.4f, 61.0f },
        { "held note far above", 0, 0, 0xFFF, { 127 }, 70.0f, 127.0f },
        { "nothing held within 60 semitones", 0, 0, 0xFFF, { 0 }, 100.0f, 100.0f },
    };

    for (const auto& c : cases)
    {
        PitchCorrector corrector;
        corrector.scaleMode = c.scale;
        corrector.key = c.key;
        corrector.customScaleMask = c.customMask;
        // Held notes are bits in 64-bit words: 57 is bit 57 of word 0, and 127 is bit 63 of word
        // 1. The shifted one must be 64 bits wide, since a plain int cannot be shifted that far.
        for (int note : c.held)
            corrector.heldNotes[note >> 6] |= uint64_t { 1 } << (note & 63);
        EXPECT_EQ (corrector.chooseTargetNote (c.detected), c.expected) << c.what;
    }

    PitchCorrector withoutMidi;
    withoutMidi.midiTargets = false;
    withoutMidi.scaleMode = 1;
    // The same held 61 wins in the table above; here the scale's tie rule gives 60 instead.
    withoutMidi.heldNotes[0] = uint64_t { 1 } << 61;
    EXPECT_EQ (withoutMidi.chooseTargetNote (61.4f), 60.0f) << "MIDI targets off ignores held notes";
}

TEST (PitchCorrectorTarget, ForcedNoteOverridesMidiAndScaleWhileSet)
{
    PitchCorrector corrector;
    corrector.prepare (48000.0, 1, 512);
    corrector.scaleMode = 1;
    corrector.heldNotes[0] = uint64_t { 1 } << 57;
    corrector.forcedNote = 64.0f;
    runCorrector (corrector, vs::steadyTone (48000.0, 0.3, 220.0, 5, 0.5f));
    EXPECT_EQ (corrector.getTargetNote(), 64.0f);

    // A value of -1 releases the forced note. More audio has to run before the getter shows it,
    // because the target is chosen during processing.
    corrector.forcedNote = -1.0f;
    runCorrector (corrector, vs::steadyTone (48000.0, 0.1, 220.0, 5, 0.5f));
    EXPECT_EQ (corrector.getTargetNote(), 57.0f);
}

TEST (PitchCorrectorTarget, HumanizeRampsTheAmountDownToAQuarterOverThirtyFiveHundredths)
{
    PitchCorrector corrector;
    corrector.prepare (48000.0, 1, 512);
    corrector.correctAmount = 1.0f;
    corrector.humanize = 1.0f;
    corrector.glideCoefficient = 0.0f;

    // The tone outlasts the 0.35 s ramp, so the amount has settled at its lowest value.
    runCorrector (corrector, vs::steadyTone (48000.0, 0.6, 220.0, 5, 0.5f));
    EXPECT_NEAR (corrector.getEffectiveAmount(), 0.25f, 1.0e-6f);

    // A new whole-number target restarts the ramp at full correction.
    runCorrector (corrector, vs::steadyTone (48000.0, 0.04, 330.0, 5, 0.5f), 64);
    // 330 Hz is note 64.02, so the target moves from 57 to 64. Only 0.04 s has passed, which keeps
    // a restarted ramp near one, whereas a ramp that carried on would still read 0.25.
    EXPECT_GT (corrector.getEffectiveAmount(), 0.9f);

    corrector.capEffectiveAmount (0.3f);
    EXPECT_FLOAT_EQ (corrector.getEffectiveAmount(), 0.3f);
}

// A target far away must not let the grain spacing collapse: the shift is held to two octaves.
TEST (PitchCorrectorMends, ExtremeTargetsKeepLevelBounded)
{
    // The tone is note 57, so one target lies far above it and the other 57 semitones below, and
    // both reach the limit of the shift.
    for (const float forced : { 100000.0f, 0.0f })
    {
        PitchCorrector corrector;
        corrector.prepare (48000.0, 1, 512);
        corrector.correctAmount = 1.0f;
        corrector.forcedNote = forced;
        const auto input = vs::steadyTone (48000.0, 1.0, 220.0, 5, 0.25f);
        const auto output = runCorrector (corrector, input);

        float peak = 0.0f;
        for (float x : output)
        {
            // Checked before the peak, because std::max keeps the old peak when compared with a
            // NaN and would hide it.
            ASSERT_TRUE (std::isfinite (x));
            peak = std::max (peak, std::abs (x));
        }
        // Overlap-add at four times the density raises the level by at most about four.
        EXPECT_LT (peak, 4.5f * 0.25f) << forced;
    }
}

// Grains must take only audio already written. A loud burst followed, after a gap, by a quiet
// voice: the burst must not return one ring length later inside the corrected voice.
TEST (PitchCorrectorMends, GrainsNeverReadAudioOneRingOld)
{
    constexpr double rate = 48000.0;
    constexpr double burstHz = 300.0;
    for (const float grainRate : { 1.0f, 1.4983f })
    {
        PitchCorrector corrector;
        corrector.liveTracking = true;
        corrector.prepare (rate, 1, 512);
        corrector.correctAmount = 1.0f;
        corrector.glideCoefficient = 0.0f;
        corrector.grainRate = grainRate;
        const int ring = corrector.getRingSize();

        const int burstLength = 4000;
        // The input must last well beyond one ring, or an old burst would have no later place to
        // show up.
        std::vector<float> input ((size_t) (ring * 3), 0.0f);
        const auto burst = vs::steadyTone (rate, burstLength / rate, burstHz, 1, 1.0f);
        std::copy (burst.begin(), burst.end(), input.begin());
        const auto voice = vs::steadyTone (rate, (double) (input.size() - 4400) / rate, 115.0, 1, 0.01f);
        std::copy (voice.begin(), voice.end(), input.begin() + 4400);

        const auto output = runCorrector (corrector, input);

        // Where a stale tap would land: one ring after the burst, seen through the look-ahead.
        const int from = ring + corrector.getLookahead() + 200;
        // The stretch skips 200 samples at each end, which keeps it inside the place of a
        // returning burst.
        const int length = burstLength - 400;
        const double leakHz = vs::estimatePeakHz (output.data() + from, length, rate, burstHz - 20.0, burstHz + 20.0);
        double leak = 0.0;
        for (int i = 0; i < length; ++i)
        {
            // The window fades both ends so that the voice near 115 Hz does not spill into the
            // measurement at 300 Hz.
            const double w = 0.5 - 0.5 * std::cos (vs::twoPi * i / (length - 1));
            leak += w * output[(size_t) (from + i)] * std::sin (vs::twoPi * burstHz * (from + i) / rate);
        }
        // Sine and cosine sums together find the burst at any phase.
        double leakCos = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (vs::twoPi * i / (length - 1));
            leakCos += w * output[(size_t) (from + i)] * std::cos (vs::twoPi * burstHz * (from + i) / rate);
        }
        // Amplitude of the burst's frequency in that stretch, relative to the burst.
        const double amplitude = 2.0 * std::sqrt (leak * leak + leakCos * leakCos) / (0.5 * length);
        // A burst that came back in full would measure 1: the sum is about 0.5 * 3600 / 2 = 900,
        // and 2 * 900 / 1800 = 1. The limit of -80 dB is 0.0001, a hundredth of the voice's own
        // level. The frequency estimate serves only the failure message.
        EXPECT_LT (juce::Decibels::gainToDecibels (amplitude, -200.0), -80.0) << grainRate << " at " << leakHz;
        // Without this, a corrector that merely delayed the input would pass the leak check.
        EXPECT_TRUE (corrector.isVoiced()) << "the quiet voice is corrected";
    }
}

// The vectorised inner loop of the detector against a plain double-precision sum, over lengths
// that exercise every tail.
TEST (PitchCorrectorDetector, SumOfSquaredDifferencesMatchesAPlainSum)
{
    std::mt19937 generator (5);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> a (1500), b (1500);
    for (size_t i = 0; i < a.size(); ++i)
    {
        a[i] = uniform (generator);
        b[i] = uniform (generator);
    }
    // The short lengths lie on and around multiples of 8 and include the empty sum; 686 and 1372
    // are the longest lag and the window at 48000 Hz.
    for (const int count : { 0, 1, 7, 8, 15, 16, 17, 31, 686, 1372, 1499 })
    {
        double reference = 0.0;
        for (int i = 0; i < count; ++i)
            reference += ((double) a[(size_t) i] - b[(size_t) i]) * ((double) a[(size_t) i] - b[(size_t) i]);
        // The tolerance grows with the sum, as float rounding does, and the added 1 keeps it above
        // zero when the count is 0.
        EXPECT_NEAR (PitchCorrector::sumOfSquaredDifferences (a.data(), b.data() + 0, count), reference, 1.0e-5 * (1.0 + reference)) << count;
    }
}
