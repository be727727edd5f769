/*
 * Drives a VoiceAllocator over 32 real SynthVoice objects and checks which voice each note lands
 * on, how held notes stack in the mono modes, and what the pedal, the wheels and song lanes do.
 * Notes enter as MIDI messages through the fixture, or through the lane calls for song notes, and
 * the results are read straight from the voices and the allocator's state. Voices age only when
 * renderBlock() runs, so the stealing tests control age by where they render. Parameters are set
 * before the notes that depend on them.
 */
#include "VoiceAllocator.h"

#include "EngineTestParams.h"
#include "Song.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{

using ravik::SynthVoice;
using ravik::VoiceAllocator;

class VoiceAllocatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (auto& v : voices)
            v.prepare (48000.0, 512);

        // The address is taken once, while midi() asks for the block again on each call.
        context.params = &params.block();
    }

    /** One render call for every active voice: each sounding voice ages by one. */
    void renderBlock (int numSamples = 64)
    {
        // One buffer serves both output channels: 64 samples give 128 floats, with the second
        // channel starting at 64. It is zeroed first, so a nonzero sample afterwards came from a
        // voice.
        scratch.assign (static_cast<size_t> (numSamples) * 2, 0.0f);

        for (auto& v : voices)
            v.render (scratch.data(), scratch.data() + numSamples, numSamples, context);
    }

    // The defaults, lane -1 and no song, address the patch rather than a lane instrument.
    void midi (const juce::MidiMessage& m, int midiLane = -1, const ravik::Song* song = nullptr)
    {
        allocator.handleMidi (m, midiLane, song, context, params.block());
    }

    void noteOn (int note, float velocity = 1.0f) { midi (juce::MidiMessage::noteOn (1, note, velocity)); }
    void noteOff (int note) { midi (juce::MidiMessage::noteOff (1, note)); }
    void pedal (bool down) { midi (juce::MidiMessage::controllerEvent (1, 64, down ? 127 : 0)); }

    // The pointer must point into the voices array, so a null result from voicePlaying() has no
    // valid index.
    int index (const SynthVoice* v) const { return static_cast<int> (v - voices.data()); }

    // Requires the gate as well as activity, so a voice still sounding its release does not count.
    // If two voices hold the same note, the lower index is returned.
    const SynthVoice* voicePlaying (int note) const
    {
        for (const auto& v : voices)
            if (v.active && v.gate && v.note == note)
                return &v;
        return nullptr;
    }

    int gatedVoices() const
    {
        int count = 0;
        for (const auto& v : voices)
            count += v.active && v.gate ? 1 : 0;
        return count;
    }

    enginetest::TestParams params;
    std::array<SynthVoice, 32> voices;
    std::atomic<float> lastNoteHz { 0.0f };
    // Members are constructed in declaration order, so voices and lastNoteHz must stay above the
    // allocator that is built from them.
    VoiceAllocator allocator { voices.data(), 32, lastNoteHz };
    ravik::BlockContext context;
    std::vector<float> scratch;
};

TEST_F (VoiceAllocatorTest, ThirtyThirdNoteStealsTheOldestVoice)
{
    // Note 40 + i lands on voice i. Rendering after each note makes the ages differ: voice 0 has
    // rendered 32 blocks by the end, voice 31 just one.
    for (int i = 0; i < 32; ++i)
    {
        noteOn (40 + i);
        renderBlock();
    }

    ASSERT_EQ (gatedVoices(), 32);
    noteOn (100);

    // The first note has rendered longest; it is the one replaced.
    EXPECT_EQ (voicePlaying (40), nullptr);
    ASSERT_NE (voicePlaying (100), nullptr);
    EXPECT_EQ (index (voicePlaying (100)), 0);
    EXPECT_EQ (voicePlaying (100)->declickCount, SynthVoice::declickLength) << "the stolen note fades out";
    // The float divisor matters: 31 / 12 in integers would be 2, whereas 2.583 octaves above 440
    // Hz gives about 2637 Hz.
    EXPECT_FLOAT_EQ (lastNoteHz.load(), 440.0f * std::pow (2.0f, (100 - 69) / 12.0f));
}

