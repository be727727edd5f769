/*
 * Renders a SynthEngine block by block with published songs and checks which note events its
 * sequencer schedules, on which samples, and what they do to the voices, the song clock and the
 * stems. A test publishes a song, sets the transport and calls run(), which collects the events of
 * each block and adds the fixture's running sample count, so expectations are absolute samples.
 * New songs, seeks, mutes and solos show their effect in the next rendered block, so a test
 * renders before it looks. Calling prepare() replaces the engine and restarts the count, which
 * keeps cases apart.
 */
#include "SongPlayer.h"
#include "SynthEngine.h"

#include "AllocationCounter.h"
#include "EngineTestParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace
{

using ravik::SongIndex;
using ravik::SongPlayer;
using ravik::SynthEngine;
using ravik::SynthVoice;
using enginetest::TestParams;

constexpr double rate = 48000.0;

/** A time a quarter sample after the given sample, so floor() lands on it without rounding doubt. */
double at (double sample) { return (sample + 0.25) / rate; }

// Lengths carry no quarter-sample shift, so a note's end keeps just the one from its start: at
// (100) + samples (200) is sample 300.25, which floors to 300.
double samples (double count) { return count / rate; }

struct NoteSpec
{
    // Start and length are in seconds, which is why the tests wrap sample counts in at() and
    // samples().
    double start, length;
    int note = 60;
    float velocity = 0.8f;
};

std::shared_ptr<ravik::Song> makeSong (const std::vector<std::vector<NoteSpec>>& lanes)
{
    auto song = std::make_shared<ravik::Song>();

    // Each inner list becomes one lane, in order, without an instrument. Notes are stored as
    // given, not sorted, which the out-of-order test depends on.
    for (const auto& notes : lanes)
    {
        ravik::SongLane lane;
        for (const auto& n : notes)
            lane.notes.push_back ({ n.start, n.length, n.note, n.velocity });
        song->lanes.push_back (lane);
    }

    return song;
}

/** A song event placed on the sample count since the fixture's first block. */
struct Placed
{
    // The block's offset plus the fixture's position, so events of different blocks can be
    // compared directly.
    int64_t sample;
    int lane, note, noteId;
    bool isOn;
};

/** An engine driven block by block, recording every song event the sequencer schedules. */
class SongPlayback : public ::testing::Test
{
protected:
    /** A new engine, prepared for blockSize, with looping off. */
    void prepare (int blockSize)
    {
        engine = std::make_unique<SynthEngine>();
        // The count must restart with the new engine, or the events of the next case would be
        // placed after those of the last one.
        position = 0;
        engine->prepare (rate, blockSize, 2);
        engine->setLooping (false);
    }

    void SetUp() override { prepare (512); }

    void start (std::shared_ptr<ravik::Song> song)
    {
        engine->publishSong (std::move (song));
        engine->setPlaying (true);
    }

    /** Renders blocks of n samples and returns the song events they applied. */
    std::vector<Placed> run (int numBlocks, int n = 512, const juce::MidiBuffer& midi = {})
    {
        std::vector<Placed> placed;
        juce::AudioBuffer<float> host (2, n);

        for (int b = 0; b < numBlocks; ++b)
        {
            host.clear();
            engine->render (host, midi, params.block());

            // The sequencer's list is read after each render, because it describes the block just
            // rendered and its offsets count from that block's start.
            for (int i = 0; i < engine->sequencer().eventCount(); ++i)
            {
                const auto& e = engine->sequencer().event (i);
                placed.push_back ({ position + e.offset, e.lane, e.note, e.noteId, e.isOn });
            }

            // The count also advances for blocks rendered while the song is stopped, so it
            // measures rendered audio and not the song position.
            position += n;
        }

        return placed;
    }

    static std::vector<int64_t> samplesOf (const std::vector<Placed>& events, bool isOn)
    {
        // Keeps the order in which the events were scheduled, so comparing with a rising list also
        // checks their order across lanes.
        std::vector<int64_t> s;
        for (const auto& e : events)
            if (e.isOn == isOn)
                s.push_back (e.sample);
        return s;
    }

    int gatedVoices (int note) const
    {
        int count = 0;
        for (int i = 0; i < SynthEngine::numVoices; ++i)
        {
            const auto& v = engine->voice (i);
            // A released voice may still be active while it fades, so the gate is what tells a
            // held note from one that is ending.
            count += v.active && v.gate && v.note == note ? 1 : 0;
        }
        return count;
    }

    const SynthVoice* voiceOf (int note) const
    {
        // Returns the first active voice of that pitch whether or not it is still held, so callers
        // can check that a fading voice has its gate closed. The pointer belongs to the current
        // engine and must not be kept across prepare().
        for (int i = 0; i < SynthEngine::numVoices; ++i)
            if (const auto& v = engine->voice (i); v.active && v.note == note)
                return &v;
        return nullptr;
    }

    std::unique_ptr<SynthEngine> engine;
    TestParams params;
    int64_t position = 0;
};

using Samples = std::vector<int64_t>;

//==============================================================================
TEST_F (SongPlayback, NotesLandOnTheirOwnSamples)
{
    // Starts across three blocks, one exactly on the first block's end.
    start (makeSong ({ { { at (0), samples (10) }, { at (137), samples (1000) }, { samples (512), samples (40) },
                         { at (700), samples (3) } },
                       { { at (511), samples (2) } } }));

    // Three blocks cover samples 0 to 1535. The second note therefore ends in the last block, at
    // 137 + 1000 = 1137, and the one from 511 ends a block later than it starts, at 513.
    const auto events = run (3);

    EXPECT_EQ (samplesOf (events, true), (Samples { 0, 137, 511, 512, 700 }));
    EXPECT_EQ (samplesOf (events, false), (Samples { 10, 513, 552, 703, 1137 }));
}

TEST_F (SongPlayback, ANoteInsideOneBlockIsReleasedAtItsOwnSample)
{
    // Start and length are in samples here, and on and off are the absolute samples where the two
    // events must land.
    struct Case { double startSample, lengthSamples; int blockSize; int64_t on, off; };

    const Case cases[] = {
        { 100, 200, 512, 100, 300 },
        { 100, 0, 512, 100, 101 },    // shorter than a sample: still sounds for one
        { 511, 0.5, 512, 511, 512 },  // on the last sample: released as the next block starts
        { 40, 0, 1, 40, 41 },         // one-sample blocks
        { 40, 3, 1, 40, 43 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "start " << c.startSample << " length " << c.lengthSamples
                                         << " block " << c.blockSize);
        // The fixture's engine is prepared for 512 samples, so each case makes its own engine for
        // its block size.
        SynthEngine fresh;
        fresh.prepare (rate, c.blockSize, 2);
        fresh.setLooping (false);
        fresh.publishSong (makeSong ({ { { at (c.startSample), samples (c.lengthSamples) } } }));
        fresh.setPlaying (true);

        juce::AudioBuffer<float> host (2, c.blockSize);
        std::vector<std::pair<int64_t, bool>> seen;

        // Each case renders 1024 samples, whatever its block size: two blocks of 512 or 1024
        // blocks of one. That leaves room for a release that falls into a later block.
        for (int64_t pos = 0; pos < 1024; pos += c.blockSize)
        {
            fresh.render (host, {}, params.block());
            for (int i = 0; i < fresh.sequencer().eventCount(); ++i)
                seen.emplace_back (pos + fresh.sequencer().event (i).offset, fresh.sequencer().event (i).isOn);
        }

        // Exactly one start and one end may appear. With a length of 0.5 from sample 511, both
        // times floor to 511, so the end must be moved on to 512.
        ASSERT_EQ (seen.size(), 2u);
        EXPECT_EQ (seen[0], std::make_pair (c.on, true));
        EXPECT_EQ (seen[1], std::make_pair (c.off, false));
        EXPECT_EQ (fresh.sequencer().heldCount(), 0);
    }
}

TEST_F (SongPlayback, ASongNoteSoundsExactlyLikeTheSameMidiNote)
{
    // HAMMER has no random parts, so the song path and the MIDI path must agree sample for sample.
    params.set ("engine", SynthVoice::hammerKind);
    params.set ("env1A", 0.1f);
    params.set ("env1S", 100.0f);

    // This is the fraction that matches the MIDI velocity of 114 sent to the reference engine; a
    // different level would break the exact comparison.
    const float velocity = 114.0f / 127.0f;
    start (makeSong ({ { { at (100), samples (200), 57, velocity }, { at (800), samples (700), 64, velocity } } }));

    SynthEngine reference;
    reference.prepare (rate, 512, 2);
    // Each row holds a sample, a pitch and 1 for on or 0 for off. The ends come from the song's
    // lengths: 100 + 200 = 300 and 800 + 700 = 1500.
    const int midiAt[][3] = { { 100, 57, 1 }, { 300, 57, 0 }, { 800, 64, 1 }, { 1500, 64, 0 } };

    juce::AudioBuffer<float> song (2, 512), midiOut (2, 512);

    // Six blocks are 3072 samples, so the fade after the last release at 1500 is compared too.
    for (int b = 0; b < 6; ++b)
    {
        juce::MidiBuffer midi;
        for (const auto& m : midiAt)
            if (m[0] / 512 == b)
                midi.addEvent (m[2] ? juce::MidiMessage::noteOn (1, m[1], (juce::uint8) 114)
                                    : juce::MidiMessage::noteOff (1, m[1]), m[0] % 512);

        song.clear();
        midiOut.clear();
        engine->render (song, {}, params.block());
        reference.render (midiOut, midi, params.block());

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (song.getSample (ch, i), midiOut.getSample (ch, i)) << "block " << b << " sample " << i;
    }

    // Two silent outputs would also agree, so the reference must have produced some sound.
    EXPECT_GT (reference.outputPeakLevel(), 0.0f);
}

TEST_F (SongPlayback, AtEqualOffsetsTheEndingNoteIsReleasedBeforeTheNextStarts)
{
    start (makeSong ({ { { at (0), samples (300), 60 }, { at (300), samples (2000), 60 } } }));
    run (1);

    // The first note starts at 0, then its end and the second note's start both fall on 300, all
    // within one block.
    ASSERT_EQ (engine->sequencer().eventCount(), 3);
    EXPECT_EQ (engine->sequencer().event (1).offset, 300);
    EXPECT_FALSE (engine->sequencer().event (1).isOn);
    // The id ties the end to the first note, which the pitch cannot do because both notes are 60.
    EXPECT_EQ (engine->sequencer().event (1).noteId, engine->sequencer().event (0).noteId);
    EXPECT_EQ (engine->sequencer().event (2).offset, 300);
    EXPECT_TRUE (engine->sequencer().event (2).isOn);

    // Patch notes of one pitch share the note-off: the second note must still be held.
    EXPECT_EQ (gatedVoices (60), 1);
}

//==============================================================================
// A song built in any order (by hand, by an edit, by capture) is put in order when it is
// published: both notes of a lane written as 1.0 s then 0.5 s start.
TEST_F (SongPlayback, NotesPublishedOutOfOrderAllPlay)
{
    auto song = makeSong ({ { { at (48000), samples (100), 60 }, { at (24000), samples (100), 62 } } });
    start (song);

    // 100 blocks are 51,200 samples, enough to pass the last release at 48,100.
    const auto events = run (100);
    EXPECT_EQ (samplesOf (events, true), (std::vector<int64_t> { 24000, 48000 }));
    EXPECT_EQ (samplesOf (events, false), (std::vector<int64_t> { 24100, 48100 }));
    // The check goes through the pointer the test kept, so it shows that publishing sorts the
    // caller's own song object in place.
    EXPECT_LT (song->lanes[0].notes[0].start, song->lanes[0].notes[1].start);
}

TEST_F (SongPlayback, SeekingChasesOnlyNotesSoundingAtTheNewPosition)
{
    // The seek is in seconds, while the expected starts are offsets within the block that takes
    // the seek.
    struct Case { double seek; Samples ons; };

    // A long note from 1 s to 3 s and a short one at 3.5 s.
    const Case cases[] = {
        { 2.0, { 0 } },       // inside the long note: it starts at the top of the block
        { 3.2, {} },          // between notes: nothing sounds
        { 0.5, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seek);
        prepare (512);
        start (makeSong ({ { { 1.0, 2.0, 60 }, { 3.5, 0.1, 62 } } }));
        // Two blocks run before the seek, so the seek is taken at sample 1024, the base of the
        // expected starts below.
        run (2);

        engine->requestSeek (c.seek);
        const auto events = run (1);

        Samples expected;
        for (auto offset : c.ons)
            expected.push_back (1024 + offset);

        EXPECT_EQ (samplesOf (events, true), expected);
        // The block that takes the seek also plays, so afterwards both clocks stand 512 samples
        // past the target: a seek to 2.0 s gives about 2.0107 s.
        EXPECT_DOUBLE_EQ (engine->songPosition(), c.seek + samples (512));
        EXPECT_DOUBLE_EQ (engine->sequencer().stemPosition(), c.seek + samples (512));
        EXPECT_FALSE (engine->isSeekPending());
    }
}

TEST_F (SongPlayback, PlayingFromInsideANoteWaitsForTheNextOne)
{
    start (makeSong ({ { { 0.5, 2.0, 60 }, { at (0.0) + 1.0, 0.5, 62 } } }));
    engine->setPlaying (false);
    // The target lies 1024 samples before 1 s, at about 0.979 s, which is inside the first note
    // (0.5 s to 2.5 s) and two blocks ahead of the second.
    engine->requestSeek (1.0 - samples (1024));
    run (1);   // stopped: the seek is taken, nothing plays

    // Starting playback does not chase notes as a seek does while running, so the long note stays
    // silent.
    engine->setPlaying (true);
    const auto events = run (3);

    ASSERT_EQ (samplesOf (events, true).size(), 1u);
    EXPECT_EQ (events[0].note, 62);
    // One stopped block of 512 samples and two playing blocks of 1024 come before it, so the note
    // starts on sample 1536, at the top of the third playing block.
    EXPECT_EQ (events[0].sample, 512 + 1024);
}

TEST_F (SongPlayback, ANewSongWhileRunningChasesItsSoundingNotes)
{
    start (makeSong ({ { { 0.0, 5.0, 60 } } }));
    run (4);
    ASSERT_NE (voiceOf (60), nullptr);

    // After four blocks the song stands at 2048 samples, about 0.043 s. The second note ran from
    // 0.02 s to 0.03 s and is already over, so only the long one may start.
    engine->publishSong (makeSong ({ { { 0.0, 5.0, 67 }, { 0.02, 0.01, 69 } } }));
    const auto events = run (1);

    // The old note ends at once; the new song's long note starts at the top of the block.
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events[0].note, 67);
    EXPECT_TRUE (events[0].isOn);
    EXPECT_EQ (events[0].sample, 4 * 512);
    EXPECT_EQ (samplesOf (events, true).size(), 1u);
    // The old voice is still fading and so can be found, but its gate must be closed.
    EXPECT_FALSE (voiceOf (60)->gate);
}

