/*
 * Checks the drum detector at two levels. Hand-made frame tracks go straight to pickDrumHits, so
 * that class rules, onset spacing, kick decay and velocity can be tested at exact values, while
 * loops built from synthetic drum samples run through detectDrumHits and hasDrumContent as audio.
 * The track tests start from a quiet background and write onsets into it; their times are frame
 * numbers divided by the frame rate. Hits carry note 36 for a kick, 38 for a snare and 42 for a
 * hat.
 */
#include "DrumHits.h"
#include "StemLevel.h"

#include "AnalysisTestSignals.h"
#include "DrumSamples.h"

#include <gtest/gtest.h>

namespace
{

using namespace ravik::capture;
using namespace analysistest;

// Frames are 512 samples apart, which gives 93.75 per second; frame 20 is therefore at 0.213 s.
constexpr double fps = 48000.0 / 512.0;

/** A steady track of 200 frames at 48 kHz with a flat, mid-weighted spectrum. */
DrumFrameTrack quietTrack()
{
    DrumFrameTrack t;
    t.sampleRate = 48000.0;
    t.energy.assign (200, 1.0f);
    t.low.assign (200, 0.1f);
    t.high.assign (200, 0.1f);
    t.flux.assign (200, 0.01f);
    t.flatness.assign (200, 0.5f);
    t.maxEnergy = 1.0f;
    return t;
}

// The cases fill this by position, so the order of the fields matters: a fifth value sets
// energyLater, a sixth energy. A case that stops at flatness gets a loud onset that is back at the
// background energy two frames later.
struct Onset
{
    int frame;
    float low, high, flatness;
    float energyLater = 1.0f;   // energy of every frame after the onset's next one
    float energy = 100.0f;
    float flux = 50.0f;
};

// The flux peak goes on the onset frame, but low, high and flatness go on the next one, where the
// classes are judged. The frame must leave room for one more in the track, as only the tail loop
// is bounded. Energy is overwritten, so an onset added within 11 frames of an earlier one replaces
// the rest of its tail.
void addOnset (DrumFrameTrack& t, const Onset& o)
{
    t.flux[(size_t) o.frame] = o.flux;
    t.energy[(size_t) o.frame] = o.energy;
    t.energy[(size_t) o.frame + 1] = o.energy;
    for (int k = o.frame + 2; k < std::min (o.frame + 12, t.size()); ++k)
        t.energy[(size_t) k] = o.energyLater;
    t.low[(size_t) o.frame + 1] = o.low;
    t.high[(size_t) o.frame + 1] = o.high;
    t.flatness[(size_t) o.frame + 1] = o.flatness;
    t.maxEnergy = std::max (t.maxEnergy, o.energy);
}

TEST (RavikDrumHits, ClassRulesOnFrameTracks)
{
    struct Case
    {
        const char* name;
        Onset onset;
        int note; // 0: no hit
    };
    // Neighbouring rows differ in few values to pin one rule at a time. The two kicks differ only
    // in later energy, 1 against 60 of 100, and the ringing one is refused. A hat passes at
    // flatness 0.2 but not 0.14, a snare at 0.15 but not 0.1. A low share of 0.3 is too much for a
    // snare and too little for a kick.
    const Case cases[] = {
        { "kick", { 20, 0.6f, 0.0f, 0.1f, 1.0f }, 36 },
        { "kick that rings on", { 20, 0.6f, 0.0f, 0.1f, 60.0f }, 0 },
        { "hat", { 20, 0.05f, 0.5f, 0.2f }, 42 },
        { "hat too tonal", { 20, 0.05f, 0.5f, 0.14f }, 0 },
        { "snare", { 20, 0.2f, 0.2f, 0.15f }, 38 },
        { "snare too tonal", { 20, 0.2f, 0.2f, 0.1f }, 0 },
        { "bright with some low is a snare", { 20, 0.15f, 0.5f, 0.3f }, 38 },
        { "between snare and kick", { 20, 0.3f, 0.2f, 0.5f }, 0 },
    };

    for (const auto& c : cases)
    {
        auto t = quietTrack();
        addOnset (t, c.onset);
        const auto hits = pickDrumHits (t, 0.0f);
        if (c.note == 0)
        {
            EXPECT_TRUE (hits.empty()) << c.name;
            continue;
        }
        ASSERT_EQ (hits.size(), 1u) << c.name;
        EXPECT_EQ (hits[0].note, c.note) << c.name;
        EXPECT_DOUBLE_EQ (hits[0].start, 20 / fps) << c.name;
        EXPECT_DOUBLE_EQ (hits[0].length, c.note == 36 ? 0.3 : c.note == 38 ? 0.22 : 0.12) << c.name;
        EXPECT_FLOAT_EQ (hits[0].velocity, 1.0f) << c.name;
    }
}

TEST (RavikDrumHits, KickDecayIsJudgedNineFramesLater)
{
    // At 48 kHz the 0.1 s look-ahead is round (9.375) = 9 frames.
    for (const auto& [laterFrame, expectHit] : { std::pair { 9, true }, std::pair { 10, false } })
    {
        auto t = quietTrack();
        addOnset (t, { 20, 0.6f, 0.0f, 0.1f, 100.0f });
        // The onset first holds energy 100 up to frame 31. Dropping it from frame 29 leaves frame
        // 20 + 9 quiet, so the kick counts; dropping it from frame 30 leaves frame 29 loud, so it
        // does not.
        for (int k = 20 + laterFrame; k < 40; ++k)
            t.energy[(size_t) k] = 1.0f;
        EXPECT_EQ (pickDrumHits (t, 0.0f).size(), expectHit ? 1u : 0u) << laterFrame;
    }
}

TEST (RavikDrumHits, OnsetSpacingAndTheBlockingOnset)
{
    struct Case { const char* name; Onset first; int gap; size_t hits; };
    const Onset snareAt { 0, 0.2f, 0.2f, 0.3f };
    const Onset neither { 0, 0.3f, 0.2f, 0.3f };
    // Gaps are in frames: 5 is 53 ms, 8 is 85 ms, 9 is 96 ms and 12 is 128 ms, so the limit lies
    // between 8 and 9. An onset that fits no class still holds off the next: it gives no hit
    // itself and swallows a snare 5 frames later, but not one 12 frames later.
    const Case cases[] = {
        { "0.05 s apart", snareAt, 5, 1 },
        { "0.085 s apart", snareAt, 8, 1 },
        { "0.1 s apart", snareAt, 9, 2 },
        { "no-hit onset blocks", neither, 5, 0 },
        { "no-hit onset then far", neither, 12, 1 },
    };

    for (const auto& c : cases)
    {
        auto t = quietTrack();
        Onset first = c.first;
        first.frame = 20;
        first.energyLater = 100.0f;
        addOnset (t, first);
        Onset second = snareAt;
        second.frame = 20 + c.gap;
        addOnset (t, second);
        EXPECT_EQ (pickDrumHits (t, 0.0f).size(), c.hits) << c.name;
    }
}

TEST (RavikDrumHits, VelocityFromTheFrameAfterTheOnset)
{
    // Velocity is relative to the loudest frame of the track, and addOnset only ever raises
    // maxEnergy, so the two weaker onsets are still measured against 100.
    auto t = quietTrack();
    addOnset (t, { 20, 0.2f, 0.2f, 0.3f });          // the loudest frame: 1.4, capped to 1
    addOnset (t, { 60, 0.2f, 0.2f, 0.3f, 1.0f, 5.0f }); // 1.4 x sqrt (0.05) = 0.31
    addOnset (t, { 100, 0.2f, 0.2f, 0.3f, 1.0f, 1.0f }); // 1.4 x sqrt (0.01) = 0.14, raised to 0.2

    const auto hits = pickDrumHits (t, 0.0f);
    ASSERT_EQ (hits.size(), 3u);
    EXPECT_FLOAT_EQ (hits[0].velocity, 1.0f);
    EXPECT_NEAR (hits[1].velocity, 1.4f * std::sqrt (0.05f), 1e-5f);
    EXPECT_FLOAT_EQ (hits[2].velocity, 0.2f);
}

TEST (RavikDrumHits, ConstantsAtFortyEightKilohertz)
{
    EXPECT_EQ (drumLowBin (48000.0), 4);
    // This fits bins of 48000 / 1024 = 46.875 Hz, where 5 kHz falls at 106.67 and is rounded down.
    EXPECT_EQ (drumHighBin (48000.0), 106);
    EXPECT_EQ (drumLowBin (4000.0), 51);
    EXPECT_EQ (drumHighBin (8000.0), 511); // 5 kHz beyond the top bin
}

std::vector<float> pattern (double rate, double seconds)
{
    std::vector<float> x ((size_t) (seconds * rate), 0.0f);
    const auto kick = drums::kick (rate), snare = drums::snare (rate), hat = drums::hat (rate);
    const auto place = [&] (const std::vector<float>& s, double at, float gain)
    {
        // Samples that run past the end are cut off, which matters for the last hat: the loop
        // condition only guarantees room up to 0.6 s after the beat, and that hat starts at 0.75
        // s.
        for (size_t i = 0; i < s.size() && (size_t) (at * rate) + i < x.size(); ++i)
            x[(size_t) (at * rate) + i] += gain * s[i];
    };
    for (double beat = 0.1; beat + 0.6 < seconds; beat += 1.0)
    {
        place (kick, beat, 1.0f);
        place (hat, beat + 0.25, 0.7f);
        place (snare, beat + 0.5, 0.9f);
        place (hat, beat + 0.75, 0.5f);
    }
    return x;
}

TEST (RavikDrumHits, SyntheticSamplesLandInTheirClasses)
{
    const double rate = 48000.0;
    std::atomic<float> progress { 0.0f };
    CaptureStem stem { "Drums", stereo (pattern (rate, 4.2)), rate, false };

    const auto hits = detectDrumHits (stem, stemRms (stem.audio), progress);
    // In 4.2 s the beats start at 0.1, 1.1, 2.1 and 3.1 s, since 4.1 + 0.6 is too late; four beats
    // of four strokes make 16 hits.
    ASSERT_EQ (hits.size(), 16u);
    const int expected[] = { 36, 42, 38, 42 };
    for (size_t i = 0; i < hits.size(); ++i)
    {
        EXPECT_EQ (hits[i].note, expected[i % 4]) << i;
        // An onset is stamped with the start of the frame whose window first sees it in full, so it
        // reads up to about a frame early.
        EXPECT_LE (hits[i].start, 0.1 + 0.25 * (double) i + 0.002) << i;
        // The allowance is 1.25 frames, or 13.3 ms, early, against only 2 ms late.
        EXPECT_GE (hits[i].start, 0.1 + 0.25 * (double) i - 1.25 / fps) << i;
    }
    EXPECT_GE (progress.load(), 0.3f);
    EXPECT_LT (progress.load(), 0.7f);
}

TEST (RavikDrumHits, StemLevelAgainstTheSong)
{
    const double rate = 48000.0;
    std::atomic<float> progress { 0.0f };
    CaptureStem stem { "Drums", stereo (pattern (rate, 2.0)), rate, false };
    const float level = stemRms (stem.audio);

    // Dividing by 0.03 makes the stem 3 % of the song level, which is too quiet to be searched,
    // while 4 % is enough. A song level of 0 must not shut the stem out.
    EXPECT_TRUE (detectDrumHits (stem, level / 0.03f, progress).empty());
    EXPECT_FALSE (detectDrumHits (stem, level / 0.04f, progress).empty());
    EXPECT_FALSE (detectDrumHits (stem, 0.0f, progress).empty());

    CaptureStem shortStem { "Drums", juce::AudioBuffer<float> (2, 4095), rate, false };
    shortStem.audio.clear();
    for (int c = 0; c < 2; ++c)
        shortStem.audio.copyFrom (c, 0, stem.audio, c, 0, 4095);
    EXPECT_TRUE (detectDrumHits (shortStem, 0.0f, progress).empty());
    EXPECT_FALSE (hasDrumContent (shortStem.audio, rate));
}

TEST (RavikDrumContent, LoopVersusSteadySounds)
{
    const double rate = 48000.0;
    EXPECT_TRUE (hasDrumContent (stereo (pattern (rate, 4.0)), rate));

    // The bass starts a new note every half second, so regular onsets alone must not pass for
    // drums; the pad covers a chord with no onsets after its start.
    std::vector<float> bass ((size_t) (4.0 * rate), 0.0f), pad ((size_t) (4.0 * rate), 0.0f);
    for (int n = 0; n < 8; ++n)
        addHarmonicTone (bass, rate, 55.0 * std::pow (2.0, (n % 4) / 12.0), (int) (n * 0.5 * rate), (int) (0.5 * rate), 0.4f, 4);
    addHarmonicTone (pad, rate, 220.0, 0, (int) pad.size(), 0.1f, 10);
    addHarmonicTone (pad, rate, 277.2, 0, (int) pad.size(), 0.1f, 10);
    EXPECT_FALSE (hasDrumContent (stereo (bass), rate));
    EXPECT_FALSE (hasDrumContent (stereo (pad), rate));
    // The same loop that passes at 48 kHz is refused here purely because of the rate it is said to
    // have.
    EXPECT_FALSE (hasDrumContent (stereo (pattern (rate, 4.0)), 999.0));
}

} // namespace
