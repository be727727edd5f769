/*
 * Tests the path from audio to a single-voice melody in three steps: a period estimate for one
 * window, the grouping of pitch frames into notes, and both together on a whole stem. The period
 * estimate is compared with a slow, direct version of the same method. The segmenter gets
 * hand-written pitch tracks, so its expected notes can be counted in frames. A period of 0 means
 * that no pitch was found, and a pitch of -1 marks an unvoiced frame.
 */
#include "MonophonicTranscription.h"
#include "YinPitch.h"

#include "AnalysisTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{

using namespace ravik::capture;
using namespace analysistest;

// The estimator written out the plain way, in double, as an independent reference.
float referenceYin (const float* x, int count, int a, int b)
{
    // At least three lags are needed so that one has a neighbour on both sides. The sums below
    // read up to x[2 * b - 1], hence the minimum of 2 b samples.
    if (b - a + 1 < 3 || count < 2 * b)
        return 0.0f;
    std::vector<double> d ((size_t) b + 2, 0.0), n ((size_t) b + 2, 1.0);
    // Every lag sums over the same b samples, so the values of d can be compared directly.
    for (int t = a; t <= b; ++t)
        for (int j = 0; j < b; ++j)
            d[(size_t) t] += ((double) x[j] - x[j + t]) * ((double) x[j] - x[j + t]);
    double s = 0.0;
    for (int t = a; t <= b; ++t)
    {
        s += d[(size_t) t];
        // Each difference is divided by the mean of those from lag a up to t, which makes the
        // value independent of loudness. Lag a itself always gives 1. In silence the sum is zero
        // and the value is set to 1, meaning no match.
        n[(size_t) t] = s > 0.0 ? (t - a + 1) * d[(size_t) t] / s : 1.0;
    }
    int pick = -1;
    // The first dip under 0.15 wins, not the deepest, because multiples of the true period match
    // as well and would give a note that is too low. The comparison with the next lag walks on to
    // the bottom of the dip.
    for (int t = a + 1; t <= b - 1 && pick < 0; ++t)
        if (n[(size_t) t] < 0.15 && n[(size_t) t] <= n[(size_t) t + 1])
            pick = t;
    // Without a clear dip the smallest value is used, the shorter lag on a tie, but only up to
    // 0.5; above that the window counts as unpitched.
    if (pick < 0)
    {
        pick = a;
        for (int t = a; t <= b; ++t)
            if (n[(size_t) t] < n[(size_t) pick])
                pick = t;
        if (n[(size_t) pick] > 0.5)
            return 0.0f;
    }
    if (pick > a && pick < b)
    {
        // Fits a parabola through the pick and its neighbours. Values 0.10, 0.04 and 0.08 give q =
        // 0.10 and a shift of 0.5 * 0.02 / 0.10 = 0.1 lag. A q near zero is a flat line with no
        // vertex, so the whole lag is returned.
        const double q = n[(size_t) pick - 1] - 2 * n[(size_t) pick] + n[(size_t) pick + 1];
        if (std::abs (q) > 1e-9)
            return (float) (pick + 0.5 * (n[(size_t) pick - 1] - n[(size_t) pick + 1]) / q);
    }
    return (float) pick;
}

TEST (RavikYinPeriod, MatchesThePlainComputation)
{
    struct Case { double f0; int harmonics; float noise; };
    const Case cases[] = { { 440.0, 1, 0.0f }, { 97.0, 12, 0.0f }, { 1234.5, 3, 0.05f }, { 55.0, 20, 0.2f },
                           { 300.0, 8, 1.0f } };

    const double rate = 48000.0;
    const int a = melodyMinLag (rate), b = melodyMaxLag (rate);
    unsigned seed = 1;
    for (const auto& c : cases)
    {
        std::vector<float> x (2048, 0.0f);
        addHarmonicTone (x, rate, c.f0, 0, 2048, 0.3f, c.harmonics);
        addNoise (x, 0, 2048, c.noise, seed++);

        const float fast = yinPeriod (x.data(), 2048, a, b);
        const float plain = referenceYin (x.data(), 2048, a, b);
        EXPECT_NEAR (fast, plain, 1e-3f) << c.f0 << " Hz";
    }
}