TEST_F (SongPlayback, ReplacingOrRemovingTheSongReleasesEveryNoteItStarted)
{
    // Lane 0 plays its own instrument, lane 1 the patch; the replacement swaps that around.
    const auto makeOld = []
    {
        auto song = makeSong ({ { { 0.0, 10.0, 60 } }, { { 0.0, 10.0, 64 } } });
        song->lanes[0].instrument = std::make_shared<ravik::LaneInstrument>();
        return song;
    };

    const auto swapped = [] () -> std::shared_ptr<ravik::Song>
    {
        // Both notes wait until 8 s, so in the block that follows the swap no note of the new song
        // can be taken for one of the old.
        auto song = makeSong ({ { { 8.0, 1.0, 50 } }, { { 8.0, 1.0, 52 } } });
        song->lanes[1].instrument = std::make_shared<ravik::LaneInstrument>();
        return song;
    };

    // The three cases are no song at all, a song without lanes, and a song whose lanes have
    // changed places between own instrument and patch.
    const std::shared_ptr<ravik::Song> replacements[] = { nullptr, makeSong ({}), swapped() };

    for (const auto& replacement : replacements)
    {
        prepare (512);
        start (makeOld());
        run (2);
        // Both notes must be held before the swap, or finding none afterwards would show nothing.
        ASSERT_EQ (gatedVoices (60) + gatedVoices (64), 2);

        engine->publishSong (replacement);
        run (1);

        EXPECT_EQ (gatedVoices (60), 0);
        EXPECT_EQ (gatedVoices (64), 0);
        EXPECT_EQ (engine->sequencer().heldCount(), 0);
    }
}

