/*
 * Checks a voice filter at 48 kHz through its coefficients, its measured gain, its stability and
 * the agreement between its ladder paths. Each filter is prepared with the sample rate, then given
 * its parameters, and only then fed audio, which it processes in place while its state carries
 * over from call to call. The response tests share one path: gainDb renders a sine through a fresh
 * filter and reads the settled half with the voicetest helpers. The later tests compare whole
 * buffers exactly, so they also fix the order of the arithmetic in the paths they compare.
 */
#include "VoiceFilter.h"
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{

using ravik::VoiceFilter;

// Several literals below depend on this rate: the expected 21600 Hz is 0.45 * 48000, and 750
// blocks of 32 samples are half a second. Change them together.
constexpr double fs = 48000.0;

TEST (VoiceFilter, CoefficientsClampCutoffAndMapResonanceAndDrive)
{
    // The expected values are linear in the clamped amounts: k = 2 - 1.9 * resonance, ladderK =
    // 4.2 * resonance, drv = 1 + 7 * drive. At 0.5 and 0.5 that gives 1.05, 2.1 and 4.5.
    struct Case { float cutoffHz, resonance, drive; double expectedFc; float k, ladderK, drv; };
    const Case cases[] = {
        { 30000.0f, 0.0f, 0.0f, 21600.0, 2.0f, 0.0f, 1.0f },   // above 0.45 fs
        { 5.0f, 0.0f, 0.0f, 20.0, 2.0f, 0.0f, 1.0f },          // below 20 Hz
        { 1000.0f, 1.0f, 1.0f, 1000.0, 0.1f, 4.2f, 8.0f },     // full resonance and drive
        { 1000.0f, 3.0f, -1.0f, 1000.0, 0.1f, 4.2f, 1.0f },    // out-of-range amounts clamp
        { 1000.0f, 0.5f, 0.5f, 1000.0, 1.05f, 2.1f, 4.5f },
    };

    for (const auto& c : cases)
    {
        VoiceFilter f;
        f.prepare (fs);
        f.setParameters (c.cutoffHz, c.resonance, c.drive, VoiceFilter::lowPass12);

        // The tolerance scales with g because g spans a wide range, from about 0.0013 at 20 Hz to
        // about 6.3 at 21600 Hz. A fixed 1e-4 would be loose at the bottom.
        EXPECT_NEAR (f.g, std::tan (voicetest::pi * c.expectedFc / fs), 1e-4 * f.g) << c.cutoffHz;
        EXPECT_FLOAT_EQ (f.k, c.k);
        EXPECT_FLOAT_EQ (f.ladderK, c.ladderK);
        EXPECT_FLOAT_EQ (f.drive, c.drv);
        EXPECT_FLOAT_EQ (f.driveComp, 1.0f / std::sqrt (c.drv));
        // At 1000 Hz h is about 0.06545, so ladderG must be about 0.06143. The 0.49 limit does not
        // bind here, since the expected cutoffs stop at 0.45 fs.
        const double h = voicetest::pi * std::min (c.expectedFc / fs, 0.49);
        EXPECT_NEAR (f.ladderG, h / (1.0 + h), 1e-6);
    }
}

/** Steady-state gain in dB of a small sine (the saturators stay linear) through one channel. */
double gainDb (int mode, float cutoff, float resonance, double hz)
{
    VoiceFilter f;
    f.prepare (fs);
    f.setParameters (cutoff, resonance, 0.0f, mode);

    // The length must stay a multiple of 32, because the loop below passes full blocks of 32
    // without checking for a shorter last one.
    const int n = 48000;
    const float amplitude = 0.001f;
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * voicetest::pi * hz * i / fs);

    for (int start = 0; start < n; start += 32)
        if (mode == VoiceFilter::ladderLowPass)
            f.processLadder (x.data() + start, 0, 32);
        else
            f.processSvf (x.data() + start, 0, 32);

    // The second half is settled even for a resonance of 1 at 20 Hz.
    const std::vector<float> tail (x.begin() + n / 2, x.end());
    // Dividing by the input amplitude makes 0 dB mean unity gain. Pure silence would give minus
    // infinity, which fails even the -200 dB lower limits used below.
    return 20.0 * std::log10 (voicetest::magnitudeAt (tail, fs, hz) / amplitude);
}