TEST (RavikYinPeriod, LagsAndPureTone)
{
    // At 48 kHz lags 26 to 1022 cover about 1846 Hz down to 47 Hz; at 22050 Hz the lags shrink to
    // keep nearly the same range.
    EXPECT_EQ (melodyMinLag (48000.0), 26);
    EXPECT_EQ (melodyMaxLag (48000.0), 1022);
    EXPECT_EQ (melodyMinLag (22050.0), 12);
    EXPECT_EQ (melodyMaxLag (22050.0), 490);

    std::vector<float> x (2048, 0.0f);
    addHarmonicTone (x, 48000.0, 440.0, 0, 2048, 0.5f);
    const float period = yinPeriod (x.data(), 2048, 26, 1022);
    EXPECT_NEAR (period, 48000.0 / 440.0, 0.02);
    EXPECT_NEAR (69.0 + 12.0 * std::log2 (48000.0 / period / 440.0), 69.0, 0.01);
}

TEST (RavikYinPeriod, NoPitchCases)
{
    std::vector<float> silence (2048, 0.0f), tone (2048, 0.0f);
    addHarmonicTone (tone, 48000.0, 440.0, 0, 2048, 0.5f);

    EXPECT_EQ (yinPeriod (silence.data(), 2048, 26, 1022), 0.0f);   // every lag normalises to 1
    // Two times 1022 is 2044, so 2043 samples are one too few.
    EXPECT_EQ (yinPeriod (tone.data(), 2043, 26, 1022), 0.0f);      // window shorter than two lags
    EXPECT_EQ (yinPeriod (tone.data(), 2048, 26, 27), 0.0f);        // fewer than three lags
}

// ---------------------------------------------------------------------------------------------

constexpr double fps = 48000.0 / 512.0;

// Each span gives a frame count, a pitch and an energy that are repeated for that many frames.
std::vector<PitchFrame> run (std::initializer_list<std::tuple<int, float, float>> spans)
{
    std::vector<PitchFrame> track;
    for (const auto& [frames, pitch, energy] : spans)
        for (int i = 0; i < frames; ++i)
            track.push_back ({ pitch, energy });
    return track;
}

TEST (RavikMelodySegmenter, SegmentationCases)
{
    // endFrame is one past the last frame, so a note's length is endFrame - startFrame.
    struct Expected { int startFrame; int endFrame; int note; };
    struct Case
    {
        const char* name;
        std::vector<PitchFrame> track;
        std::vector<Expected> notes;
    };

    const float quiet = 1e-5f; // under the gate of 10^-4.2 below the loudest frame
    // A step of 1.0 semitone splits and 0.6 does not. An energy dip to 0.1 followed by a rise
    // starts a new note at the rise, while a dip to 0.4 does not. Three frames, 32 ms, are too
    // short to keep. Pitches are rounded, then held within 21 to 108.
    const Case cases[] = {
        { "jump starts a new note at its frame", run ({ { 10, 60.0f, 1.0f }, { 10, 61.0f, 1.0f } }),
          { { 0, 10, 60 }, { 10, 20, 61 } } },
        { "jump after three frames drops the short note", run ({ { 3, 60.0f, 1.0f }, { 10, 62.0f, 1.0f } }),
          { { 3, 13, 62 } } },
        { "small drift stays one note", run ({ { 10, 60.0f, 1.0f }, { 10, 60.6f, 1.0f } }), { { 0, 20, 60 } } },
        { "dip and rise re-attacks", run ({ { 10, 64.0f, 1.0f }, { 1, 64.0f, 0.1f }, { 10, 64.0f, 1.0f } }),
          { { 0, 11, 64 }, { 11, 21, 64 } } },
        { "shallow dip does not split", run ({ { 10, 64.0f, 1.0f }, { 1, 64.0f, 0.4f }, { 10, 64.0f, 1.0f } }),
          { { 0, 21, 64 } } },
        { "quiet frames end a note", run ({ { 8, 50.0f, 1.0f }, { 3, 50.0f, quiet }, { 8, 50.0f, 1.0f } }),
          { { 0, 8, 50 }, { 11, 19, 50 } } },
        { "unvoiced frames end a note", run ({ { 8, 50.0f, 1.0f }, { 2, -1.0f, 1.0f }, { 8, 55.0f, 1.0f } }),
          { { 0, 8, 50 }, { 10, 18, 55 } } },
        { "rounding and clamping", run ({ { 6, 20.6f, 1.0f }, { 2, -1.0f, 1.0f }, { 6, 108.4f, 1.0f },
                                         { 2, -1.0f, 1.0f }, { 6, 10.0f, 1.0f }, { 2, -1.0f, 1.0f }, { 6, 120.0f, 1.0f } }),
          { { 0, 6, 21 }, { 8, 14, 108 }, { 16, 22, 21 }, { 24, 30, 108 } } },
    };

    for (const auto& c : cases)
    {
        MelodySegmenter segmenter (fps, 1.0f);
        const auto notes = segmenter.segment (c.track);
        ASSERT_EQ (notes.size(), c.notes.size()) << c.name;
        for (size_t i = 0; i < notes.size(); ++i)
        {
            EXPECT_NEAR (notes[i].start, c.notes[i].startFrame / fps, 1e-9) << c.name;
            EXPECT_NEAR (notes[i].length, (c.notes[i].endFrame - c.notes[i].startFrame) / fps, 1e-9) << c.name;
            EXPECT_EQ (notes[i].note, c.notes[i].note) << c.name;
        }
    }
}