TEST_F (SongPlayback, TheSongLoopsOrStopsAtItsEnd)
{
    const auto song = makeSong ({ { { at (0), 0.5, 48 }, { 9.0, 1.0, 60 } } });
    const int64_t endSample = 480000;
    // Rounds up to whole blocks: (480000 + 4095) / 4096 is 118. After 117 blocks the song is at
    // 479,232, still short of the end, and after 118 it has passed it.
    const int64_t wrapBlock = (endSample + 4095) / 4096;   // the first block after reaching 10 s

    for (bool looping : { true, false })
    {
        SCOPED_TRACE (looping);
        prepare (4096);
        engine->setLooping (looping);
        start (song);

        const auto events = run ((int) wrapBlock, 4096);
        // The last note ends at 9.0 + 1.0 s with no quarter-sample shift, so rounding may put the
        // release one sample to either side.
        EXPECT_NEAR ((double) samplesOf (events, false).back(), (double) endSample, 1.0);

        if (looping)
        {
            // The song returns to exactly 0 and does not carry over the 3328 samples by which the
            // block ran past the end. The first note then starts at the top of the next block.
            EXPECT_DOUBLE_EQ (engine->songPosition(), 0.0);
            EXPECT_TRUE (engine->isPlaying());

            const auto again = run (1, 4096);
            EXPECT_EQ (samplesOf (again, true), (Samples { wrapBlock * 4096 }));
        }
        else
        {
            // The position is held at the song's end and not at the block's, which would be about
            // 10.07 s.
            EXPECT_DOUBLE_EQ (engine->songPosition(), 10.0);
            EXPECT_FALSE (engine->isPlaying());
            EXPECT_FALSE (engine->sequencer().isRunning());
            EXPECT_TRUE (run (1, 4096).empty());
        }
    }
}

