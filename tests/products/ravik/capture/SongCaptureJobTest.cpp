/*
 * Runs the capture engine on synthesised songs and stems whose notes are known, and checks the
 * stems, notes, instruments, progress reports, states and built song that come out. The engine
 * calls run on the test's own thread, apart from the destruction test, which goes through runJob.
 * A status observer records the reports in order and can raise the cancel flag at a chosen text.
 * The engine's stems, notes and instruments are shared, so the tests touch them under its lock;
 * the stem tests fill them by hand to start from the middle of a capture.
 */
#include "CaptureEngine.h"
#include "CaptureTestMaterial.h"
#include "ModelManager.h"
#include "DrumHits.h"
#include "TempoEstimate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{

using ravik::capture::CaptureEngine;
using ravik::capture::CaptureInstrument;
using ravik::capture::CaptureStem;
using ravik::capture::ModelManager;
namespace rc = ravik::capture;

constexpr double rate = capturetest::materialRate;

juce::File scratchFile (const juce::String& name)
{
    // The static initialiser runs once per process, so all tests share one folder, and the random
    // name keeps runs at the same time apart.
    static const auto folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ravik-capture-job-" + juce::Uuid().toString());
        f.createDirectory();
        return f;
    }();
    return folder.getChildFile (name);
}

/** Four lanes at 100 BPM: a PLUCK bass on every beat, HAMMER chord tones every half bar, a
    WAVETABLE lead tone every bar and a SAMPLE kit playing a rock beat. */
std::shared_ptr<ravik::Song> songAt100 (double seconds)
{
    // One beat at 100 BPM is 60 / 100 = 0.6 s. One beat less than fits is played, so the last
    // notes can ring out: 8 s holds 13 whole beats, and 12 are used.
    const double beat = 0.6;
    const int beats = std::max (1, (int) (seconds / beat) - 1);
    auto song = std::make_shared<ravik::Song>();
    song->tempo = 100.0;
    song->sampleRate = rate;

    // Lanes are stored in the order of the calls. Tests compare against lanes[0] as the bass and
    // lanes[3] as the drums, so a new lane must go after these or the indices must change with it.
    const auto add = [&] (const char* name, std::shared_ptr<ravik::LaneInstrument> instrument, std::vector<ravik::SongNote> notes)
    {
        ravik::SongLane lane;
        lane.name = name;
        lane.instrument = std::move (instrument);
        lane.notes = std::move (notes);
        song->lanes.push_back (std::move (lane));
    };

    // The figures keep the lanes in separate pitch ranges: bass 33 to 40, keys 67 to 76, lead 98
    // to 103. Keys start half a beat late and the lead 0.1 s late, so their onsets do not coincide
    // with the bass.
    std::vector<ravik::SongNote> bass, keys, lead, drums;
    const int bassFigure[] = { 33, 36, 38, 40 };
    const int keysFigure[] = { 67, 72, 76, 71 };
    const int leadFigure[] = { 98, 103, 100, 101 };
    for (int b = 0; b < beats; ++b)
        bass.push_back ({ beat * b, beat * 0.95, bassFigure[(b / 4) % 4], 0.9f });
    for (int b = 0; b < beats; b += 2)
        keys.push_back ({ beat * b + beat / 2, beat * 1.4, keysFigure[(b / 2) % 4], 0.7f });
    for (int b = 0; b < beats; b += 4)
        lead.push_back ({ beat * b + 0.1, beat * 3.2, leadFigure[(b / 4) % 4], 0.7f });
    // Whole bars are asked for, rounded up, and hits past the last beat are dropped: 99 beats ask
    // for (99 + 3) / 4 = 25 bars, and the hits of the hundredth beat are left out.
    for (const auto& n : capturetest::drumPattern (100.0, (beats + 3) / 4))
        if (n.start < beat * beats)
            drums.push_back (n);

    add ("Bass", capturetest::makePluckBass(), bass);
    add ("Keys", capturetest::makeHammerKeys(), keys);
    add ("Lead", capturetest::makeWavetableLead(), lead);
    add ("Drums", capturetest::makeKitInstrument(), drums);
    return song;
}

/** The song rendered with the mix gains that balance its lanes, written once per run. */
juce::File renderedSong (double seconds)
{
    // The length is part of the name, so the 8 s song is rendered once and reused by the later
    // tests, while the 60 s song gets its own file.
    const auto file = scratchFile ("song-" + juce::String (seconds) + ".wav");
    if (! file.existsAsFile())
    {
        const auto song = songAt100 (seconds);
        const auto lanes = capturetest::renderLanes (*song, seconds, capturetest::knownLaneGains());
        capturetest::writeWav (lanes.mix, rate, file);
    }
    return file;
}

