/*
 * Captured fits become playable songs here, in steps that are tested from the smallest up: a fit
 * result gives a lane instrument, names and notes give a lane, and the engine's instruments and
 * stems give a whole song. The fixture loads the engine with noise that differs from stem to stem.
 * A test then sets the instrument list, calls buildSong or buildStemSong, and compares lanes,
 * colours and audio. Many of the songs are also written to a stream and read back, since the
 * limits on notes and lanes come from what a stream holds. The engine's song, stems and
 * instruments are touched under its lock.
 */
#include "CaptureEngine.h"
#include "CaptureTestMaterial.h"
#include "FactoryWavetables.h"
#include "LaneInstrumentFromResult.h"
#include "ModelManager.h"
#include "SongLanes.h"

#include "../RavikTestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using ravik::LaneInstrument;
using ravik::Song;
using ravik::SongNote;
using ravik::capture::CaptureEngine;
using ravik::capture::CaptureInstrument;
using ravik::capture::CaptureResult;
using ravik::capture::CaptureStem;
using ravik::capture::makeLaneInstrument;
using ravik::capture::ModelManager;
namespace rc = ravik::capture;

// Table and sample set are either real or null, so a case can choose what the fit has to play. The
// engine number picks the kind: 1 is a pluck and 2 a hammer, while the other numbers used here
// depend on what is present.
CaptureResult resultOf (int engine, bool ok, bool table, bool sampleSet,
                        std::vector<std::pair<juce::String, float>> params = {})
{
    CaptureResult r;
    r.ok = ok;
    r.engine = engine;
    r.table = table ? ravik::makeBasicsTable() : nullptr;
    r.sampleSet = sampleSet ? capturetest::makeDrumKit() : nullptr;
    r.params = std::move (params);
    return r;
}