TEST_F (SongPlayback, AnEmptySongStillRunsFourSecondsOrItsStem)
{
    struct Case { int stemSamples; double stemRate; double end; };
    // No stem gives the 4 second minimum, and 441000 samples at 44100 give 10 s. With a rate of
    // 0.5 the expected end is 5 s and not 5 / 0.5 = 10, as if the rate were 1.
    const Case cases[] = { { 0, 48000.0, 4.0 }, { 441000, 44100.0, 10.0 }, { 5, 0.5, 5.0 } };

    for (const auto& c : cases)
    {
        auto song = makeSong ({ {} });
        song->sampleRate = c.stemRate;
        song->mixMinus.setSize (1, c.stemSamples);
        song->mixMinus.clear();
        EXPECT_DOUBLE_EQ (SongIndex::songEndOf (*song), c.end);
    }

    // A song of one empty lane plays its 4 seconds (375 blocks) and stops.
    start (makeSong ({ {} }));
    // 374 blocks are 191,488 samples, one block short of the 192,000 that make 4 seconds, so the
    // engine must still be playing here.
    run (374);
    EXPECT_TRUE (engine->isPlaying());
    run (1);
    EXPECT_FALSE (engine->isPlaying());
    EXPECT_DOUBLE_EQ (engine->songPosition(), 4.0);
}