TEST_F (VoiceAllocatorTest, ReleasedVoicesAreStolenBeforeHeldOnes)
{
    params.set ("env1R", 8000.0f); // released voices keep sounding

    for (int i = 0; i < 32; ++i)
    {
        noteOn (40 + i);
        renderBlock();
    }

    // Notes 45 and 50 are released; 45 is older, so it goes first although 40 is older still.
    noteOff (50);
    // Released in the opposite order to their ages, so the test tells stealing by age from
    // stealing by time of release.
    noteOff (45);
    renderBlock();

    // Voice 5 must be released yet still sounding; if its tail had ended, the next note could take
    // an idle voice and no stealing would be tested.
    const SynthVoice* released45 = &voices[5];
    ASSERT_TRUE (released45->active);
    ASSERT_FALSE (released45->gate);

    noteOn (100);
    EXPECT_EQ (index (voicePlaying (100)), 5);
    noteOn (101);
    EXPECT_EQ (index (voicePlaying (101)), 10);
    noteOn (102);
    EXPECT_EQ (index (voicePlaying (102)), 0) << "then the oldest held voice";
}

TEST_F (VoiceAllocatorTest, EqualAgesStealTheLowerIndex)
{
    for (int i = 0; i < 32; ++i)
        noteOn (40 + i); // no render between: every age is 0

    noteOn (100);
    EXPECT_EQ (index (voicePlaying (100)), 0);
}

TEST_F (VoiceAllocatorTest, MonoGlidesAlongTheStackWithoutRestarting)
{
    params.set ("poly", VoiceAllocator::mono);

    noteOn (60, 1.0f);
    // Lets the attack finish, about 10.7 ms at 48 kHz, so that a restarted envelope would show up
    // as a change of stage.
    renderBlock (512);
    const SynthVoice* voice = allocator.monoVoice;
    ASSERT_NE (voice, nullptr);
    const int stageAfterAttack = voice->env[0].stage;
    ASSERT_NE (stageAfterAttack, ravik::VoiceEnvelope::attack);

    noteOn (64, 1.0f);
    EXPECT_EQ (allocator.monoVoice, voice);
    EXPECT_FLOAT_EQ (voice->targetPitch, 64.0f);
    EXPECT_EQ (voice->env[0].stage, stageAfterAttack) << "joined legato, envelopes keep running";

    noteOff (64);
    EXPECT_FLOAT_EQ (voice->targetPitch, 60.0f);
    // Falling back to a held note plays it at 0.8, not at the 1.0 it was struck with.
    EXPECT_FLOAT_EQ (voice->velocity, 0.8f);
    EXPECT_TRUE (voice->gate);

    noteOff (60);
    EXPECT_FALSE (voice->gate);
    EXPECT_EQ (allocator.monoCount, 0);
}

TEST_F (VoiceAllocatorTest, MonoNoteOffOfANoteNotSoundingChangesNothing)
{
    params.set ("poly", VoiceAllocator::legato);

    noteOn (60, 1.0f);
    noteOn (64, 0.5f);
    renderBlock();
    const SynthVoice* voice = allocator.monoVoice;
    const float velocity = voice->velocity;

    struct Case { int note; const char* what; };
    for (const Case c : { Case { 71, "never pressed" }, Case { 60, "held, but older than the sounding note" } })
    {
        noteOff (c.note);
        EXPECT_FLOAT_EQ (voice->targetPitch, 64.0f) << c.what;
        EXPECT_FLOAT_EQ (voice->velocity, velocity) << c.what;
        EXPECT_TRUE (voice->gate) << c.what;
    }

    // Releasing 60 did take it off the stack, though nothing audible changed. Only 64 is left, so
    // its release closes the gate instead of gliding back to 60.
    EXPECT_EQ (allocator.monoCount, 1);
    noteOff (64);
    EXPECT_FALSE (voice->gate);
}