TEST (RavikMelodySegmenter, VelocityAndShortestNote)
{
    MelodySegmenter segmenter (fps, 1.0f);
    const auto notes = segmenter.segment (run ({ { 4, 60.0f, 1.0f }, { 1, -1.0f, 0.0f }, { 6, 62.0f, 0.01f },
                                                 { 1, -1.0f, 0.0f }, { 6, 64.0f, 0.001f }, { 1, -1.0f, 0.0f },
                                                 { 3, 66.0f, 1.0f } }));
    // The closing span of three frames is dropped, leaving three notes of the four spans.
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_NEAR (notes[0].length, 0.05, 1e-12);      // four frames are 43 ms, raised to 50 ms
    EXPECT_FLOAT_EQ (notes[0].velocity, 1.0f);       // 1.6, capped
    EXPECT_NEAR (notes[1].velocity, 0.16f, 1e-5f);   // 1.6 x sqrt (0.01)
    EXPECT_FLOAT_EQ (notes[2].velocity, 0.15f);      // 0.05, raised
}

TEST (RavikMonophonicTranscription, HeldToneBetweenSilences)
{
    const double rate = 48000.0;
    std::vector<float> x ((size_t) (3.0 * rate), 0.0f);
    addHarmonicTone (x, rate, 440.0, (int) rate, (int) rate, 0.5f);

    std::atomic<float> progress { 0.0f };
    // The tone fills only the middle second, so the start is checked against leading silence. The
    // tolerance of 0.05 s is just under five frames of 512 samples.
    const auto notes = transcribeMonophonic (stereo (x), rate, progress);
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].note, 69);
    EXPECT_NEAR (notes[0].start, 1.0, 0.05);
    EXPECT_NEAR (notes[0].length, 1.0, 0.05);
    EXPECT_FLOAT_EQ (notes[0].velocity, 1.0f);
    EXPECT_GT (progress.load(), 0.4f);
    EXPECT_LT (progress.load(), 0.9f);
}

TEST (RavikMonophonicTranscription, TooShortOrSilentStemGivesNothing)
{
    std::atomic<float> progress { 0.0f };
    std::vector<float> shortTone (2048, 0.0f), silence (48000, 0.0f);
    addHarmonicTone (shortTone, 48000.0, 440.0, 0, 2048, 0.5f);

    EXPECT_TRUE (transcribeMonophonic (stereo (shortTone), 48000.0, progress).empty()); // 2048 <= 2 b + 4
    // This stem is long enough to analyse, so the empty result comes from finding no pitch and not
    // from the length check.
    EXPECT_TRUE (transcribeMonophonic (stereo (silence), 48000.0, progress).empty());
    EXPECT_TRUE (transcribeMonophonic (juce::AudioBuffer<float>(), 48000.0, progress).empty());
}

} // namespace