TEST (VoiceFilter, SineResponseAtCutoffAndAroundIt)
{
    struct Case { int mode; float cutoff, resonance; double hz, minDb, maxDb; };
    const Case cases[] = {
        // Two-pole low-pass: flat below, -6 dB at the cutoff with no resonance (damping 2),
        // +20 dB there at full resonance (damping 0.1), 12 dB per octave above.
        { VoiceFilter::lowPass12, 1000, 0.0f, 100, -0.3, 0.1 },
        { VoiceFilter::lowPass12, 1000, 0.0f, 1000, -6.5, -5.5 },
        { VoiceFilter::lowPass12, 1000, 1.0f, 1000, 19.0, 21.0 },
        { VoiceFilter::lowPass12, 1000, 0.0f, 10000, -80.0, -38.0 },
        { VoiceFilter::lowPass12, 20000, 0.0f, 1000, -0.3, 0.1 },
        // High-pass mirrors it.
        { VoiceFilter::highPass12, 1000, 0.0f, 100, -80.0, -38.0 },
        { VoiceFilter::highPass12, 1000, 0.0f, 1000, -6.5, -5.5 },
        { VoiceFilter::highPass12, 1000, 0.0f, 10000, -0.3, 0.1 },
        // Band-pass peaks at the cutoff, notch cancels it.
        { VoiceFilter::bandPass12, 1000, 0.0f, 1000, -6.5, -5.5 },
        { VoiceFilter::bandPass12, 1000, 1.0f, 1000, 19.0, 21.0 },
        { VoiceFilter::bandPass12, 1000, 1.0f, 3000, -20.0, -5.0 },
        { VoiceFilter::notch, 1000, 0.5f, 1000, -200.0, -40.0 },
        { VoiceFilter::notch, 1000, 0.5f, 100, -0.3, 0.1 },
        // Four-pole ladder: flat well below, steep above, a resonant peak as the feedback rises.
        { VoiceFilter::ladderLowPass, 1000, 0.0f, 50, -0.5, 0.1 },
        { VoiceFilter::ladderLowPass, 1000, 0.0f, 8000, -200.0, -55.0 },
        { VoiceFilter::ladderLowPass, 1000, 0.9f, 50, -6.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        const double db = gainDb (c.mode, c.cutoff, c.resonance, c.hz);
        EXPECT_GE (db, c.minDb) << "mode " << c.mode << " cutoff " << c.cutoff << " res " << c.resonance << " at " << c.hz;
        EXPECT_LE (db, c.maxDb) << "mode " << c.mode << " cutoff " << c.cutoff << " res " << c.resonance << " at " << c.hz;
    }
}

TEST (VoiceFilter, LadderResonanceRaisesAPeakAnOctaveUnderTheCutoff)
{
    // The ladder's one-pole stages put their corners near half the cutoff, so the resonant
    // peak (where the four stages turn the phase by 180 degrees) lies there too.
    double peakHz = 0.0, peakDb = -1000.0;
    // Steps of one semitone give 32 frequencies from 200 Hz to about 1199 Hz, each measured on a
    // fresh filter so that no ringing carries over.
    for (double hz = 200.0; hz <= 1200.0; hz *= std::exp2 (1.0 / 12.0))
    {
        const double db = gainDb (VoiceFilter::ladderLowPass, 1000, 0.9f, hz);
        if (db > peakDb)
        {
            peakDb = db;
            peakHz = hz;
        }
    }

    // Both gains are taken at the same frequency, so the difference is due to resonance alone.
    // Where four equal stages turn 45 degrees each, they lose about 12 dB together, so this check
    // alone would accept a peak of only 8 dB; the next line asks for more.
    EXPECT_GT (peakDb, gainDb (VoiceFilter::ladderLowPass, 1000, 0.0f, peakHz) + 20.0);
    EXPECT_GT (peakDb, 10.0);
    EXPECT_GT (peakHz, 400.0);
    EXPECT_LT (peakHz, 600.0);
}

TEST (VoiceFilter, StaysBoundedAtFullResonanceAndDriveForEveryMode)
{
    // The fixed seed makes runs repeatable. The generator is shared by all the cases, so adding or
    // reordering cases changes the noise that later ones receive.
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int mode = 0; mode <= 4; ++mode)
        for (float cutoff : { 20.0f, 440.0f, 5000.0f, 30000.0f })
            for (float drive : { 0.0f, 1.0f })
            {
                VoiceFilter f;
                f.prepare (fs);
                f.setParameters (cutoff, 1.0f, drive, mode);

                float peakLoud = 0.0f, peakTail = 0.0f;
                // 3000 blocks are 96000 samples: half a second of signal, then one and a half
                // seconds of silence.
                for (int block = 0; block < 3000; ++block)
                {
                    float l[32], r[32];
                    for (int i = 0; i < 32; ++i)
                    {
                        // Half a second of loud noise and a square at the cutoff, then silence.
                        const float square = ((block * 32 + i) % 48 < 24) ? 4.0f : -4.0f;
                        l[i] = block < 750 ? 4.0f * noise (rng) : 0.0f;
                        r[i] = block < 750 ? square : 0.0f;
                    }

                    f.processStereo (l, r, 32);

                    for (int i = 0; i < 32; ++i)
                    {
                        // The peaks cannot stand in for this check: std::max (peak, m) keeps peak
                        // when m is NaN, so a NaN would go unnoticed.
                        ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << "mode " << mode << " cutoff " << cutoff;
                        const float m = std::max (std::abs (l[i]), std::abs (r[i]));
                        float& peak = block < 750 ? peakLoud : peakTail;
                        peak = std::max (peak, m);
                    }
                }

                // The input saturator caps what enters at 1 / sqrt (drive); the state-variable
                // resonance gain is 1 / 0.1, the ladder's make-up 2.68 on tanh-limited stages.
                EXPECT_LT (peakLoud, 25.0f) << "mode " << mode << " cutoff " << cutoff << " drive " << drive;
                // The tail only has to stay bounded here, not die away. The next test checks decay
                // for the state-variable modes.
                EXPECT_LT (peakTail, 25.0f) << "mode " << mode << " cutoff " << cutoff << " drive " << drive;

            }
}