// -------------------------------------------------------------------------------------------
TEST (RavikLaneInstrument, FollowsTheFitResult)
{
    struct Case
    {
        const char* what;
        CaptureResult result;
        int kind; // -1: no instrument
        float env1A, env1D, env1S, env1R;
        float posScan;
    };

    // These values differ from the 3, 600, 75 and 250 that apply when a fit gives none, so a row
    // shows which of the two was used.
    const std::vector<std::pair<juce::String, float>> envelope { { "env1A", 4 }, { "env1D", 700 }, { "env1S", 50 },
                                                                 { "env1R", 300 } };
    // Zones win over a table and ignore the fitted envelope: with both present and env1A at 4, the
    // instrument is still a sample with the fixed gate 1, 5, 100, 50. Without zones a table gives
    // a wavetable, even for engine 7. With neither, only pluck and hammer can play. The scan time
    // is 2 unless "__posScan" is given.
    const Case cases[] = {
        { "a failed fit", resultOf (1, false, true, true, envelope), -1, 0, 0, 0, 0, 0 },
        { "an ok pluck", resultOf (1, true, false, false, envelope), LaneInstrument::pluck, 4, 700, 50, 300, 2 },
        { "an ok hammer", resultOf (2, true, false, false), LaneInstrument::hammer, 3, 600, 75, 250, 2 },
        { "zones always play, gated", resultOf (0, true, true, true, envelope), LaneInstrument::sample, 1, 5, 100, 50, 2 },
        { "a wavetable with nothing to play", resultOf (0, true, false, false), -1, 0, 0, 0, 0, 0 },
        { "a sampler without zones plays its table", resultOf (3, true, true, false), LaneInstrument::wavetable, 3, 600, 75, 250, 2 },
        { "a sampler with nothing to play", resultOf (3, true, false, false), -1, 0, 0, 0, 0, 0 },
        { "an unknown engine with a table", resultOf (7, true, true, false), LaneInstrument::wavetable, 3, 600, 75, 250, 2 },
        { "a scan time", resultOf (0, true, true, false, { { "__posScan", 4.5f } }), LaneInstrument::wavetable, 3, 600, 75, 250, 4.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto instrument = makeLaneInstrument (c.result);

        if (c.kind < 0)
        {
            // The failed fit has both a table and zones, so the null comes from its ok flag alone.
            EXPECT_EQ (instrument, nullptr);
            continue;
        }

        ASSERT_NE (instrument, nullptr);
        EXPECT_EQ (instrument->kind, c.kind);
        // Compared as pointers: the instrument holds the very table and zones of the result, or
        // null where the result has none.
        EXPECT_EQ (instrument->table, c.result.table);
        EXPECT_EQ (instrument->sampleSet, c.result.sampleSet);
        EXPECT_EQ (instrument->env1A, c.env1A);
        EXPECT_EQ (instrument->env1D, c.env1D);
        EXPECT_EQ (instrument->env1S, c.env1S);
        EXPECT_EQ (instrument->env1R, c.env1R);
        EXPECT_EQ (instrument->posScan, c.posScan);
    }
}

TEST (RavikLaneInstrument, TakesEachFieldFromTheFirstMatchingParameter)
{
    // "pkDamp" is listed twice, with 12 before 99, so the 12 expected below shows that the first
    // match wins.
    const auto instrument = makeLaneInstrument (resultOf (1, true, false, false, {
        { "pkDamp", 12 }, { "pkDamp", 99 }, { "pkHard", 80 }, { "env2A", 9 }, { "env2D", 90 }, { "env2S", 40 },
        { "env2R", 900 }, { "fltMode", 2.7f }, { "cutoff", 1234 }, { "res", 20 }, { "fltDrive", 30 },
        { "fltKey", 40 }, { "fltEnv", 50 }, { "hmInharm", 1 }, { "hmHard", 2 }, { "hmDetune", 3 },
        { "pkPos", 70 }, { "pkMute", 70 }, { "hmUna", 1 }, { "Cutoff", 10 } }));

    ASSERT_NE (instrument, nullptr);
    EXPECT_EQ (instrument->pkDamp, 12.0f);
    EXPECT_EQ (instrument->pkHard, 80.0f);
    EXPECT_EQ (instrument->env2A, 9.0f);
    EXPECT_EQ (instrument->env2D, 90.0f);
    EXPECT_EQ (instrument->env2S, 40.0f);
    EXPECT_EQ (instrument->env2R, 900.0f);
    // The mode arrives as 2.7 and is truncated; rounding would give 3.
    EXPECT_EQ (instrument->fltMode, 2);
    EXPECT_EQ (instrument->cutoff, 1234.0f);
    EXPECT_EQ (instrument->res, 20.0f);
    EXPECT_EQ (instrument->fltDrive, 30.0f);
    EXPECT_EQ (instrument->fltKey, 40.0f);
    EXPECT_EQ (instrument->fltEnv, 50.0f);
    EXPECT_EQ (instrument->hmInharm, 1.0f);
    EXPECT_EQ (instrument->hmHard, 2.0f);
    EXPECT_EQ (instrument->hmDetune, 3.0f);

    // Pluck position and mute and the una-corda switch are not taken from a fit.
    const LaneInstrument defaults;
    EXPECT_EQ (instrument->pkPos, defaults.pkPos);
    EXPECT_EQ (instrument->pkMute, defaults.pkMute);
    EXPECT_EQ (instrument->hmUna, defaults.hmUna);
}

TEST (RavikSongLanes, NamesNotesAndSubtraction)
{
    // The name is cut at a space followed by a bracket and put in capitals. "Keys(2)" has no such
    // space, so it stays whole.
    EXPECT_EQ (rc::laneNameFor ("Bass register (neural)"), "BASS REGISTER");
    EXPECT_EQ (rc::laneNameFor ("Other / Low"), "OTHER / LOW");
    EXPECT_EQ (rc::laneNameFor ("Keys(2)"), "KEYS(2)");

    // Sorted stably by start, and cut to the earliest that a song stream can hold.
    std::vector<SongNote> many;
    // Counts down from maxNotes to 0, which gives maxNotes + 1 notes, latest first. The extra note
    // below makes two more than a lane can hold.
    for (int i = ravik::SongLane::maxNotes; i >= 0; --i)
        many.push_back ({ i * 0.01, 0.1, 60 + (i % 2), 0.8f });
    many.push_back ({ 0.0, 0.2, 70, 0.5f });

    const auto kept = rc::laneNotesFrom (many);
    ASSERT_EQ (kept.size(), (size_t) ravik::SongLane::maxNotes);
    EXPECT_EQ (kept[0].note, 60);
    EXPECT_EQ (kept[1].note, 70);   // equal starts keep their order
    // Two notes start at 0, so from index 2 on the note at index k starts at (k - 1) * 0.01. The
    // last index, maxNotes - 1, gives this value, and the two latest notes are gone.
    EXPECT_EQ (kept.back().start, (ravik::SongLane::maxNotes - 2) * 0.01);
    EXPECT_TRUE (std::is_sorted (kept.begin(), kept.end(), [] (auto& a, auto& b) { return a.start < b.start; }));
}

// -------------------------------------------------------------------------------------------
/** An engine holding a song and stems of known, different audio. */
class RavikCaptureSongs : public ::testing::Test
{
protected:
    static constexpr int songLength = 9600;

    void SetUp() override
    {
        const juce::ScopedLock sl (engine.lock);
        engine.song = noise (2, songLength, 1);
        engine.songRate = 44100.0;
        // An instrument names its stem by position in this list: 0 is the mix, 1 the bass, 2 the
        // other, 3 the drums. "Other" is mono and half as long, and "Drums" runs 100 samples past
        // the song, to exercise the channel and length rules.
        engine.stems.push_back ({ "FULL MIX", engine.song, 44100.0, false });
        engine.stems.push_back ({ "Bass register", noise (2, songLength, 2), 44100.0, false });
        engine.stems.push_back ({ "Other", noise (1, songLength / 2, 3), 44100.0, false });
        engine.stems.push_back ({ "Drums", noise (2, songLength + 100, 4), 44100.0, false });
    }

    // The seed fixes the audio, so each run gets the same samples, between -0.5 and 0.5. Different
    // seeds make a mixed-up stem show in the comparisons.
    static juce::AudioBuffer<float> noise (int channels, int samples, int seed)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> b (channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                b.setSample (c, i, random.nextFloat() - 0.5f);
        return b;
    }

    void setInstruments (std::vector<CaptureInstrument> list)
    {
        const juce::ScopedLock sl (engine.lock);
        engine.instruments = std::move (list);
    }

    static CaptureInstrument make (const char* name, int stem, int noteCount, CaptureResult r, bool isDrum = false)
    {
        // Notes given latest first, so the builders' sorting shows.
        std::vector<SongNote> notes;
        // Notes start every 0.5 s, which is where the tempo of 120 in the tests comes from.
        // Melodic notes cycle through 40 to 44, while drums stay on 36.
        for (int i = noteCount - 1; i >= 0; --i)
            notes.push_back ({ 0.5 * i, 0.25, isDrum ? 36 : 40 + i % 5, 0.8f });
        return { name, stem, isDrum, notes, std::move (r) };
    }

    // An ok fit with zones and no table, the simplest result that always gives an instrument.
    static CaptureResult sampled() { return resultOf (0, true, false, true); }

    /** The song read back from its stream, checked to hold the same lanes and stems. */
    static void expectRoundTrip (const Song& song)
    {
        juce::MemoryOutputStream out;
        Song::write (out, song);
        // The false means that the stream reads the output's memory in place, so out has to stay
        // alive while in is used.
        juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
        const auto back = Song::read (in);
        ASSERT_NE (back, nullptr);
        ASSERT_EQ (back->lanes.size(), song.lanes.size());
        EXPECT_EQ (back->tempo, song.tempo);
        EXPECT_EQ (back->sampleRate, song.sampleRate);
        for (size_t k = 0; k < song.lanes.size(); ++k)
        {
            EXPECT_EQ (back->lanes[k].name, song.lanes[k].name);
            EXPECT_EQ (back->lanes[k].colour, song.lanes[k].colour);
            ASSERT_EQ (back->lanes[k].notes.size(), song.lanes[k].notes.size());
            // Callers pass songs in which each lane has an instrument, as the kind is read from
            // both sides.
            ASSERT_NE (back->lanes[k].instrument, nullptr);
            EXPECT_EQ (back->lanes[k].instrument->kind, song.lanes[k].instrument->kind);
        }
        ASSERT_EQ (back->mixMinus.getNumSamples(), song.mixMinus.getNumSamples());
        ASSERT_EQ (back->fullMix.getNumSamples(), song.fullMix.getNumSamples());
        if (song.mixMinus.getNumSamples() > 0)
        {
            // The last sample of the second channel would differ if a channel were lost or the
            // audio were shifted.
            EXPECT_EQ (back->mixMinus.getSample (1, song.mixMinus.getNumSamples() - 1),
                       song.mixMinus.getSample (1, song.mixMinus.getNumSamples() - 1));
        }
    }

    static void expectSorted (const Song& song)
    {
        for (const auto& lane : song.lanes)
            EXPECT_TRUE (std::is_sorted (lane.notes.begin(), lane.notes.end(),
                                         [] (auto& a, auto& b) { return a.start < b.start; }));
    }

    ModelManager manager;
    // Declared after the manager it refers to, so it is destroyed first.
    CaptureEngine engine { manager };
};

TEST_F (RavikCaptureSongs, BuildSongMakesALaneForEachGoodFit)
{
    // With no instruments there is nothing to make a lane from, and the result is null, not an
    // empty song.
    EXPECT_EQ (engine.buildSong(), nullptr);

    setInstruments ({
        make ("Bass register", 1, 8, sampled()),
        make ("Other (range 2)", 2, 2, sampled()),            // two notes: only with the override
        make ("Drums", 3, 16, resultOf (3, true, false, true), true),
        make ("Other / Low", 2, 5, resultOf (1, true, false, false)), // a pluck without zones or table
    });

    const auto plain = engine.buildSong();
    ASSERT_NE (plain, nullptr);
    // The two-note part and the pluck are both turned away here, as the override is off.
    ASSERT_EQ (plain->lanes.size(), 2u);
    EXPECT_EQ (plain->lanes[0].name, "BASS REGISTER");
    EXPECT_EQ (plain->lanes[1].name, "DRUMS");
    EXPECT_EQ (plain->lanes[0].colour, rc::lanePalette[0]);
    // Drums come third in the list but get the second colour, so a fit that is turned away does
    // not use one up.
    EXPECT_EQ (plain->lanes[1].colour, rc::lanePalette[1]);
    EXPECT_EQ (plain->lanes[0].notes.size(), 8u);
    EXPECT_EQ (plain->lanes[0].instrument->kind, LaneInstrument::sample);
    EXPECT_EQ (plain->tempo, 120.0); // from "Bass register": a note every 0.5 s
    EXPECT_EQ (plain->sampleRate, 44100.0);
    expectSorted (*plain);

    engine.lowFitOverride.store (true);
    const auto forced = engine.buildSong();
    ASSERT_NE (forced, nullptr);
    ASSERT_EQ (forced->lanes.size(), 3u);
    // The override lets the two-note part in at its place in the list, right after the bass. Its
    // name loses " (range 2)".
    EXPECT_EQ (forced->lanes[1].name, "OTHER");
    EXPECT_EQ (forced->lanes[1].notes.size(), 2u);
    EXPECT_EQ (forced->lanes[2].colour, rc::lanePalette[2]);

    // The lane name keeps what stands before " (" only.
    setInstruments ({ make ("Other / Low", 2, 5, sampled()) });
    EXPECT_EQ (engine.buildSong()->lanes[0].name, "OTHER / LOW");
}

TEST_F (RavikCaptureSongs, ForcedDrumFitWithoutASoundStillUsesUpItsColour)
{
    engine.lowFitOverride.store (true);
    // The override admits the drum fit as a candidate, but with neither zones nor table it yields
    // no instrument. It takes colour 0 and makes no lane, so "Keys" gets colour 1.
    setInstruments ({ make ("Drums", 3, 16, resultOf (0, true, false, false), true), make ("Keys", 1, 8, sampled()) });

    const auto song = engine.buildSong();
    ASSERT_NE (song, nullptr);
    ASSERT_EQ (song->lanes.size(), 1u);
    EXPECT_EQ (song->lanes[0].colour, rc::lanePalette[1]);
}

TEST_F (RavikCaptureSongs, PaletteWrapsAndLanesStayWithinWhatAStreamHolds)
{
    std::vector<CaptureInstrument> list;
    // Each of the 70 fits would make a good lane, so only the limit of Song::maxLanes holds the
    // count down.
    for (int i = 0; i < 70; ++i)
        list.push_back (make ("Keys", 1, 4, sampled()));
    setInstruments (list);

    const auto song = engine.buildSong();
    ASSERT_NE (song, nullptr);
    ASSERT_EQ (song->lanes.size(), (size_t) Song::maxLanes);
    // There are six colours, so the lane at index 6 goes back to colour 0. Seven lanes are enough
    // to see the wrap.
    for (size_t k = 0; k < 7; ++k)
        EXPECT_EQ (song->lanes[k].colour, rc::lanePalette[k % 6]) << k;

    expectRoundTrip (*song);
}

TEST_F (RavikCaptureSongs, MixMinusTakesEachCapturedStemOutOnce)
{
    // What is taken out depends on the stems that are named, not on the lanes that are built. Stem
    // 2 is named twice but subtracted once, stem 1 goes although one note makes no lane, and index
    // 9 lies past the four stems and is ignored.
    setInstruments ({
        make ("Other / Low", 2, 5, sampled()),
        make ("Other / High", 2, 5, sampled()),            // the same stem again
        make ("Bass register", 1, 1, sampled()),           // too few notes for a lane, still taken out
        make ("Ghost", 9, 5, sampled()),                   // names no stem
    });

    const auto song = engine.buildSong();
    ASSERT_NE (song, nullptr);

    const juce::ScopedLock sl (engine.lock);
    const auto& mix = engine.song;
    const auto& bass = engine.stems[1].audio;
    const auto& other = engine.stems[2].audio; // mono, half as long

    ASSERT_EQ (song->mixMinus.getNumSamples(), songLength);
    ASSERT_EQ (song->fullMix.getNumSamples(), songLength);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < songLength; i += 7)
        {
            // The mono stem's only channel is taken from both sides of the mix. Past its 4800
            // samples it has nothing to subtract, which counts as 0.
            const float otherPart = i < other.getNumSamples() ? other.getSample (0, i) : 0.0f;
            const float rebuilt = song->mixMinus.getSample (c, i) + bass.getSample (c, i) + otherPart;
            // Adding the stems back must give the mix again; a stem taken out twice would leave
            // the sum short by that stem. The small tolerance covers float rounding, while the
            // full mix below has to match exactly.
            ASSERT_NEAR (rebuilt, mix.getSample (c, i), 1e-6f) << c << " " << i;
            ASSERT_EQ (song->fullMix.getSample (c, i), mix.getSample (c, i));
        }

    expectRoundTrip (*song);
}