// One status report as the observer saw it. The state is read from the engine inside the same
// call, so text, progress and state belong together.
struct Recorded
{
    juce::String text;
    float progress;
    ravik::capture::CaptureState state;
};

class SongCaptureJob : public ::testing::Test
{
protected:
    // The engine is constructed from the manager, so the manager must be declared first; members
    // are then also destroyed in the safe order, engine before manager.
    ModelManager manager;
    CaptureEngine engine { manager };
    std::vector<Recorded> seen;

    // Starts recording the engine's reports. onText runs after the report is stored and inside the
    // engine's own call, so a flag it sets is already visible when the engine goes on to its next
    // step.
    void record (std::function<void (const juce::String&)> onText = {})
    {
        engine.setStatusObserver ([this, onText] (const juce::String& t, float p)
                                  {
                                      seen.push_back ({ t, p, engine.captureState() });
                                      if (onText)
                                          onText (t);
                                  });
    }

    // Takes the lock because a capture can write the status on another thread; the copy is made
    // before the lock is released.
    juce::String status() const
    {
        const juce::ScopedLock sl (engine.lock);
        return engine.status;
    }
};

TEST_F (SongCaptureJob, ModelFreeCaptureOfARenderedSong)
{
    const double seconds = 60.0;
    const auto file = renderedSong (seconds);
    const auto known = songAt100 (seconds);

    record();

    // The editor reads under the engine's lock while a capture runs: the longest wait for it
    // shows whether any whole-stem analysis ran under it.
    std::atomic<bool> done { false };
    // Written by the watcher alone and read only after join, so it needs no atomic.
    double longestWait = 0.0;
    std::thread watcher ([&]
    {
        // Asks for the lock about once a millisecond and keeps the longest wait. The lock is
        // released at once, so the watcher hardly slows the capture it measures.
        while (! done.load())
        {
            const auto asked = std::chrono::steady_clock::now();
            {
                const juce::ScopedLock sl (engine.lock);
            }
            longestWait = std::max (longestWait, std::chrono::duration<double> (std::chrono::steady_clock::now() - asked).count());
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    const auto began = std::chrono::steady_clock::now();
    engine.captureSong (file.getFullPathName());
    const double took = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
    // Must come before join, as the watcher loops until it sees the flag.
    done.store (true);
    watcher.join();

    const std::vector<juce::String> expectedStems { "FULL MIX", "Bass register", "Mid register", "High register", "Drums" };
    EXPECT_EQ (engine.stemNames(), expectedStems);

    const auto instruments = engine.copyInstruments();
    ASSERT_FALSE (instruments.empty()) << status();

    std::vector<juce::String> shortNames;
    for (const auto& i : instruments)
        shortNames.push_back (CaptureEngine::shortStemName (i.name));
    // The status must match the summary built from the instruments actually returned, so the check
    // holds whichever instruments this song yields.
    EXPECT_EQ (status(), CaptureEngine::captureSummary (shortNames, false));
    EXPECT_EQ (engine.progress.load(), 1.0f);

    const auto drum = std::find_if (instruments.begin(), instruments.end(), [] (const CaptureInstrument& i) { return i.isDrum; });
    ASSERT_NE (drum, instruments.end());
    EXPECT_TRUE (drum->result.ok);
    EXPECT_EQ (drum->result.engine, 3);

    // The first pitched instrument is the selected one.
    const auto pitched = std::find_if (instruments.begin(), instruments.end(), [] (const CaptureInstrument& i) { return ! i.isDrum; });
    ASSERT_NE (pitched, instruments.end());
    {
        // The selection is checked through its copies: the engine's current notes and result must
        // be those of the first pitched instrument, not those of the last stem processed.
        const juce::ScopedLock sl (engine.lock);
        EXPECT_EQ (engine.selectedStem, pitched->stemIndex);
        EXPECT_EQ (engine.notes.size(), pitched->notes.size());
        EXPECT_EQ (engine.result.message, pitched->result.message);
    }

    const auto built = engine.buildSong();
    ASSERT_NE (built, nullptr);
    EXPECT_FALSE (built->lanes.empty());

    // Bass notes found at their exact pitch with the onset within 30 ms.
    const auto bass = std::find_if (instruments.begin(), instruments.end(),
                                    [] (const CaptureInstrument& i) { return i.name.containsIgnoreCase ("bass"); });
    ASSERT_NE (bass, instruments.end());
    const auto& played = known->lanes[0].notes;
    // A found note is not marked as used, yet it cannot count twice: bass notes are 0.6 s apart
    // and the tolerance is 0.03 s.
    int matched = 0;
    for (const auto& p : played)
        for (const auto& f : bass->notes)
            if (f.note == p.note && std::abs (f.start - p.start) <= 0.03)
            {
                ++matched;
                break;
            }

    const double tempo = engine.estimateSongTempo();
    const int hits = (int) drum->notes.size();
    const int playedHits = (int) known->lanes[3].notes.size();

    RecordProperty ("bass_notes_played", (int) played.size());
    RecordProperty ("bass_notes_found_exact", matched);
    RecordProperty ("drum_hits_found", hits);
    RecordProperty ("capture_seconds", juce::String (took, 2).toStdString());
    double drumTestSeconds = 0.0;
    {
        // The stem is copied under the lock and analysed outside it. Drums are the last stem, as
        // the list of names above requires.
        CaptureStem drums;
        {
            const juce::ScopedLock sl (engine.lock);
            drums = engine.stems.back();
        }
        const auto t0 = std::chrono::steady_clock::now();
        // The answer is discarded; only the time matters. It gives a yardstick measured on the
        // same machine, so the limit on the lock wait needs no fixed number of seconds.
        rc::hasDrumContent (drums.audio, drums.sampleRate);
        drumTestSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
    }
    std::printf ("bass %d of %d found (exact pitch, onset within 30 ms); drum hits %d (played %d); tempo %.2f BPM; capture %.2f s; "
                 "longest lock wait %.3f s (one drum-content test %.3f s)\n",
                 matched, (int) played.size(), hits, playedHits, tempo, took, longestWait, drumTestSeconds);

    EXPECT_GE (matched, (int) played.size() / 2);
    EXPECT_LT (longestWait, 0.9 * drumTestSeconds);   // the drum-content test ran outside the lock
    EXPECT_GE (hits, playedHits / 2);
    EXPECT_NEAR (tempo, 100.0, 2.0);
}

TEST_F (SongCaptureJob, ProgressFollowsTheStagesInOrder)
{
    const auto file = renderedSong (8.0);
    record();
    engine.captureSong (file.getFullPathName());

    // Three opening reports, at least one for a stem and the summary are needed before the fixed
    // indices below can be read.
    ASSERT_GE (seen.size(), 4u);
    EXPECT_EQ (seen[0].text, "Reading your song...");
    EXPECT_EQ (seen[0].progress, 0.02f);
    EXPECT_EQ (seen[1].text, "Finding instruments...");   // no runtime beside this binary
    EXPECT_EQ (seen[1].progress, 0.3f);
    EXPECT_EQ (seen[2].text, "Instruments ready.");
    EXPECT_EQ (seen[2].progress, 0.35f);   // where listening starts, not 1 and back

    // The figure never goes backwards within a capture.
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE (seen[i].progress, seen[i - 1].progress) << seen[i].text;

    // Per stem: listening at 0.35 + 0.6 k / n, building 0.3 / n after it; the summary at 1.
    std::vector<float> listening;
    std::vector<juce::String> listened;
    // Skips the three opening reports and the closing summary. What lies between must be a
    // listening or building report, and building cannot come before the first listening.
    for (size_t i = 3; i + 1 < seen.size(); ++i)
    {
        const auto& r = seen[i];
        if (r.text.startsWith ("Listening for notes in "))
        {
            listening.push_back (r.progress);
            listened.push_back (r.text);
        }
        else
        {
            ASSERT_TRUE (r.text.startsWith ("Building a playable ")) << r.text;
            ASSERT_FALSE (listening.empty());
        }
    }

    // The number of stems is taken from the reports themselves. With n = 4, listening starts at
    // 0.35, 0.5, 0.65 and 0.8, and each building report comes 0.3 / 4 = 0.075 later.
    const int n = (int) listening.size();
    ASSERT_GE (n, 2);
    for (int k = 0; k < n; ++k)
        EXPECT_NEAR (listening[(size_t) k], 0.35f + 0.6f * k / n, 1e-6f);

    // Starts at 4 because each building report is compared with the one before it, which must be
    // the listening report of the same stem.
    for (size_t i = 4; i + 1 < seen.size(); ++i)
    {
        if (seen[i].text.startsWith ("Building a playable "))
        {
            EXPECT_NEAR (seen[i].progress, seen[i - 1].progress + 0.3f / n, 1e-6f);
        }
    }

    // Pitched stems come before the drum stem.
    EXPECT_EQ (listened.back(), "Listening for notes in Drums...");
    EXPECT_EQ (seen.back().progress, 1.0f);
    EXPECT_TRUE (seen.back().text.contains ("ready") || seen.back().text.startsWith ("Couldn't find")) << seen.back().text;

    // The state moves forward through the phases and ends done, with the song built by the
    // engine itself and handed over once.
    using State = ravik::capture::CaptureState;
    EXPECT_EQ (seen.front().state, State::reading);
    // The first and last reports are left out: the first is checked above, and the last carries
    // the finished state, which is not a working one.
    for (size_t i = 1; i + 1 < seen.size(); ++i)
    {
        EXPECT_TRUE (ravik::capture::isCaptureWorking (seen[i].state)) << seen[i].text;
        if (seen[i].text == "Finding instruments...")
            EXPECT_EQ (seen[i].state, State::separating);
        if (seen[i].text.startsWith ("Listening for notes in "))
            EXPECT_EQ (seen[i].state, State::listening);
        if (seen[i].text.startsWith ("Building a playable "))
            EXPECT_EQ (seen[i].state, State::fitting);
    }
    EXPECT_EQ (seen.back().state, State::done);
    EXPECT_EQ (engine.captureState(), State::done);
    EXPECT_EQ (engine.finishedCaptureCount(), 1);
    // The song is handed over once: the first call gives it and the second gives null. buildSong
    // makes a song from the same instruments at any time, so the lane counts can be compared.
    const auto built = engine.takeBuiltSong();
    ASSERT_NE (built, nullptr);
    EXPECT_EQ (built->lanes.size(), engine.buildSong()->lanes.size());
    EXPECT_EQ (engine.takeBuiltSong(), nullptr);
    EXPECT_EQ (engine.songBuildState.load(), 2);
}

TEST_F (SongCaptureJob, CancelStopsAtTheNextCheckAndLeavesNothingToBuildASongFrom)
{
    const auto file = renderedSong (8.0);

    // Cancelled while reading: nothing is read.
    record ([this] (const juce::String& t) { if (t == "Reading your song...") engine.cancelRequested.store (true); });
    // The flag goes up inside the first report, before the file is read, so the stem list stays
    // empty and progress returns to 0.
    engine.captureSong (file.getFullPathName());
    EXPECT_EQ (status(), "Capture cancelled.");
    EXPECT_EQ (engine.progress.load(), 0.0f);
    EXPECT_TRUE (engine.stemNames().empty());

    // Cancelled while listening to the second stem: the first stem's instrument stays.
    engine.cancelRequested.store (false);
    seen.clear();
    // Counts only listening reports. The flag goes up at the second one, and a final count of 2
    // shows that no third stem was started.
    int listens = 0;
    record ([this, &listens] (const juce::String& t)
            {
                if (t.startsWith ("Listening for notes in ") && ++listens == 2)
                    engine.cancelRequested.store (true);
            });
    engine.captureSong (file.getFullPathName());
    EXPECT_EQ (status(), "Capture cancelled.");
    EXPECT_EQ (engine.progress.load(), 0.0f);
    // Separation had finished, so all five stems stay after the cancel. The instruments do not,
    // and without them buildSong returns null rather than a song made of half the stems.
    EXPECT_EQ (engine.stemNames().size(), 5u);
    EXPECT_EQ (listens, 2);
    EXPECT_EQ (engine.instrumentCount(), 0);   // the first stem's instrument went with the cancel
    EXPECT_EQ (engine.buildSong(), nullptr);
    EXPECT_EQ (engine.takeBuiltSong(), nullptr);
    EXPECT_EQ (engine.captureState(), ravik::capture::CaptureState::cancelled);
    EXPECT_FALSE (seen.back().text.contains ("ready"));
}

TEST_F (SongCaptureJob, DestroyingTheEngineMidCaptureReturnsOnceTheJobStopped)
{
    const auto file = renderedSong (8.0);
    // The delays let the destructor meet the job at different points: perhaps before it has begun,
    // early on, and further into the work.
    for (int delayMs : { 0, 30, 200 })
    {
        SCOPED_TRACE (delayMs);
        auto local = std::make_unique<CaptureEngine> (manager);
        // The job holds a bare pointer to the engine, so the destructor has to wait for the job to
        // stop. The path is copied into the job. There is no expectation here: a failure shows as
        // a crash or a hang.
        local->runJob ([e = local.get(), path = file.getFullPathName()] { e->captureSong (path); });
        std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));
        local.reset();   // must neither crash nor leave a job running on freed members
    }
}

// ---- Stem jobs ---------------------------------------------------------------------------------

/** A stem of the given lane instrument playing the notes, rendered through the synthesiser. */
CaptureStem renderedStem (const juce::String& name, std::shared_ptr<ravik::LaneInstrument> instrument,
                          const std::vector<ravik::SongNote>& notes, double seconds, float gain = 1.0f)
{
    // The stem is a whole song with a single lane, so it takes the same rendering path as the
    // mixes. The gain is applied to the finished audio, not to the note velocities.
    ravik::Song song;
    song.tempo = 100.0;
    song.sampleRate = rate;
    ravik::SongLane lane;
    lane.name = name;
    lane.instrument = std::move (instrument);
    lane.notes = notes;
    song.lanes.push_back (lane);
    auto audio = capturetest::renderSong (song, seconds);
    audio.applyGain (gain);
    return { name, audio, rate, false };
}

// Ten notes from 40 to 55 in the first 5 s, then ten from 62 to 70. The gap between the groups
// puts each in a range of its own, and tests pick low or mid notes by index: 0 to 9 are low, 10 to
// 19 mid.
std::vector<ravik::SongNote> twoRangeNotes()
{
    std::vector<ravik::SongNote> notes;
    for (int i = 0; i < 10; ++i)
        notes.push_back ({ 0.5 * i, 0.4, 40 + (i * 3) % 16, 0.8f });
    for (int i = 0; i < 10; ++i)
        notes.push_back ({ 5.0 + 0.5 * i, 0.4, 62 + (i * 5) % 9, 0.8f });
    return notes;
}

class StemJobs : public SongCaptureJob
{
protected:
    // Puts the engine in the state it has after separation, without running one. The first stem
    // also becomes the song, so the list must not be empty.
    void setStems (std::vector<CaptureStem> list)
    {
        const juce::ScopedLock sl (engine.lock);
        engine.stems = std::move (list);
        engine.song.makeCopyOf (engine.stems.front().audio);
        engine.songRate = rate;
    }
};

TEST_F (StemJobs, FitJobTranscribesAnotherStemFirstAndPicksThePathByName)
{
    const auto bassNotes = capturetest::noteRow (40, 0.1, 0.5, 0.4, 8, 0.9f);
    auto bass = renderedStem ("Bass", capturetest::makePluckBass(), bassNotes, 4.5, 4.0f);
    auto drums = renderedStem ("Drums", capturetest::makeKitInstrument(), capturetest::drumPattern (100.0, 2), 5.0);
    juce::AudioBuffer<float> quiet (2, (int) rate * 2);
    quiet.clear();
    // The order gives the indices used below: 1 is the bass, 2 the drums and 3 a silent stem. The
    // full mix is just the bass audio again, since no job here reads it by name.
    setStems ({ { "FULL MIX", bass.audio, rate, false }, bass, drums, { "Silence", quiet, rate, false } });

    record();
    // No notes exist yet, so the job has to transcribe the stem before it can fit it, which the
    // second report shows.
    engine.fitJob (1);
    ASSERT_GE (seen.size(), 3u);
    EXPECT_EQ (seen[1].text, "Transcribing the selected stem before fitting...");
    EXPECT_EQ (seen[1].progress, 0.15f);
    {
        const juce::ScopedLock sl (engine.lock);
        EXPECT_EQ (engine.selectedStem, 1);
        EXPECT_FALSE (engine.notes.empty());
        EXPECT_TRUE (engine.result.ok);
        EXPECT_EQ (seen.back().text, engine.result.message);
        ASSERT_EQ (engine.instruments.size(), 1u);
        EXPECT_FALSE (engine.instruments[0].isDrum);
        for (const auto& n : engine.notes)
            EXPECT_LT (n.note, 60);
    }

    // The stem's name selects the drum path. The bass instrument stays in place and the drums are
    // added after it, so the count rises to 2.
    engine.fitJob (2);
    {
        const juce::ScopedLock sl (engine.lock);
        ASSERT_EQ (engine.instruments.size(), 2u);
        EXPECT_TRUE (engine.instruments[1].isDrum);
        EXPECT_EQ (engine.instruments[1].result.engine, 3);
        for (const auto& n : engine.instruments[1].notes)
            EXPECT_TRUE (n.note == 36 || n.note == 38 || n.note == 42) << n.note;
    }

    // A stem without notes changes no instrument.
    seen.clear();
    engine.fitJob (3);
    EXPECT_EQ (seen.back().text, "No notes found in the selected stem.");
    EXPECT_EQ (seen.back().progress, 1.0f);
    EXPECT_EQ (engine.instrumentCount(), 2);

    seen.clear();
    // Transcribing again replaces the notes of the stem's existing instrument but drops its fit,
    // as the old sound was fitted to the old notes.
    engine.transcribeJob (1);
    ASSERT_FALSE (seen.empty());
    EXPECT_TRUE (seen.back().text.endsWith (" notes transcribed. FIT INSTRUMENT or edit in SONG."));
    {
        const juce::ScopedLock sl (engine.lock);
        EXPECT_FALSE (engine.result.ok);                       // cleared until the next fit
        EXPECT_FALSE (engine.instruments[0].result.ok);
        EXPECT_EQ (engine.instruments[0].notes.size(), engine.notes.size());
    }
}

TEST_F (StemJobs, BassAndBusyPianoStemsGetNoChordNotes)
{
    // Ten chords of three notes, 30 in all. The same audio is used under three names, so a
    // difference in the note count can only come from the name.
    std::vector<ravik::SongNote> chords;
    for (int i = 0; i < 10; ++i)
        for (int k : { 60, 64, 67 })
            chords.push_back ({ 0.5 * i, 0.45, k, 0.7f });
    const auto stem = renderedStem ("Bass", capturetest::makeHammerKeys(), chords, 5.5);
    // The single-line transcription is the baseline: a result of the same size means that no chord
    // notes were added.
    const auto line = engine.transcribeMonophonic (stem.audio, stem.sampleRate);

    const auto asBass = engine.transcribePitched (stem);
    EXPECT_EQ (asBass.size(), line.size());

    auto asOther = stem;
    asOther.name = "Other";
    // Which of the two branches runs depends on how many notes the line came out with. Below 8, a
    // stem named Other must gain chord notes; from 8 on, a piano stem must gain none.
    if (line.size() < 8)
    {
        EXPECT_GT (engine.transcribePitched (asOther).size(), line.size());
    }

    auto asPiano = stem;
    asPiano.name = "Piano";
    if (line.size() >= 8)
    {
        EXPECT_EQ (engine.transcribePitched (asPiano).size(), line.size());
    }
}

TEST_F (StemJobs, SplitByRangeMakesRangeInstrumentsThatFitLeavesSelected)
{
    const auto notes = twoRangeNotes();
    const auto other = renderedStem ("Other", capturetest::makePluckBass(), notes, 10.5, 4.0f);
    setStems ({ { "FULL MIX", other.audio, rate, false }, other });
    {
        // With notes already present for the selected stem, the fit can use them as they are, so
        // the split is tested on exact pitches and not on a transcription.
        const juce::ScopedLock sl (engine.lock);
        engine.notes = notes;
        engine.selectedStem = 1;
    }

    engine.fitStem (1);
    const auto instruments = engine.copyInstruments();
    ASSERT_EQ (instruments.size(), 2u);
    EXPECT_EQ (instruments[0].name, "Other / Low");
    EXPECT_EQ (instruments[1].name, "Other / Mid");
    EXPECT_EQ (instruments[0].notes.size(), 10u);
    EXPECT_TRUE (instruments[0].result.message.startsWith ("Other / Low - "));
    {
        // After the split, the selection must follow the first range instrument; otherwise the
        // current notes would still be all 20 of the unsplit stem.
        const juce::ScopedLock sl (engine.lock);
        EXPECT_EQ (engine.result.message, instruments[0].result.message);
        EXPECT_EQ (engine.notes.size(), instruments[0].notes.size());
    }

    // One instrument handed straight to splitByRange, and the number of instruments expected
    // afterwards: 1 means it was left whole.
    struct Case
    {
        const char* what;
        juce::String name;
        std::vector<ravik::SongNote> notes;
        bool cancel;
        size_t expected;
    };
    // oneRange has plenty of notes, 20 of them, but all between 60 and 71. seven covers both
    // ranges with too few: four low notes (40, 43, 46, 49) and three mid ones (62, 67, 63).
    std::vector<ravik::SongNote> oneRange, seven;
    for (int i = 0; i < 20; ++i)
        oneRange.push_back ({ 0.5 * i, 0.4, 60 + i % 12, 0.8f });
    seven.assign (notes.begin(), notes.begin() + 4);
    seven.insert (seven.end(), notes.begin() + 10, notes.begin() + 13);

    const std::vector<Case> cases {
        { "one range qualifies", "Other", oneRange, false, 1 },
        { "seven notes", "Other", seven, false, 1 },
        { "guitar is never split", "Guitar", notes, false, 1 },
        { "bass register is never split", "Bass register", notes, false, 1 },
        { "cancelled before the ranges", "Other", notes, true, 1 },
        { "mid register splits", "Mid register", notes, false, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        {
            // Each case starts from a single fresh instrument. Its stemIndex points at the stem
            // set above, whose audio the range instruments are made from.
            const juce::ScopedLock sl (engine.lock);
            CaptureInstrument i;
            i.name = c.name;
            i.stemIndex = 1;
            i.notes = c.notes;
            i.result.ok = true;
            engine.instruments = { i };
        }
        engine.cancelRequested.store (c.cancel);
        engine.splitByRange();
        // Lowered again so that a cancelled case does not stop the ones after it.
        engine.cancelRequested.store (false);
        EXPECT_EQ (engine.instrumentCount(), (int) c.expected);
    }
}

TEST_F (StemJobs, RegisterCleanUpDropsOutOfRangeNotesDuplicatesAndOvertones)
{
    const auto instrument = [] (const char* name, std::vector<ravik::SongNote> notes)
    {
        CaptureInstrument i;
        i.name = name;
        i.notes = std::move (notes);
        i.result.ok = true;
        return i;
    };
    // Each note lasts 0.5 s, so a note at 0 ends at 0.5. The overlap cases count from that end: a
    // start at 0.54 is 40 ms after it and is dropped as a duplicate, while 0.56 is 60 ms after it
    // and stays.
    const auto at = [] (double start, int note) { return ravik::SongNote { start, 0.5, note, 0.8f }; };

    // Instruments before the clean-up and the pitches expected after it. An instrument that loses
    // all its notes must vanish from the list, so it has no entry in after.
    struct Case
    {
        const char* what;
        std::vector<CaptureInstrument> before;
        std::vector<std::vector<int>> after;   // remaining notes per remaining instrument
    };

    // In the overtone case, 67 and 68 lie 19 and 20 semitones above the bass note 48 and start
    // within 50 ms of it, so they go; 69, at 21, is no overtone and stays. In the held-note case,
    // 60, 67 and 72 lie 12, 19 and 24 above, but start 0.1 s or more later, so all are kept. The
    // drums keep 70, as register limits do not apply to them.
    const std::vector<Case> cases {
        { "out of range", { instrument ("Bass register", { at (0, 64), at (1, 40) }), instrument ("Mid register", { at (2, 50), at (3, 70) }),
                            instrument ("High register", { at (4, 90) }) },
          { { 40 }, { 70 }, { 90 } } },
        { "same note: the one farther from its centre goes", { instrument ("Bass register", { at (0, 57) }), instrument ("Mid register", { at (0, 57), at (5, 70) }) },
          { { 57 }, { 70 } } },
        { "overtones of a bass note start with it", { instrument ("Bass register", { at (0, 48) }), instrument ("Mid register", { at (0.03, 67), at (-0.05, 68), at (0.0, 66 + 3) }) },
          { { 48 }, { 69 } } },
        { "a note played over a held low note is no overtone", { instrument ("Bass register", { at (0, 48) }), instrument ("Mid register", { at (0.1, 60), at (0.3, 67), at (0.45, 72) }) },
          { { 48 }, { 60, 67, 72 } } },
        { "touching within 50 ms overlaps", { instrument ("Bass register", { at (0, 57) }), instrument ("Mid register", { at (0.54, 57), at (0.56, 57) }) },
          { { 57 }, { 57 } } },
        { "emptied instruments go", { instrument ("Bass register", { at (0, 70) }), instrument ("Drums", { at (0, 70) }) },
          { { 70 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        {
            const juce::ScopedLock sl (engine.lock);
            engine.instruments = c.before;
        }
        engine.cleanRegisterHarmonics();
        const auto after = engine.copyInstruments();
        std::vector<std::vector<int>> got;
        for (const auto& i : after)
        {
            // A list is added even for an instrument without notes, so one that should have been
            // removed shows up as an empty entry and fails the comparison.
            got.emplace_back();
            for (const auto& n : i.notes)
                got.back().push_back (n.note);
        }
        EXPECT_EQ (got, c.after);
    }
}

} // namespace

namespace
{

/** F-measure of found notes against played ones: one-to-one, same pitch (any pitch for drums),
    onsets within tolerance seconds. */
double noteF (const std::vector<ravik::SongNote>& played, const std::vector<ravik::SongNote>& found, double tolerance,
              bool anyPitch)
{
    // Returns before the division, which would be 0 / 0 if both lists were empty.
    if (played.empty() || found.empty())
        return 0.0;
    // Each played note takes the first unused found note that fits, so one found note cannot be
    // credited twice. With 12 played, 10 found and 9 matched, the result is 18 / 22 = 0.82; missed
    // and extra notes both lower it.
    std::vector<bool> used (found.size(), false);
    int matched = 0;
    for (const auto& p : played)
        for (size_t j = 0; j < found.size(); ++j)
            if (! used[j] && (anyPitch || found[j].note == p.note) && std::abs (found[j].start - p.start) <= tolerance)
            {
                used[j] = true;
                ++matched;
                break;
            }
    return 2.0 * matched / (double) (played.size() + found.size());
}

/** The 48 kHz render brought to a higher rate with a windowed-sinc interpolator. */
juce::AudioBuffer<float> upsampled (const juce::AudioBuffer<float>& source, int factor)
{
    juce::AudioBuffer<float> out (source.getNumChannels(), source.getNumSamples() * factor);
    for (int c = 0; c < source.getNumChannels(); ++c)
    {
        // The interpolator keeps a history of samples, so each channel gets its own. The ratio is
        // input samples per output sample: 0.25 for a factor of 4.
        juce::WindowedSincInterpolator interpolator;
        interpolator.process (1.0 / factor, source.getReadPointer (c), out.getWritePointer (c), out.getNumSamples(),
                              source.getNumSamples(), 0);
    }
    return out;
}

} // namespace

// Songs above 48 kHz are analysed at 48 kHz: their 96 and 192 kHz versions give the notes the
// 48 kHz one gives, and the song is held at 48 kHz.
TEST_F (SongCaptureJob, HigherRatesGiveTheNotesOfThe48kVersion)
{
    const double seconds = 8.0;
    const auto known = songAt100 (seconds);
    const auto mix = capturetest::renderLanes (*known, seconds, capturetest::knownLaneGains()).mix;

    struct Found { double bassF = 0.0, drumsF = 0.0; };
    // Captures the same mix at a multiple of its rate and scores the bass and drums against the
    // known notes. The engine is reused, so each capture must replace the song and instruments of
    // the one before.
    const auto captureAt = [&] (int factor)
    {
        const auto file = scratchFile ("rate-x" + juce::String (factor) + ".wav");
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns
        // one.
        EXPECT_TRUE (capturetest::writeWav (factor == 1 ? mix : upsampled (mix, factor), rate * factor, file));
        engine.captureSong (file.getFullPathName());
        {
            const juce::ScopedLock sl (engine.lock);
            EXPECT_EQ (engine.songRate, 48000.0) << factor;
            EXPECT_NEAR (engine.song.getNumSamples(), mix.getNumSamples(), 1) << factor;
        }
        // Scores stay 0 if no matching instrument is found. More than one instrument can have bass
        // in its name, so the best one counts.
        Found f;
        for (const auto& i : engine.copyInstruments())
        {
            if (i.isDrum)
                f.drumsF = noteF (known->lanes[3].notes, i.notes, 0.05, true);
            else if (i.name.containsIgnoreCase ("bass"))
                f.bassF = std::max (f.bassF, noteF (known->lanes[0].notes, i.notes, 0.05, false));
        }
        file.deleteFile();
        return f;
    };

    const auto at48 = captureAt (1);
    // The 48 kHz result must be good by itself; otherwise a higher rate could pass by being just
    // as bad.
    ASSERT_GT (at48.bassF, 0.5);
    ASSERT_GT (at48.drumsF, 0.5);
    for (int factor : { 2, 4 })
    {
        const auto higher = captureAt (factor);
        std::printf ("%d kHz: bass F %.2f (48 kHz %.2f), drums F %.2f (48 kHz %.2f)\n", 48 * factor, higher.bassF, at48.bassF,
                     higher.drumsF, at48.drumsF);
        EXPECT_GE (higher.bassF, at48.bassF - 0.05) << 48 * factor << " kHz";
        EXPECT_GE (higher.drumsF, at48.drumsF - 0.05) << 48 * factor << " kHz";
    }
}