TEST (VoiceFilter, StateVariableModesRingOutInSilence)
{
    for (int mode : { VoiceFilter::lowPass12, VoiceFilter::highPass12, VoiceFilter::bandPass12, VoiceFilter::notch })
    {
        VoiceFilter f;
        f.prepare (fs);
        f.setParameters (1000.0f, 1.0f, 0.0f, mode);

        std::vector<float> x (48000, 0.0f);
        x[0] = 1.0f;
        f.processSvf (x.data(), 0, (int) x.size());

        // With damping 0.1 at 1000 Hz the envelope falls roughly as exp (-314 t), so after half a
        // second almost nothing of the impulse is left and the limit has ample room.
        EXPECT_LT (voicetest::peakOf (x, 24000), 1.0e-6f) << "mode " << mode;
    }
}

TEST (VoiceFilter, ChannelsKeepSeparateStates)
{
    for (int mode : { VoiceFilter::lowPass12, VoiceFilter::ladderLowPass })
    {
        VoiceFilter f;
        f.prepare (fs);
        f.setParameters (800.0f, 0.7f, 0.3f, mode);

        // The right input is all zeros, so anything but zero in its output must have come from the
        // left channel.
        std::vector<float> l (256), r (256, 0.0f);
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = (float) std::sin (0.05 * (double) i);

        // Two calls let the left channel's stored state reach the second block, where a leak
        // through the state would show.
        f.processStereo (l.data(), r.data(), 128);
        f.processStereo (l.data() + 128, r.data() + 128, 128);

        // Shows that the left channel really carried signal, without which a silent right channel
        // would prove nothing.
        EXPECT_GT (voicetest::peakOf (l), 0.1f);
        EXPECT_EQ (voicetest::peakOf (r), 0.0f) << "mode " << mode;
    }
}