// Six minutes of song are held once: the built song's full mix reads the capture's song in place.
// It stays the audio it was built over when the capture reads a new song.
TEST_F (RavikCaptureSongs, TheBuiltSongSharesTheLoadedSongAndKeepsItWhenANewOneArrives)
{
    setInstruments ({ make ("Bass register", 1, 5, sampled()) });
    auto song = engine.buildSong();
    ASSERT_NE (song, nullptr);

    std::vector<float> before;
    {
        const juce::ScopedLock sl (engine.lock);
        // Equal addresses, not just equal samples, prove that the audio is shared and not copied.
        EXPECT_EQ (song->fullMix.getReadPointer (1), engine.song.getReadPointer (1));
        // A separate copy of the samples, because the engine's song is overwritten next.
        before.assign (engine.song.getReadPointer (1), engine.song.getReadPointer (1) + songLength);

        // What a new capture does to the song: loads over it, sizes it, clears it.
        engine.song.setSize (2, songLength);
        // Clearing at an unchanged size is the step that could write zeros into the shared
        // samples, which the comparison below would catch.
        engine.song.clear();
        engine.song = noise (2, songLength, 9);
    }

    ASSERT_EQ (song->fullMix.getNumSamples(), songLength);
    for (int i = 0; i < songLength; ++i)
        ASSERT_EQ (song->fullMix.getSample (1, i), before[(size_t) i]) << i;

    expectRoundTrip (*song);

    // A copy (what an edit of the song starts from) shares the audio too and keeps it alive.
    const Song copy (*song);
    // Once the first song is gone, the copy has to keep the audio alive by its own share.
    song.reset();
    for (int i = 0; i < songLength; ++i)
        ASSERT_EQ (copy.fullMix.getSample (1, i), before[(size_t) i]) << i;
}