TEST_F (VoiceAllocatorTest, SeventeenthHeldNoteKeepsTheStackInOrder)
{
    params.set ("poly", VoiceAllocator::mono);

    // Plays 50 to 66. The stack holds 16 notes, so 50 drops out and 51 to 66 remain.
    for (int i = 0; i < 17; ++i)
        noteOn (50 + i);

    const SynthVoice* voice = allocator.monoVoice;
    EXPECT_EQ (allocator.monoCount, VoiceAllocator::stackSize);
    EXPECT_FLOAT_EQ (voice->targetPitch, 66.0f);

    // The first note was forgotten: its release changes nothing.
    noteOff (50);
    EXPECT_FLOAT_EQ (voice->targetPitch, 66.0f);

    // Releasing from the newest walks back through the held notes in order, down to the second.
    for (int note = 66; note > 51; --note)
    {
        noteOff (note);
        EXPECT_FLOAT_EQ (voice->targetPitch, static_cast<float> (note - 1)) << note;
        EXPECT_TRUE (voice->gate);
    }

    noteOff (51);
    EXPECT_FALSE (voice->gate);
}

TEST_F (VoiceAllocatorTest, LegatoAfterReleaseRestartsOnTheSameVoice)
{
    params.set ("poly", VoiceAllocator::legato);
    // The long release keeps the voice active after note-off, so the next note finds it still
    // sounding. With no key held, that note starts a new attack instead of joining.
    params.set ("env1R", 8000.0f);

    noteOn (60);
    renderBlock (2048);
    SynthVoice* voice = allocator.monoVoice;
    noteOff (60);
    renderBlock();
    ASSERT_TRUE (voice->active);
    ASSERT_EQ (voice->env[0].stage, ravik::VoiceEnvelope::release);

    noteOn (62);
    EXPECT_EQ (allocator.monoVoice, voice);
    EXPECT_EQ (voice->env[0].stage, ravik::VoiceEnvelope::attack);
    EXPECT_TRUE (voice->gate);
}

TEST_F (VoiceAllocatorTest, SustainPedalDefersReleasesUntilItComesUp)
{
    noteOn (60);
    pedal (true);
    noteOff (60);
    EXPECT_NE (voicePlaying (60), nullptr) << "held by the pedal";
    EXPECT_TRUE (allocator.isSustained (60));

    pedal (false);
    EXPECT_EQ (voicePlaying (60), nullptr);
    EXPECT_FALSE (allocator.isSustained (60));

    // A re-struck note is no longer pending release.
    noteOn (72);
    pedal (true);
    noteOff (72);
    // Striking the note again must cancel its pending release, or the pedal coming up would cut
    // off a key that is still down.
    noteOn (72);
    EXPECT_FALSE (allocator.isSustained (72));
    pedal (false);
    EXPECT_NE (voicePlaying (72), nullptr);

    // Pedal up while already up does nothing.
    pedal (false);
    EXPECT_NE (voicePlaying (72), nullptr);
}

TEST_F (VoiceAllocatorTest, PedalReleaseDampsHammersHeldByThePedalSwitch)
{
    params.set ("engine", SynthVoice::hammerKind);
    params.set ("hmPedal", 1.0f);

    noteOn (48);
    renderBlock();
    noteOff (48);
    SynthVoice& voice = voices[0];
    // With hmPedal on, the voice stays held after note-off although the sustain pedal was never
    // pressed.
    ASSERT_TRUE (voice.isHeldByPedal());

    // The pedal has to go down first, because only a change from down to up triggers the damping.
    pedal (true);
    pedal (false);
    EXPECT_TRUE (voice.hammer.damped);
    EXPECT_FALSE (voice.isHeldByPedal());
}

TEST_F (VoiceAllocatorTest, AllSoundOffAndAllNotesOffSilenceAtOnce)
{
    // Controllers 120 (all sound off) and 123 (all notes off) are expected to act alike, stopping
    // voices at once even with the pedal down.
    for (const int controller : { 120, 123 })
    {
        params.set ("poly", VoiceAllocator::poly);
        for (int i = 0; i < 8; ++i)
            noteOn (60 + i);
        pedal (true);
        renderBlock();

        midi (juce::MidiMessage::controllerEvent (1, controller, 0));

        for (const auto& v : voices)
            ASSERT_FALSE (v.active) << controller;

        EXPECT_FALSE (allocator.sustainDown);
        EXPECT_EQ (allocator.monoVoice, nullptr);

        scratch.assign (128, 1.0f);
        renderBlock();
        for (float s : scratch)
            ASSERT_EQ (s, 0.0f) << "no release tail";
    }
}