TEST_F (SongPlayback, FollowingTheHostReseatsOnlyOnLargeJumps)
{
    struct Case { double hostSeconds, hostPpq, tempo; bool jumps; double expectedStart; };

    // The song clock starts at 0, so the first two rows bracket the jump limit: 0.2 s of
    // difference is left alone and 0.3 s moves the song. A quarter-note position of -1 makes the
    // seconds count, while 2 quarters at tempo 90 are 60 / 90 * 2, about 1.33 s.
    const Case cases[] = {
        { 0.2, -1.0, 120.0, false, 0.0 },
        { 0.3, -1.0, 120.0, true, 0.3 },
        { 9.0, 2.0, 120.0, true, 1.0 },    // quarter notes win over seconds at the song's tempo
        { 9.0, 2.0, 90.0, true, 60.0 / 90.0 * 2.0 },
        { 0.6, 2.0, 1.0, true, 0.6 },      // no usable tempo: seconds
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hostSeconds << " s, " << c.hostPpq << " ppq");
        prepare (512);
        auto song = makeSong ({ { { 0.5, 2.0, 60 } } });
        song->tempo = c.tempo;
        engine->publishSong (song);
        engine->setFollowHost (true);
        // setPlaying is not called here: while following, the host's transport is what sets the
        // song running.
        engine->setHostTransport (true, c.hostSeconds, c.hostPpq);

        const auto events = run (1);

        EXPECT_NEAR (engine->songPosition(), c.expectedStart + samples (512), 1e-12);
        // A jump into the long note chases it; without a jump nothing starts yet.
        const bool inside = c.jumps && c.expectedStart > 0.5 && c.expectedStart < 2.5;
        // The note lasts from 0.5 s to 2.5 s, so the jumps to 1.0, 1.33 and 0.6 s land inside it.
        // The jump to 0.3 s lands before it and starts nothing.
        EXPECT_EQ (samplesOf (events, true).size(), inside ? 1u : 0u);
    }
}