TEST (VoiceFilter, StereoLadderMatchesTwoSingleChannelPasses)
{
    VoiceFilter stereo, single;
    for (auto* f : { &stereo, &single })
    {
        f->prepare (fs);
        f->setParameters (1500.0f, 0.95f, 0.6f, VoiceFilter::ladderLowPass);
    }

    std::vector<float> l (512), r (512);
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = (float) std::sin (0.031 * (double) i);
        r[i] = (float) ((i % 37) < 18 ? 0.8 : -0.8);
    }

    // The copies must be taken before the stereo call, which overwrites l and r.
    auto l2 = l, r2 = r;
    stereo.processLadderStereo (l.data(), r.data(), (int) l.size());
    single.processLadder (l2.data(), 0, (int) l2.size());
    single.processLadder (r2.data(), 1, (int) r2.size());

    // The comparison is exact, so a change to the rounding or order of operations in just one of
    // the two paths fails here.
    EXPECT_EQ (l, l2);
    EXPECT_EQ (r, r2);
}

// The engine runs every sounding voice's ladder in one batch: each must come out exactly as its
// own stereo pass would, whatever the number of voices (groups of eight, pairs, a lone voice
// padded with silence), over several consecutive passes of one control step each.
TEST (VoiceFilter, BatchedLaddersMatchEachVoiceAlone)
{
    // The counts cover each grouping: 8 fills a group, 2 is a pair, 1 is alone, 3 is a pair and
    // one, and 11 splits into 8 + 2 + 1.
    for (int count : { 1, 2, 3, 8, 11 })
    {
        std::vector<VoiceFilter> batched ((size_t) count), alone ((size_t) count);
        std::vector<std::vector<float>> bl ((size_t) count), br ((size_t) count), al ((size_t) count), ar ((size_t) count);
        std::mt19937 rng (41 + (unsigned) count);
        std::uniform_real_distribution<float> unit (-1.0f, 1.0f);

        for (int v = 0; v < count; ++v)
        {
            for (auto* f : { &batched[(size_t) v], &alone[(size_t) v] })
            {
                f->prepare (fs);
                // Each voice gets its own cutoff and drive, so results swapped between voices
                // would not match. Voice 10 reaches 9300 Hz, resonance 0 and drive 0.7.
                f->setParameters (300.0f + 900.0f * (float) v, 0.1f * (float) (v % 10), 0.07f * (float) v, VoiceFilter::ladderLowPass);
            }
        }

        for (int pass = 0; pass < 6; ++pass)
        {
            // The last pass is short and not a multiple of eight. It continues from the state left
            // by the five full passes.
            const int n = pass == 5 ? 7 : 32;
            std::vector<VoiceFilter::LadderJob> jobs;

            for (int v = 0; v < count; ++v)
            {
                auto& l = bl[(size_t) v];
                auto& r = br[(size_t) v];
                l.resize ((size_t) n);
                r.resize ((size_t) n);
                for (int i = 0; i < n; ++i)
                {
                    l[(size_t) i] = 1.5f * unit (rng);
                    r[(size_t) i] = 1.5f * unit (rng);
                }
                al[(size_t) v] = l;
                ar[(size_t) v] = r;
                // The job holds raw pointers into bl and br, so it is built after the resize,
                // which may move the storage, and is used before the next one.
                jobs.push_back ({ &batched[(size_t) v], l.data(), r.data() });
                alone[(size_t) v].processLadderStereo (al[(size_t) v].data(), ar[(size_t) v].data(), n);
            }

            VoiceFilter::processLadderStereoBatch (jobs.data(), count, n);

            for (int v = 0; v < count; ++v)
            {
                // A mismatch ends the test at once, since differing states would carry on into the
                // later passes.
                ASSERT_EQ (bl[(size_t) v], al[(size_t) v]) << count << " voices, voice " << v << ", pass " << pass;
                ASSERT_EQ (br[(size_t) v], ar[(size_t) v]) << count << " voices, voice " << v << ", pass " << pass;
            }
        }
    }
}

} // namespace
