/*
 * Checks how CaptureEngine rates its instruments and how a tempo is found from note starts. Tables
 * pair each input with its expected number, and small helpers build the notes, results and
 * instruments they need. The RavikFitScore fixture writes a list straight into the engine under
 * its lock and then runs the calculation, without a capture run before it. The plain tempo tests
 * pass their notes directly to estimateTempo.
 */
#include "CaptureEngine.h"
#include "CaptureTestMaterial.h"
#include "ModelManager.h"
#include "TempoEstimate.h"

#include "../RavikTestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{

using ravik::SongNote;
using ravik::capture::CaptureEngine;
using ravik::capture::CaptureInstrument;
using ravik::capture::CaptureResult;
using ravik::capture::estimateTempo;
using ravik::capture::ModelManager;

// The first note starts at 0.3 s, so an estimate cannot rely on a note at zero.
std::vector<SongNote> notesEvery (double spacing, int count)
{
    return capturetest::noteRow (48, 0.3, spacing, 0.1, count);
}

CaptureResult sampledResult()
{
    CaptureResult r;
    r.ok = true;
    r.engine = 3;
    r.sampleSet = capturetest::makeDrumKit();
    return r;
}

CaptureInstrument instrument (const char* name, int noteCount, CaptureResult result, bool isDrum = false)
{
    return { name, 0, isDrum, notesEvery (0.5, noteCount), std::move (result) };
}

class RavikFitScore : public ::testing::Test
{
protected:
    // The lock covers only the write and is released before updateFitScore runs. The score is then
    // read back from fitScore.
    int scoreOf (std::vector<CaptureInstrument> list)
    {
        {
            const juce::ScopedLock sl (engine.lock);
            engine.instruments = std::move (list);
        }
        engine.updateFitScore();
        return engine.fitScore.load();
    }

    // Must stay above engine, which is constructed with it: members are built in this order and
    // destroyed in reverse.
    ModelManager manager;
    CaptureEngine engine { manager };
};

TEST_F (RavikFitScore, RatesTheBestInstrument)
{
    CaptureResult failed;
    failed.ok = false;

    CaptureResult failedWithZones = failed;
    failedWithZones.sampleSet = capturetest::makeDrumKit();

    CaptureResult pluck;
    pluck.ok = true;
    pluck.engine = 1;

    CaptureResult emptyWavetable;
    emptyWavetable.ok = true;
    emptyWavetable.engine = 0;

    struct Case
    {
        const char* what;
        std::vector<CaptureInstrument> instruments;
        int score;
    };

    // The expected scores fit a sum: up to 35 for notes, in full from 6 on, 25 for an ok fit, 20
    // for sample zones and 20 for an ok result that can play. Three notes with all the rest give
    // 17.5 + 65 = 82.5, rounded to 83. Two notes with an ok pluck give 11.7 + 45, rounded to 57.
    // An empty list gives -1, which keeps it apart from the 0 of instruments without notes.
    const Case cases[] = {
        { "no instruments", {}, -1 },
        { "instruments without notes", { instrument ("A", 0, sampledResult()), instrument ("B", 0, pluck) }, 0 },
        { "3 notes, ok, sampled, playable", { instrument ("A", 3, sampledResult()) }, 83 },
        { "6 notes, ok, sampled, playable", { instrument ("A", 6, sampledResult()) }, 100 },
        { "a failed fit with 10 notes", { instrument ("A", 10, failed) }, 35 },
        { "a failed fit that kept its zones", { instrument ("A", 10, failedWithZones) }, 55 },
        { "an ok pluck without audio, 2 notes", { instrument ("A", 2, pluck) }, 57 },
        { "an ok wavetable without a table, 1 note", { instrument ("A", 1, emptyWavetable) }, 31 },
        { "the best of several", { instrument ("A", 10, failed), instrument ("B", 3, sampledResult()),
                                   instrument ("C", 0, sampledResult()) }, 83 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (scoreOf (c.instruments), c.score) << c.what;
}

TEST (RavikTempoEstimate, FindsTheBeatOfRegularStarts)
{
    struct Case
    {
        double spacing;
        int count;
        double bpm;
    };

    // The first row is spaced one beat apart at 120 BPM, the second an eighth and the third a
    // sixteenth, and all three must give the same tempo.
    const Case cases[] = {
        { 0.5, 16, 120.0 }, { 0.25, 32, 120.0 }, { 0.125, 64, 120.0 },
        { 0.6, 16, 100.0 },  // four sixteenths at 100
        { 0.4, 16, 75.0 },   // two sixteenths at 75 beat four at 150
        { 0.3, 3, 120.0 },   // too few notes to tell
        { 5.0, 4, 70.0 },    // no pair close enough: the slowest candidate
    };

    for (const auto& c : cases)
    {
        auto notes = notesEvery (c.spacing, c.count);
        EXPECT_EQ (estimateTempo (notes), c.bpm) << c.spacing << " x " << c.count;

        // The order of the notes does not matter.
        std::shuffle (notes.begin(), notes.end(), std::mt19937 (7));
        EXPECT_EQ (estimateTempo (notes), c.bpm) << c.spacing << " shuffled";
    }

    EXPECT_EQ (estimateTempo ({}), 120.0);
}

TEST (RavikTempoEstimate, ReportsTheTempoOfDrumPatterns)
{
    for (double bpm : { 90.0, 100.0, 128.0 })
    {
        const double estimate = estimateTempo (capturetest::drumPattern (bpm, 8));
        std::printf ("drum pattern at %.0f BPM: estimate %.1f BPM\n", bpm, estimate);
        // Each tempo gets its own key, because recording the same key again would replace the
        // earlier value.
        RecordProperty ("bpm" + std::to_string ((int) bpm), juce::String (estimate, 1).toStdString());
        EXPECT_NEAR (estimate, bpm, 0.5);
    }
}

TEST_F (RavikFitScore, SongTempoComesFromTheBassThenTheDrums)
{
    const auto make = [] (const char* name, double spacing, int count, bool isDrum)
    { return CaptureInstrument { name, 0, isDrum, notesEvery (spacing, count), sampledResult() }; };

    struct Case
    {
        const char* what;
        std::vector<CaptureInstrument> instruments;
        double bpm;
    };

    // The spacing shows where a tempo came from: 0.6 s reads as 100 BPM and 0.4 s as 75. In the
    // first two rows the drums come first and have more notes, yet the bass must win. In the last
    // row both instruments are spaced 0.4 s apart, so 100 points to engine.notes.
    const Case cases[] = {
        { "bass over drums", { make ("Drums", 0.4, 200, true), make ("Bass", 0.6, 40, false) }, 100.0 },
        { "a low range counts as bass", { make ("Drums", 0.4, 200, true), make ("Other / Low", 0.6, 40, false) }, 100.0 },
        { "drums when the bass has 3 notes", { make ("Bass", 0.6, 3, false), make ("Drums", 0.4, 200, true) }, 75.0 },
        { "the selected notes otherwise", { make ("Bass", 0.4, 3, false), make ("Drums", 0.4, 3, true) }, 100.0 },
    };

    for (const auto& c : cases)
    {
        {
            const juce::ScopedLock sl (engine.lock);
            engine.instruments = c.instruments;
            engine.notes = notesEvery (0.6, 12);
        }
        EXPECT_EQ (engine.estimateSongTempo(), c.bpm) << c.what;
    }
}

} // namespace