TEST_F (SongPlayback, HostStopReleasesTheSongAndItNeverEndsWhileFollowing)
{
    engine->publishSong (makeSong ({ { { 0.0, 30.0, 60 } } }));
    engine->setFollowHost (true);
    engine->setHostTransport (true, 40.0, -1.0);   // past the song's end: no stop while following
    run (2);
    EXPECT_TRUE (engine->sequencer().isRunning());

    // Going back from 40 s to 1 s is a large jump, so the song is moved and the long note is
    // chased.
    engine->setHostTransport (true, 1.0, -1.0);
    run (1);
    ASSERT_NE (voiceOf (60), nullptr);
    EXPECT_TRUE (voiceOf (60)->gate);

    engine->setHostTransport (false, 1.0, -1.0);
    run (1);
    EXPECT_FALSE (engine->sequencer().isRunning());
    EXPECT_FALSE (voiceOf (60)->gate);
    EXPECT_EQ (engine->sequencer().heldCount(), 0);
}

//==============================================================================
TEST_F (SongPlayback, SoloAndMuteReleaseTheSilencedLanesAtTheNextBlock)
{
    // Runs once with patch lanes and once with lanes that have their own instruments, as the
    // release must work for both.
    for (bool withInstruments : { false, true })
    {
        SCOPED_TRACE (withInstruments);
        prepare (512);
        auto song = makeSong ({ { { 0.0, 10.0, 60 } }, { { 0.0, 10.0, 64 } }, { { 0.0, 10.0, 67 } } });
        if (withInstruments)
            for (auto& lane : song->lanes)
                lane.instrument = std::make_shared<ravik::LaneInstrument>();

        start (song);
        run (2);

        // Bit n stands for lane n: lanes 0 and 1 are soloed and lane 1 is also muted. Mute wins
        // over solo, so only lane 0 stays audible.
        engine->setLaneSolos (0b011);
        engine->setLaneMutes (0b010);
        run (1);

        ASSERT_NE (voiceOf (60), nullptr);
        EXPECT_TRUE (voiceOf (60)->gate);
        EXPECT_FALSE (voiceOf (64)->gate);   // muted
        EXPECT_FALSE (voiceOf (67)->gate);   // outside the solo set
        // The sequencer must forget the two silenced notes as well, not just close their voices.
        EXPECT_EQ (engine->sequencer().heldCount(), 1);
    }
}