TEST_F (VoiceAllocatorTest, PitchWheelSpansTwoSemitonesAndWheelIsAFraction)
{
    struct Case { int value; float semitones; };
    // The wheel is centred on 8192 and scaled to two semitones: 12288 gives 4096 / 8192 * 2 = 1,
    // and the top value 16383 falls just short of 2. The last case leaves a bend of 1, so the
    // reset check below starts from a nonzero value.
    for (const Case c : { Case { 16383, 1.99976f }, Case { 0, -2.0f }, Case { 8192, 0.0f }, Case { 12288, 1.0f } })
    {
        midi (juce::MidiMessage::pitchWheel (1, c.value));
        EXPECT_NEAR (allocator.pitchBend, c.semitones, 1.0e-5f) << c.value;
    }

    midi (juce::MidiMessage::controllerEvent (1, 1, 127));
    EXPECT_FLOAT_EQ (allocator.modWheel, 1.0f);
    allocator.reset();
    EXPECT_FLOAT_EQ (allocator.modWheel, 1.0f) << "reset keeps the wheel";
    EXPECT_FLOAT_EQ (allocator.pitchBend, 0.0f);
}

TEST_F (VoiceAllocatorTest, KeyboardOnALaneReleasesOnlyItsOwnNotes)
{
    auto song = std::make_shared<ravik::Song>();
    song->lanes.resize (2);
    // Having an instrument is what makes lane 0 play its own voices instead of the patch.
    song->lanes[0].instrument = std::make_shared<ravik::LaneInstrument>();

    // A song note and a keyboard note of the same pitch on lane 0.
    allocator.noteOnLane (song.get(), 0, 60, 0.9f, 5, context, params.block());
    midi (juce::MidiMessage::noteOn (1, 60, 1.0f), 0, song.get());

    int laneVoices = 0;
    for (const auto& v : voices)
        if (v.active && v.lane == 0)
            ++laneVoices;
    ASSERT_EQ (laneVoices, 2);

    midi (juce::MidiMessage::noteOff (1, 60), 0, song.get());

    const SynthVoice* stillHeld = voicePlaying (60);
    ASSERT_NE (stillHeld, nullptr);
    EXPECT_EQ (stillHeld->noteId, 5) << "the song's note keeps sounding";
    EXPECT_EQ (gatedVoices(), 1);

    // A patch note-off leaves lane instruments alone; the song's own note-off releases it.
    midi (juce::MidiMessage::noteOff (1, 60));
    EXPECT_NE (voicePlaying (60), nullptr);
    // Passing id 0 still releases the note that was started with id 5.
    allocator.noteOffLane (song.get(), 0, 60, 0, context, params.block());
    EXPECT_EQ (voicePlaying (60), nullptr);
}

TEST_F (VoiceAllocatorTest, LanesWithoutTheirOwnInstrumentPlayThePatch)
{
    auto song = std::make_shared<ravik::Song>();
    song->lanes.resize (1);

    struct Case { const ravik::Song* song; int lane; };
    // Covers no song, a lane without an instrument, an index past the end and a negative index.
    // Each falls back to the patch, where the voice gets lane -1 and id 0 despite the 9 passed in.
    for (const Case c : { Case { nullptr, 0 }, Case { song.get(), 0 }, Case { song.get(), 7 }, Case { song.get(), -3 } })
    {
        allocator.noteOnLane (c.song, c.lane, 64, 0.7f, 9, context, params.block());
        const SynthVoice* v = voicePlaying (64);
        ASSERT_NE (v, nullptr) << c.lane;
        EXPECT_EQ (v->lane, -1);
        EXPECT_EQ (v->noteId, 0);

        // Note-off must take the same fallback as note-on, or the patch note would hang. It also
        // clears note 64 for the next case.
        allocator.noteOffLane (c.song, c.lane, 64, 9, context, params.block());
        EXPECT_EQ (voicePlaying (64), nullptr) << c.lane;
    }
}

} // namespace