TEST_F (RavikCaptureSongs, KeepsTheNotesASongStreamCanReadBack)
{
    // The bass sets the tempo, so the estimate does not run over the long lane.
    setInstruments ({ make ("Bass register", 1, 4, sampled()),
                      make ("Drums", 3, ravik::SongLane::maxNotes + 5, sampled(), true) });

    const auto song = engine.buildSong();
    ASSERT_NE (song, nullptr);
    ASSERT_EQ (song->lanes[1].notes.size(), (size_t) ravik::SongLane::maxNotes);
    EXPECT_EQ (song->lanes[1].notes.front().start, 0.0);
    // Of maxNotes + 5 notes the five latest are dropped. At one note every 0.5 s, the last one
    // kept starts at 0.5 * (maxNotes - 1).
    EXPECT_EQ (song->lanes[1].notes.back().start, 0.5 * (ravik::SongLane::maxNotes - 1));
    expectRoundTrip (*song);
}

TEST_F (RavikCaptureSongs, StemSongFromTheStemsFitsOrTheSelection)
{
    // The stems have indices 0 to 3, so -1 and 4 are the nearest values outside on either side.
    EXPECT_EQ (engine.buildStemSong (-1), nullptr);
    EXPECT_EQ (engine.buildStemSong (4), nullptr);

    setInstruments ({
        make ("Other / Low", 2, 6, sampled()),
        make ("Other / Mid", 2, 6, resultOf (0, true, false, false)), // no sound: its colour is used up
        make ("Other / High", 2, 6, resultOf (1, true, false, false)),
        make ("Other / Failed", 2, 6, resultOf (1, false, false, false)), // not a candidate
        make ("Drums", 3, 8, sampled(), true),
    });

    const auto song = engine.buildStemSong (2);
    ASSERT_NE (song, nullptr);
    // Of the four fits on stem 2, "Failed" is no candidate and "Mid" has nothing to play, which
    // leaves two. The pluck gets in without the low-fit override, unlike in buildSong.
    ASSERT_EQ (song->lanes.size(), 2u);
    EXPECT_EQ (song->lanes[0].name, "OTHER / LOW");
    EXPECT_EQ (song->lanes[1].name, "OTHER / HIGH");
    // Low, Mid and High take colours 0, 1 and 2 in turn, and Mid's goes unused.
    EXPECT_EQ (song->lanes[1].colour, rc::lanePalette[2]);
    expectSorted (*song);

    // The stem's own audio is the reference; the mix-minus runs over the shorter of the two,
    // the mono stem taken from both channels.
    {
        const juce::ScopedLock sl (engine.lock);
        const auto& stem = engine.stems[2].audio;
        ASSERT_EQ (song->fullMix.getNumChannels(), 1);
        ASSERT_EQ (song->fullMix.getNumSamples(), stem.getNumSamples());
        ASSERT_EQ (song->mixMinus.getNumChannels(), 2);
        ASSERT_EQ (song->mixMinus.getNumSamples(), stem.getNumSamples());
        // Each sample is a single float subtraction, so exact equality is expected and no
        // tolerance is needed.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < stem.getNumSamples(); i += 5)
                ASSERT_EQ (song->mixMinus.getSample (c, i), engine.song.getSample (c, i) - stem.getSample (0, i));
    }
    expectRoundTrip (*song);

    // The stem of drums, a longer stem: the song's length limits the mix-minus.
    const auto drums = engine.buildStemSong (3);
    ASSERT_NE (drums, nullptr);
    // The drum stem has 9700 samples and the song 9600, so the result stops at 9600.
    EXPECT_EQ (drums->mixMinus.getNumSamples(), songLength);

    // A stem whose fits all failed: the selected notes and result, when they are this stem's.
    setInstruments ({ make ("Bass register", 1, 4, resultOf (1, false, false, false)) });
    // The only fit failed and no stem is selected yet, so there is nothing to fall back on.
    EXPECT_EQ (engine.buildStemSong (1), nullptr);
    {
        const juce::ScopedLock sl (engine.lock);
        engine.selectedStem = 1;
        // Only the notes of this made-up instrument are used. They come latest first, so the
        // fallback has to sort them as well.
        engine.notes = make ("x", 1, 12, {}).notes;
        engine.result = resultOf (2, true, false, false);
    }
    const auto fallback = engine.buildStemSong (1);
    ASSERT_NE (fallback, nullptr);
    ASSERT_EQ (fallback->lanes.size(), 1u);
    EXPECT_EQ (fallback->lanes[0].name, "BASS REGISTER");
    // The fallback is the song's only lane, named after the stem and given the first colour.
    EXPECT_EQ (fallback->lanes[0].colour, rc::lanePalette[0]);
    EXPECT_EQ (fallback->lanes[0].instrument->kind, LaneInstrument::hammer);
    EXPECT_EQ (fallback->lanes[0].notes.size(), 12u);
    EXPECT_EQ (fallback->tempo, 120.0);
    expectSorted (*fallback);
    EXPECT_EQ (engine.buildStemSong (2), nullptr); // not the selected stem, nothing fitted

    // Without a playable result, nothing.
    {
        const juce::ScopedLock sl (engine.lock);
        // Still an ok result for the selected stem, but a wavetable fit without a table or zones
        // gives no instrument.
        engine.result = resultOf (0, true, false, false);
    }
    EXPECT_EQ (engine.buildStemSong (1), nullptr);
}