TEST_F (SongPlayback, SilencedLanesScheduleNothing)
{
    ravik::SongLane loud;
    loud.notes.push_back ({ at (10), samples (10), 70, 0.8f });
    auto song = std::make_shared<ravik::Song>();
    // 66 lanes reach past the 64 that can be scheduled, so lanes 64 and 65 hold the same note as
    // lane 0 but must stay silent.
    song->lanes.assign (66, ravik::SongLane {});
    song->lanes[0] = loud;
    song->lanes[1] = loud;
    song->lanes[64] = loud;   // beyond the last scheduled lane
    song->lanes[65] = loud;

    engine->setLaneMutes (0b10);
    start (song);
    const auto events = run (1);

    // Lane 0 gives one start and one end, at samples 10 and 20; the muted lane and the two beyond
    // the limit give nothing.
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].lane, 0);
    EXPECT_EQ (events[1].lane, 0);
    EXPECT_EQ (engine->sequencer().lastNoteSerial(), 1u);   // silenced lanes take no serial

    EXPECT_TRUE (SongPlayer::isSilenced (64, 0, 0));
    // The last argument is the solo set: with just lane 0 soloed, lane 3 is silenced and lane 0 is
    // not.
    EXPECT_TRUE (SongPlayer::isSilenced (3, 0, 1));
    EXPECT_FALSE (SongPlayer::isSilenced (0, 0, 1));
}

TEST_F (SongPlayback, FullTablesDropNotesButNeverLeaveOneHanging)
{
    // 1100 long notes at once: 1024 sound, every one takes a serial.
    std::vector<NoteSpec> longNotes;
    // The integer division spreads the starts over samples 0 to 499, so all 1100 fall in the first
    // block, and at one second long none of them ends there.
    for (int i = 0; i < 1100; ++i)
        longNotes.push_back ({ at (i * 500 / 1100), 1.0, 30 + i % 60 });

    start (makeSong ({ longNotes }));
    run (1);
    EXPECT_EQ (engine->sequencer().heldCount(), SongPlayer::maxHeldNotes);
    // Serials are also given to the 76 notes that found no room among the held ones, so the count
    // is 1100 and not 1024.
    EXPECT_EQ (engine->sequencer().lastNoteSerial(), 1100u);

    // 3000 notes that end in the block they start in: the event list fills with whole pairs.
    prepare (512);
    std::vector<NoteSpec> shortNotes;
    // The starts lie between samples 0 and 399, so the last end, at 449, still falls inside the
    // block of 512.
    for (int i = 0; i < 3000; ++i)
        shortNotes.push_back ({ at (i * 400 / 3000), samples (50), 30 + i % 60 });

    start (makeSong ({ shortNotes }));
    const auto events = run (1);

    EXPECT_EQ (engine->sequencer().eventCount(), SongPlayer::maxEvents);
    // Every note that was started also ended within the block, so nothing may remain held even
    // though many notes were dropped.
    EXPECT_EQ (engine->sequencer().heldCount(), 0);
    EXPECT_EQ (engine->sequencer().lastNoteSerial(), 3000u);

    // Gathers the start and end of each note id. One is added to each sample so that 0 can mean
    // that no such event came, as sample 0 is itself a valid start.
    std::map<int, std::pair<int64_t, int64_t>> byId;
    for (const auto& e : events)
        (e.isOn ? byId[e.noteId].first : byId[e.noteId].second) = e.sample + 1;
    for (const auto& [id, onOff] : byId)
        EXPECT_TRUE (onOff.first > 0 && onOff.second > onOff.first) << id;
}