TEST_F (RavikCaptureSongs, BuiltSongsPlayThroughTheSynthesiser)
{
    // Silent song audio, so whatever sounds comes from the lanes.
    {
        const juce::ScopedLock sl (engine.lock);
        // 96000 samples at 48000 Hz make two seconds, long enough for the four notes of each part,
        // which start at 0, 0.5, 1 and 1.5 s.
        engine.song.setSize (2, 96000);
        engine.song.clear();
        engine.songRate = 48000.0;
        for (auto& stem : engine.stems)
        {
            stem.audio.setSize (2, 96000);
            stem.audio.clear();
        }
    }

    CaptureResult pluck = resultOf (1, true, false, false, { { "pkDamp", 20 } });
    CaptureResult lead = resultOf (0, true, true, false, { { "__posScan", 1.0f } });
    setInstruments ({ make ("Bass register", 1, 4, pluck), make ("Drums", 3, 4, resultOf (3, true, false, true), true),
                      make ("High register", 2, 4, lead) });

    engine.lowFitOverride.store (true); // the pluck has no zones or table: forced in
    // Three songs are rendered: the whole one, the pluck's stem and the drums' stem. The wavetable
    // part sits on stem 2 and can only be heard in the first.
    for (const auto& song : { engine.buildSong(), engine.buildStemSong (1), engine.buildStemSong (3) })
    {
        ASSERT_NE (song, nullptr);
        expectRoundTrip (*song);

        const auto audio = capturetest::renderSong (*song, 2.0);
        float peak = 0.0f;
        bool finite = true;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                // Tracked apart from the peak, because std::max keeps the old peak when the new
                // sample is NaN, so the peak alone would hide it.
                finite = finite && std::isfinite (audio.getSample (c, i));
                peak = std::max (peak, std::abs (audio.getSample (c, i)));
            }
        EXPECT_TRUE (finite);
        // The song audio is all zeros, so a peak above 0.01 can only come from a lane that played.
        EXPECT_GT (peak, 0.01f);
    }
}

} // namespace