//==============================================================================
TEST_F (SongPlayback, StemsFollowTheSongClock)
{
    // A ramp reads back its own position, so each output sample shows where the stem was read.
    auto song = makeSong ({ { { 20.0, 1.0, 60 } } });
    song->sampleRate = 44100.0;
    song->mixMinus.setSize (2, 2000);
    for (int i = 0; i < 2000; ++i)
    {
        song->mixMinus.setSample (0, i, (float) i);
        // The right channel is the negative of the left, so swapped or summed channels would show
        // at once.
        song->mixMinus.setSample (1, i, (float) -i);
    }

    juce::AudioBuffer<float> mix (2, 512);

    struct Case { double clock; double firstRead; int samplesRead; };
    // The output moves through the stem by 44100 / 48000 = 0.91875 samples at a time. In the last
    // case output sample 325 reads at 1998.59 and needs stem samples 1998 and 1999. The next would
    // read at 1999.51 and need sample 2000, one past the end, so 326 are read.
    const Case cases[] = {
        { 0.0, 0.0, 512 },
        { 1000.0 / 44100.0, 1000.0, 512 },
        { 1700.0 / 44100.0, 1700.0, 326 },   // runs out: k + 1 must stay inside the stem
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.clock);
        mix.clear();
        SongPlayer::mixStem (mix, song->mixMinus, song->sampleRate, 48000.0, c.clock, 0.5f);

        for (int i = 0; i < 512; ++i)
        {
            // The factor 0.5 is the gain passed to mixStem, and past the last readable sample the
            // cleared buffer must stay at zero.
            const double expected = i < c.samplesRead ? 0.5 * (c.firstRead + i * 0.91875) : 0.0;
            ASSERT_NEAR (mix.getSample (0, i), expected, 2e-3) << i;
            ASSERT_NEAR (mix.getSample (1, i), -expected, 2e-3) << i;
        }
    }
}

TEST_F (SongPlayback, StemsRunOnlyWhileTheSongPlays)
{
    auto song = makeSong ({ {} });
    song->mixMinus.setSize (1, 48000 * 3);
    song->mixMinus.clear();
    engine->publishSong (song);

    run (2);
    // Two blocks have been rendered with the transport stopped, and the stem clock must not have
    // moved.
    EXPECT_DOUBLE_EQ (engine->sequencer().stemPosition(), 0.0);

    engine->setPlaying (true);
    engine->requestSeek (1.5);
    run (2);
    // The seek is taken at the start of the first of these blocks, so both of them, 1024 samples,
    // are added to 1.5 s.
    EXPECT_DOUBLE_EQ (engine->sequencer().stemPosition(), 1.5 + samples (1024));
}

TEST_F (SongPlayback, SchedulingAllocatesNothing)
{
    std::vector<std::vector<NoteSpec>> lanes (8);
    // Starts are 10 ms apart within a lane and shifted by 1 ms from lane to lane. Lengths run from
    // 4 to 124 ms, so notes overlap, and some end in the block they start in.
    for (int l = 0; l < 8; ++l)
        for (int i = 0; i < 400; ++i)
            lanes[(size_t) l].push_back ({ i * 0.01 + l * 0.001, 0.004 + 0.03 * (i % 5), 36 + (i * 7 + l) % 48 });

    auto song = makeSong (lanes);
    song->lanes[3].instrument = std::make_shared<ravik::LaneInstrument>();
    engine->setLooping (true);
    start (song);

    juce::AudioBuffer<float> host (2, 512);
    // The counter is created after the song, the engine and the host buffer are set up, so only
    // the work in the loop is measured.
    qrltest::AllocationCounter counter;

    for (int b = 0; b < 200; ++b)
    {
        // Seeks come at blocks 7, 47, 87 and so on, between the solo changes below, so chasing and
        // releasing notes are covered as well as plain playback.
        if (b % 40 == 7)
            engine->requestSeek (0.3 * b / 40);
        if (b % 50 == 20)
            engine->setLaneSolos (b % 100 == 20 ? 0b1001 : 0);

        host.clear();
        engine->render (host, {}, params.block());
    }

    EXPECT_EQ (counter.count(), 0u);
}

} // namespace
