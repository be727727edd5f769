/*
 * Tests the voice envelope alone, then the whole synth voice: pitch, engines, stealing, legato,
 * modulation, lane instruments and extreme settings. The voice tests go through VoiceRig, which
 * owns the parameters, the block context and one voice. A test sets parameters, context values and
 * slots first, then calls noteOn and render, and reads either the audio or the voice's own fields.
 * Results are checked by measured frequency and peak, by exact comparison of two renders, or
 * against a formula worked out in the test.
 */
#include "EngineTestParams.h"
#include "ModMatrix.h"
#include "SynthVoice.h"
#include "VoiceTestSupport.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using ravik::BlockContext;
namespace ModDest = ravik::ModDest;
namespace ModSource = ravik::ModSource;
using ravik::SynthVoice;
using ravik::VoiceEnvelope;

constexpr double fs = 48000.0;

// ---------------------------------------------------------------------------------------------
// Envelopes

int samplesToFullAttack (float attackMs)
{
    // Counts the steps up to and including the one that reaches 1, so an attack finished by the
    // first step gives 1. The loop bound only keeps an attack that never arrives from hanging the
    // test; -1 then fails the comparison.
    VoiceEnvelope e;
    e.prepare (fs);
    e.setTimes (attackMs, 100.0f, 50.0f, 100.0f);
    e.start();
    for (int n = 1; n < 10000000; ++n)
        if (e.step() >= 1.0f)
            return n;
    return -1;
}

TEST (VoiceEnvelope, AttackReachesOneInAboutASixthOfItsTime)
{
    EXPECT_EQ (samplesToFullAttack (10.0f), 78);   // about 1.6 ms

    // 0.16 * ms * 48 is the expected count in samples at 48 kHz: 50 ms gives 384. The tolerance is
    // 3 % plus one sample, because the count is whole and 1 ms gives only about 7.7.
    for (float ms : { 1.0f, 50.0f, 500.0f, 5000.0f })
        EXPECT_NEAR (samplesToFullAttack (ms), 0.16 * ms * 48.0, 0.03 * 0.16 * ms * 48.0 + 1.0) << ms;

    EXPECT_EQ (samplesToFullAttack (0.1f), 1);   // below one sample: a single step
}

TEST (VoiceEnvelope, DecayAndReleaseCoverAllButEToTheMinusFourInTheirTime)
{
    VoiceEnvelope e;
    e.prepare (fs);
    e.setTimes (0.1f, 200.0f, 40.0f, 300.0f);
    e.start();
    // With a 0.1 ms attack this one step reaches 1 and moves on to the decay, so the time measured
    // below starts from level 1.
    e.step();
    ASSERT_EQ (e.stage, VoiceEnvelope::decay);

    // 0.2 s is the whole decay time. The way from 1 to the sustain of 0.4 is 0.6, and 0.6 * e^-4 =
    // 0.011 of it must be left, a level of about 0.411.
    e.process ((int) (0.2 * fs));
    EXPECT_NEAR (e.level - 0.4f, 0.6f * std::exp (-4.0f), 0.002f);

    e.process ((int) fs);
    EXPECT_EQ (e.stage, VoiceEnvelope::sustainStage);
    EXPECT_FLOAT_EQ (e.level, 0.4f);

    e.setTimes (0.1f, 200.0f, 60.0f, 300.0f);   // the sustain level follows at once
    e.step();
    EXPECT_FLOAT_EQ (e.level, 0.6f);

    e.noteOff();
    e.process ((int) (0.3 * fs));
    EXPECT_NEAR (e.level, 0.6f * std::exp (-4.0f), 0.002f);

    // The exponential tail alone would never arrive, so the envelope has to end it: after another
    // second the level is exactly 0 and the stage is idle.
    e.process ((int) fs);
    EXPECT_TRUE (e.isIdle());
    EXPECT_EQ (e.level, 0.0f);
}

TEST (VoiceEnvelope, SustainZeroSettlesAndHoldsZero)
{
    VoiceEnvelope e;
    e.prepare (fs);
    e.setTimes (1.0f, 50.0f, 0.0f, 100.0f);
    e.start();
    e.process ((int) fs);
    // Reaching level 0 does not make the envelope idle. It waits in its sustain stage for as long
    // as the key is held, and after noteOff a single step is enough to end it.
    EXPECT_EQ (e.stage, VoiceEnvelope::sustainStage);
    EXPECT_EQ (e.level, 0.0f);

    e.noteOff();
    e.step();
    EXPECT_TRUE (e.isIdle());
}

// A slow decay to a high sustain stops short of it (its step falls below the level's rounding)
// and would stay in its decay for as long as the key is held, stepping every sample for nothing:
// the default sound's envelope 1 does so. process must then hold the level without stepping,
// and in every case give exactly what stepping sample by sample gives.
TEST (VoiceEnvelope, ProcessMatchesSteppingAndHoldsADecayThatStoppedMoving)
{
    struct Case { double rate; float attack, decay, sustain, release; bool stalls; };
    const Case cases[] = {
        { 48000.0, 2.0f, 280.0f, 78.0f, 160.0f, true },    // the default sound's envelope 1
        { 192000.0, 5.0f, 8000.0f, 90.0f, 150.0f, true },
        { 44100.0, 5.0f, 250.0f, 50.0f, 150.0f, false },
        { 96000.0, 2.0f, 300.0f, 0.0f, 200.0f, false },
    };

    for (const auto& c : cases)
    {
        VoiceEnvelope blocks, samples;
        // Both envelopes get the same settings. blocks runs through process in chunks of 32, and
        // samples is the reference stepped one sample at a time.
        for (auto* e : { &blocks, &samples })
        {
            e->prepare (c.rate);
            e->setTimes (c.attack, c.decay, c.sustain, c.release);
            e->start();
        }

        // 12 s outlasts the longest decay, 8 s, so each case has either settled at its sustain or
        // stalled when the loop ends.
        const int total = (int) (12.0 * c.rate);
        for (int done = 0; done < total; done += 32)
        {
            const float level = blocks.process (32);
            for (int i = 0; i < 32; ++i)
            {
                if (samples.stage == VoiceEnvelope::sustainStage || samples.isIdle())
                    break;
                samples.step();
            }
            // The reference is not stepped in its sustain stage, so its level is set to the
            // sustain by hand before the exact comparison with what process returned.
            if (samples.stage == VoiceEnvelope::sustainStage)
                samples.level = samples.sustain;
            ASSERT_EQ (level, samples.level) << c.rate << " Hz, decay " << c.decay << ", after " << done;
            ASSERT_EQ (blocks.stage, samples.stage);
        }

        // A stalled envelope still reports the decay stage although its level no longer moves. The
        // cases that do not stall must have left that stage by now.
        EXPECT_EQ (blocks.isDecayStalled(), c.stalls) << c.rate << " Hz, decay " << c.decay;
        EXPECT_EQ (blocks.stage == VoiceEnvelope::decay, c.stalls);

        // Moving the sustain frees a stalled decay again.
        blocks.setTimes (c.attack, c.decay, c.sustain - 10.0f, c.release);
        // In the first case the target drops from 78 to 68 %. The distance to it is large again,
        // and so is each step, which must be enough to move the level.
        blocks.process (32);
        EXPECT_FALSE (blocks.isDecayStalled());
    }
}

// ---------------------------------------------------------------------------------------------
// Voice

struct Stereo
{
    std::vector<float> l, r;
};

// One voice with all that it needs to play. context keeps a pointer to the block that params hands
// out, so both belong to the same rig and a test should use the rig in place rather than copy it.
struct VoiceRig
{
    enginetest::TestParams params;
    BlockContext context;
    SynthVoice voice;

    VoiceRig()
    {
        context.params = &params.block();
        context.tableA = sine();
        context.tableB = sine();
        // Each random source gets its own fixed seed, so two rigs with the same settings give the
        // same samples. The exact comparison of two renders in
        // LaneInstrumentsIgnoreEveryModulationSlot relies on this.
        voice.oscA.rng.setSeed (1);
        voice.oscB.rng.setSeed (2);
        voice.noise.rng.setSeed (3);
        voice.pluck.rng.setSeed (4);
        voice.prepare (fs, 512);
    }

    static std::shared_ptr<ravik::Wavetable> sine()
    {
        // Built on the first call and shared by all rigs after that, which saves making the table
        // again in tests that create many rigs.
        static const auto table = voicetest::makeSineTable();
        return table;
    }

    // The defaults describe a patch note at full velocity: no legato, no lane instrument, lane -1
    // and id 0. Passing an instrument with a lane and an id plays a lane note instead.
    void noteOn (int note, float velocity = 1.0f, bool legato = false, std::shared_ptr<ravik::LaneInstrument> instrument = {},
                 int lane = -1, int id = 0)
    {
        voice.noteOn (note, velocity, context, legato, std::move (instrument), lane, id);
    }

    /** Renders in host blocks of blockSize; stops adding once the voice ends. */
    Stereo render (int numSamples, int blockSize = 256)
    {
        // The buffers start at zero because the voice adds to them. The voice's return value is
        // not used here, so after its end the rest of the output stays silent. The last block is
        // cut to fit: 24000 samples in blocks of 256 are 93 full blocks and one of 192.
        Stereo out { std::vector<float> ((size_t) numSamples, 0.0f), std::vector<float> ((size_t) numSamples, 0.0f) };
        for (int start = 0; start < numSamples; start += blockSize)
            voice.render (out.l.data() + start, out.r.data() + start, std::min (blockSize, numSamples - start), context);
        return out;
    }

    void setSlot (int index, int source, int destination, float amount)
    {
        context.slots[index] = { source, destination, amount };
    }
};

/** Seconds until render reports the voice ended, or -1. */
double secondsUntilEnd (VoiceRig& rig, double limitSeconds)
{
    // Only the return value counts, so the buffers are never cleared. The result is the start time
    // of the 32-sample block in which render returned false: 0 means the very first call reported
    // the end, and the resolution is about 0.7 ms.
    std::vector<float> l (32), r (32);
    for (int n = 0; n < (int) (limitSeconds * fs / 32); ++n)
        if (! rig.voice.render (l.data(), r.data(), 32, rig.context))
            return n * 32 / fs;
    return -1.0;
}

TEST (SynthVoice, WavetablePitchFollowsNoteOctaveSemiFineBendAndPitchModulation)
{
    struct Case { int note; float oct, semi, fine, bend, lfo, pitchAmount; double expectedNote; };
    // expectedNote adds up all the offsets in semitones. Note 60 with one octave up, 5 semitones
    // down and 50 cents up is 60 + 12 - 5 + 0.5 = 67.5. In the last row the amount of -0.5 takes
    // half of the 24 semitones downwards, 60 - 12 = 48.
    const Case cases[] = {
        { 69, 0, 0, 0, 0.0f, 0.0f, 0.0f, 69.0 },
        { 21, 0, 0, 0, 0.0f, 0.0f, 0.0f, 21.0 },
        { 108, 0, 0, 0, 0.0f, 0.0f, 0.0f, 108.0 },
        { 60, 1, -5, 50, 0.0f, 0.0f, 0.0f, 67.5 },
        { 60, 0, 0, 0, 2.0f, 0.0f, 0.0f, 62.0 },
        { 60, 0, 0, 0, 0.0f, 1.0f, 1.0f, 84.0 },    // PITCH from an LFO at +1: +24 semitones
        { 60, 0, 0, 0, 0.0f, -1.0f, 1.0f, 36.0 },
        { 60, 0, 0, 0, 0.0f, 1.0f, -0.5f, 48.0 },
    };

    for (const auto& c : cases)
    {
        VoiceRig rig;
        rig.params.set ("aOct", c.oct);
        rig.params.set ("aSemi", c.semi);
        rig.params.set ("aFine", c.fine);
        rig.context.pitchBend = c.bend;
        rig.context.lfo[0] = c.lfo;
        rig.setSlot (0, ModSource::lfo1, ModDest::pitch, c.pitchAmount);

        rig.noteOn (c.note);
        const auto out = rig.render (24000);
        // The first 100 ms are left out, so the start of the note does not disturb the frequency
        // estimate.
        const std::vector<float> tail (out.l.begin() + 4800, out.l.end());
        const double hz = voicetest::noteHz (c.expectedNote);
        EXPECT_LT (std::abs (voicetest::centsBetween (voicetest::estimateFrequency (tail, fs, hz), hz)), 1.0) << "note " << c.note;
    }
}

TEST (SynthVoice, ModelKindsPlayTheirNoteInTune)
{
    for (int kind : { SynthVoice::pluckKind, SynthVoice::hammerKind })
        for (int note : { 40, 57, 76 })
        {
            VoiceRig rig;
            rig.params.set ("engine", (float) kind);
            // Without detune the hammered strings share one pitch, so the strongest peak near the
            // note can be held to one cent.
            rig.params.set ("hmDetune", 0.0f);
            rig.noteOn (note);
            EXPECT_EQ (rig.voice.kind, kind);

            const auto out = rig.render (12000);
            EXPECT_EQ (out.l, out.r);   // mono models give identical channels
            const std::vector<float> tail (out.l.begin() + 480, out.l.end());
            const double hz = voicetest::noteHz (note);
            EXPECT_LT (std::abs (voicetest::centsBetween (voicetest::peakFrequencyNear (tail, fs, hz, 20.0), hz)), 1.0)
                << "kind " << kind << " note " << note;
        }
}

TEST (SynthVoice, EndsWhenEnvelopeOneIsIdleOrTheReleasedModelHasEnded)
{
    // Sustain 0: the voice stays (silent) until note-off and the release ends.
    {
        VoiceRig rig;
        rig.params.set ("env1S", 0.0f);
        rig.params.set ("env1D", 50.0f);
        rig.noteOn (60);
        const auto held = rig.render (48000);
        EXPECT_TRUE (rig.voice.active);
        EXPECT_LT (voicetest::peakOf (held.l, 40000), 1.0e-4f);
        rig.voice.noteOff (rig.context);
        // secondsUntilEnd gives -1 when the voice is still running at the limit, so a result of 0
        // or more means that it ended within 0.1 s.
        EXPECT_GE (secondsUntilEnd (rig, 0.1), 0.0);
    }

    // A released patch voice ends within its release time (120 ms: e^-4 after 120 ms, then the
    // last 0.0001).
    {
        VoiceRig rig;
        rig.noteOn (60);
        rig.render (4800);
        rig.voice.noteOff (rig.context);
        const double end = secondsUntilEnd (rig, 1.0);
        // At 120 ms about 1.8 % of the level is left, so the voice must still be running. The time
        // constant is 120 / 4 = 30 ms, and falling from 1 to 0.0001 takes 30 * ln 10000 = 276 ms,
        // which stays under the upper limit.
        EXPECT_GT (end, 0.12);
        EXPECT_LT (end, 0.3);
        EXPECT_FALSE (rig.voice.render (nullptr, nullptr, 32, rig.context));   // returns at once when idle
    }

    // A plucked string fades to nothing, yet holds its voice until the key is let go, and only
    // then is the voice freed.
    {
        VoiceRig rig;
        rig.params.set ("engine", 1.0f);
        rig.params.set ("pkDamp", 100.0f);
        rig.params.set ("pkMute", 100.0f);
        rig.noteOn (72);
        rig.render (48000);
        // The string model has ended by itself while the voice is still active. The voice must
        // wait for the key, not for the sound.
        EXPECT_FALSE (rig.voice.pluck.active);
        EXPECT_TRUE (rig.voice.active);
        rig.voice.noteOff (rig.context);
        // Exactly 0: the first render after note-off already reports the end. With the model
        // finished, the voice does not wait for the release of envelope 1.
        EXPECT_EQ (secondsUntilEnd (rig, 0.1), 0.0);
    }

    // SAMPLE without a sample set: silent, and ends once released.
    {
        VoiceRig rig;
        rig.params.set ("engine", 3.0f);
        rig.noteOn (60);
        const auto out = rig.render (4800);
        EXPECT_EQ (voicetest::peakOf (out.l) + voicetest::peakOf (out.r), 0.0f);
        EXPECT_TRUE (rig.voice.active);
        rig.voice.noteOff (rig.context);
        EXPECT_EQ (secondsUntilEnd (rig, 0.1), 0.0);
    }

    // Hammered strings held by the sustain-pedal switch ring on after note-off until the pedal
    // comes up.
    {
        VoiceRig rig;
        rig.params.set ("engine", 2.0f);
        rig.params.set ("hmPedal", 1.0f);
        rig.params.set ("env1R", 8000.0f);
        rig.noteOn (60);
        rig.render (4800);
        rig.voice.noteOff (rig.context);
        // The order matters here. noteOff with the pedal down only marks the voice as held and
        // leaves the strings undamped; releasePedal then damps them and clears the mark.
        EXPECT_TRUE (rig.voice.isHeldByPedal());
        EXPECT_FALSE (rig.voice.hammer.damped);
        rig.voice.releasePedal();
        EXPECT_TRUE (rig.voice.hammer.damped);
        EXPECT_FALSE (rig.voice.isHeldByPedal());
    }
}

TEST (SynthVoice, AStolenVoiceFadesItsLastOutputUnderTheNewNote)
{
    VoiceRig rig;
    // A near-instant attack, full sustain and an open filter keep the note steady and loud, so its
    // last output is large enough to make a cut obvious.
    rig.params.set ("env1A", 0.1f);
    rig.params.set ("env1S", 100.0f);
    rig.params.set ("aLevel", 100.0f);
    rig.params.set ("cutoff", 20000.0f);
    rig.noteOn (45, 1.0f);

    // Play until the output is near a peak, so a cut would be a big step.
    std::vector<float> l (1, 0.0f), r (1, 0.0f);
    auto before = rig.render (4800, 32);
    int extra = 0;
    // Moves on one sample at a time until the last output is large. Note 45 is 110 Hz, about 436
    // samples per cycle, so 4800 samples pass some eleven cycles before the loop gives up and the
    // assertion below fails.
    while (std::abs (rig.voice.lastOutL) < 0.45f && extra < 4800)
    {
        l[0] = r[0] = 0.0f;
        rig.voice.render (l.data(), r.data(), 1, rig.context);
        ++extra;
    }
    const float last = rig.voice.lastOutL;
    ASSERT_GT (std::abs (last), 0.45f);

    // The largest step of the steady note.
    float steadyStep = 0.0f;
    // Starts 50 ms in, past the attack, so that only the steady wave sets the limit.
    for (size_t i = 2400; i + 1 < before.l.size(); ++i)
        steadyStep = std::max (steadyStep, std::abs (before.l[i + 1] - before.l[i]));

    rig.noteOn (81, 1.0f);   // stolen: restarts, not legato
    EXPECT_EQ (rig.voice.declickCount, SynthVoice::declickLength);
    const auto after = rig.render (64, 64);

    // The first new sample has to continue from the old output. Its allowance is one step of the
    // old wave, a 32nd of the last output for the fade, and a margin for the new note.
    EXPECT_LT (std::abs (after.l[0] - last), steadyStep + std::abs (last) / 32.0f + 0.05f);
    // With a last output near 0.46 the limit is about 0.014 + 0.1, while a plain cut would step by
    // 0.46. The 0.1 covers the new note itself: an 880 Hz sine of peak 0.5 moves by up to 0.058
    // per sample.
    for (size_t i = 0; i + 1 < after.l.size(); ++i)
        EXPECT_LT (std::abs (after.l[i + 1] - after.l[i]), std::abs (last) / 32.0f + 0.1f) << i;
    EXPECT_EQ (rig.voice.declickCount, 0);

    // A voice that was idle has nothing to fade.
    VoiceRig fresh;
    fresh.noteOn (60);
    EXPECT_EQ (fresh.voice.declickCount, 0);
    EXPECT_LT (std::abs (fresh.render (1, 1).l[0]), 0.05f);   // starts from gain 0
}

TEST (SynthVoice, LegatoNotesGlideWithoutRestartingAndModelsKeepRinging)
{
    VoiceRig rig;
    rig.params.set ("glide", 100.0f);
    rig.noteOn (60);
    // 200 ms takes envelope 1 out of its attack, so a restart by the legato note would show in the
    // stage checked below.
    rig.render (9600);
    const float levelBefore = rig.voice.env[0].level;

    rig.noteOn (72, 0.5f, true);
    // The legato note sets only the target. The current pitch must still be the old one before
    // anything is rendered, as the glide happens in render.
    EXPECT_EQ (rig.voice.targetPitch, 72.0f);
    EXPECT_EQ (rig.voice.pitch, 60.0f);
    EXPECT_NE (rig.voice.env[0].stage, VoiceEnvelope::attack);
    EXPECT_NEAR (rig.voice.env[0].level, levelBefore, 1e-6f);

    rig.render ((int) (0.1 * fs));   // one time constant
    // glide is the time constant in ms, so after 100 ms e^-1 of the 12 semitones is still missing:
    // 72 - 4.41 = 67.59. The next 0.9 s bring it to ten time constants, where the rest is below
    // 0.001.
    EXPECT_NEAR (rig.voice.pitch, 72.0f - 12.0f * std::exp (-1.0f), 0.2f);
    rig.render ((int) (0.9 * fs));
    EXPECT_NEAR (rig.voice.pitch, 72.0f, 0.01f);

    // Without legato the pitch jumps, even with glide set.
    rig.noteOn (48);
    EXPECT_EQ (rig.voice.pitch, 48.0f);

    // A plucked string keeps the pitch it started with under a legato note.
    VoiceRig pluck;
    pluck.params.set ("engine", 1.0f);
    pluck.noteOn (57);
    pluck.render (480);
    const float freq = pluck.voice.pluck.freq;
    pluck.noteOn (64, 0.8f, true);
    // The voice takes over the new note number, but the string that is already ringing keeps its
    // frequency.
    EXPECT_EQ (pluck.voice.pluck.freq, freq);
    EXPECT_EQ (pluck.voice.note, 64);
}

TEST (SynthVoice, MatrixSourcesAndFilterTracking)
{
    struct Case { int note; int source; float amount; float expected; };
    // expected is the source value times the amount: velocity 0.5 at amount 0.5 gives 0.25, and
    // macro 2 at 0.75 with amount -1 gives -0.75. The keyTrack rows fix note 90 at +1 and note 30
    // at -1.
    const Case cases[] = {
        { 90, ModSource::keyTrack, 1.0f, 1.0f },
        { 30, ModSource::keyTrack, 1.0f, -1.0f },
        { 60, ModSource::velocity, 0.5f, 0.25f },   // velocity 0.5
        { 60, ModSource::macro2, -1.0f, -0.75f },   // macro 2 at 0.75
        { 60, ModSource::off, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        VoiceRig rig;
        rig.context.macro2 = 0.75f;
        rig.setSlot (3, c.source, ModDest::cutoff, c.amount);
        rig.setSlot (7, c.source, ModDest::cutoff, 0.0f);   // exactly 0: adds nothing
        rig.noteOn (c.note, 0.5f);
        rig.render (32);
        EXPECT_FLOAT_EQ (rig.voice.modDest[ModDest::cutoff], c.expected) << c.source;
    }

    // Slots add up; envelope 3 reads its level of the step.
    VoiceRig rig;
    // Two slots of 0.5 from the same source to the same destination must add up to the full level
    // of envelope 3, which is env[2]. If the later slot replaced the earlier one, only half would
    // arrive.
    rig.setSlot (0, ModSource::env3, ModDest::aLevel, 0.5f);
    rig.setSlot (1, ModSource::env3, ModDest::aLevel, 0.5f);
    rig.noteOn (60);
    rig.render (32);
    EXPECT_FLOAT_EQ (rig.voice.modDest[ModDest::aLevel], rig.voice.env[2].level);

    // Key tracking at 100 %: the cutoff doubles every 12 notes above 60.
    for (int note : { 60, 72, 84, 48 })
    {
        VoiceRig k;
        k.params.set ("cutoff", 500.0f);
        k.params.set ("fltKey", 100.0f);
        k.noteOn (note);
        k.render (32);
        // The filter keeps its cutoff as g = tan (pi * fc / fs), and this turns it back into Hz.
        // Note 84 is two octaves above 60 and must give 2000 Hz, note 48 must give 250 Hz.
        const double fc = std::atan (k.voice.filter.g) * fs / voicetest::pi;
        EXPECT_NEAR (fc, 500.0 * std::exp2 ((note - 60) / 12.0), 0.01) << note;
    }
}

TEST (SynthVoice, LaneInstrumentsIgnoreEveryModulationSlot)
{
    auto instrument = std::make_shared<ravik::LaneInstrument>();
    instrument->table = voicetest::makeSawTable (32);
    instrument->cutoff = 3000.0f;
    instrument->res = 40.0f;

    auto renderLane = [&] (bool withSlots)
    {
        VoiceRig rig;
        rig.context.lfo[0] = 1.0f;
        rig.context.macro1 = 1.0f;
        // The twelve slots cover destinations 1 to 12 at full amount, fed in turn by LFO 1 and
        // macro 1. Both sources stand at 1, so a slot that reached the lane voice would shift its
        // destination by the whole amount.
        if (withSlots)
            for (int n = 0; n < 12; ++n)
                rig.setSlot (n, n % 2 == 0 ? ModSource::lfo1 : ModSource::macro1, 1 + n, 1.0f);
        rig.noteOn (60, 0.9f, false, instrument, 2, 7);
        auto out = rig.render (4800);
        for (float d : rig.voice.modDest)
            EXPECT_EQ (d, 0.0f);
        EXPECT_EQ (rig.voice.lane, 2);
        EXPECT_EQ (rig.voice.noteId, 7);
        return out;
    };

    const auto plain = renderLane (false);
    const auto modulated = renderLane (true);
    // Two silent renders would also be equal, so the lane must first be shown to sound.
    EXPECT_GT (voicetest::peakOf (plain.l), 0.01f);
    EXPECT_EQ (plain.l, modulated.l);
    EXPECT_EQ (plain.r, modulated.r);
}

TEST (SynthVoice, LaneInstrumentsBringTheirOwnSoundAndScanTheirTable)
{
    // Two constant frames: the output level shows the scan position.
    auto instrument = std::make_shared<ravik::LaneInstrument>();
    instrument->table = voicetest::makeConstantTable (2, [] (int f, int) { return f == 0 ? 0.0f : 1.0f; });
    // The scan time in seconds for one pass through the table. At 0.25 s the position is 0.5,
    // halfway between the constant frames 0 and 1, and at 0.7 s it rests on the last frame.
    instrument->posScan = 0.5f;
    instrument->env1A = 0.1f;
    // With the fast attack before it, full sustain holds the envelope at 1, so the output level
    // depends on the scan position alone.
    instrument->env1S = 100.0f;
    instrument->fltMode = 0;

    VoiceRig rig;
    rig.params.set ("engine", 1.0f);   // the patch's engine does not apply to a lane
    rig.noteOn (60, 1.0f, false, instrument, 0, 1);
    EXPECT_EQ (rig.voice.kind, SynthVoice::wavetableKind);

    const auto out = rig.render ((int) (0.75 * fs), 32);
    auto levelAt = [&] (double seconds) { return out.l[(size_t) (seconds * fs)]; };
    // Centred, one voice, level 1: half reaches each channel at the last frame; the filter's
    // input saturator bends that constant level to its tanh.
    EXPECT_NEAR (levelAt (0.25), std::tanh (0.5f * 0.5f), 0.002f);
    EXPECT_NEAR (levelAt (0.7), std::tanh (0.5f), 0.002f);

    // A SAMPLE lane without a sample set plays nothing, even with one in the block.
    auto set = std::make_shared<ravik::SampleSet>();
    set->zones.emplace_back();
    set->zones.back().audio.setSize (1, 48000);
    // setSize does not clear the samples by default, so they are zeroed before the single click is
    // written.
    set->zones.back().audio.clear();
    set->zones.back().audio.setSample (0, 100, 1.0f);
    auto sampleLane = std::make_shared<ravik::LaneInstrument>();
    sampleLane->kind = ravik::LaneInstrument::sample;

    VoiceRig s;
    s.context.sampleSet = set;
    s.noteOn (60, 1.0f, false, sampleLane, 0, 1);
    // The block context does hold a set here, so a null zone shows that the lane looked only at
    // its own instrument.
    EXPECT_EQ (s.voice.sampler.zone, nullptr);

    s.params.set ("engine", 3.0f);
    s.noteOn (60);   // a patch note takes the block's set
    EXPECT_NE (s.voice.sampler.zone, nullptr);
}

/** Every voice-side parameter with its range. */
struct Range
{
    const char* id;
    float minimum, maximum;
};

// Drives the extreme settings below. The engine is not listed because that test loops over it. A
// voice parameter missing here stays at its default and is not tested at its limits, so a new one
// needs a row.
const Range voiceRanges[] = {
    { "glide", 0, 500 }, { "macro1", 0, 100 }, { "macro2", 0, 100 },
    { "aOn", 0, 1 }, { "aTable", 0, 5 }, { "aPos", 0, 100 }, { "aWarp", 0, 4 }, { "aWarpAmt", 0, 100 }, { "aOct", -3, 3 },
    { "aSemi", -12, 12 }, { "aFine", -100, 100 }, { "aLevel", 0, 100 }, { "aPan", -100, 100 }, { "aUni", 1, 8 },
    { "aDetune", 0, 100 }, { "aWidth", 0, 100 },
    { "bOn", 0, 1 }, { "bTable", 0, 5 }, { "bPos", 0, 100 }, { "bWarp", 0, 4 }, { "bWarpAmt", 0, 100 }, { "bOct", -3, 3 },
    { "bSemi", -12, 12 }, { "bFine", -100, 100 }, { "bLevel", 0, 100 }, { "bPan", -100, 100 }, { "bUni", 1, 8 },
    { "bDetune", 0, 100 }, { "bWidth", 0, 100 },
    { "subLevel", 0, 100 }, { "subOct", 0, 1 }, { "subShape", 0, 2 }, { "noiseLevel", 0, 100 }, { "noiseColor", -100, 100 },
    { "fltMode", 0, 4 }, { "cutoff", 20, 20000 }, { "res", 0, 100 }, { "fltDrive", 0, 100 }, { "fltEnv", -100, 100 },
    { "fltKey", 0, 100 },
    { "env1A", 0.1f, 5000 }, { "env1D", 1, 8000 }, { "env1S", 0, 100 }, { "env1R", 1, 8000 },
    { "env2A", 0.1f, 5000 }, { "env2D", 1, 8000 }, { "env2S", 0, 100 }, { "env2R", 1, 8000 },
    { "env3A", 0.1f, 5000 }, { "env3D", 1, 8000 }, { "env3S", 0, 100 }, { "env3R", 1, 8000 },
    { "env4A", 0.1f, 5000 }, { "env4D", 1, 8000 }, { "env4S", 0, 100 }, { "env4R", 1, 8000 },
    { "pkPos", 0, 100 }, { "pkHard", 0, 100 }, { "pkDamp", 0, 100 }, { "pkMute", 0, 100 },
    { "hmHard", 0, 100 }, { "hmDetune", 0, 100 }, { "hmInharm", 0, 100 }, { "hmPedal", 0, 1 }, { "hmUna", 0, 1 },
};

TEST (SynthVoice, ExtremeSettingsNeverGiveNonFiniteOrRunawayOutput)
{
    enum Setting { allMinimum, allMaximum, fullResonance, fullFm, everySlotAtFull, everySlotAtMinusFull };

    auto sampleSet = std::make_shared<ravik::SampleSet>();
    sampleSet->zones.emplace_back();
    sampleSet->zones.back().audio.setSize (2, 4800);
    // A full-scale square wave on both channels, 40 samples per cycle, so that the sample engine
    // is driven as hard as the oscillators.
    for (int i = 0; i < 4800; ++i)
        for (int c = 0; c < 2; ++c)
            sampleSet->zones.back().audio.setSample (c, i, (i % 40) < 20 ? 1.0f : -1.0f);
    sampleSet->zones.back().gain = 1.0f;

    const auto saw = voicetest::makeSawTable (512);
    float loudest = 0.0f;

    for (Setting setting : { allMinimum, allMaximum, fullResonance, fullFm, everySlotAtFull, everySlotAtMinusFull })
        for (int kind = 0; kind <= 3; ++kind)
            for (int filterMode : { 0, 1, 2, 3, 4 })
                for (int note : { 0, 127 })
                {
                    VoiceRig rig;
                    rig.context.tableA = saw;
                    rig.context.tableB = saw;
                    rig.context.sampleSet = sampleSet;
                    // Bend and LFOs push the same way as the note: down from note 0 and up from
                    // note 127, which reaches beyond the normal pitch range at both ends.
                    rig.context.pitchBend = note == 0 ? -2.0f : 2.0f;
                    rig.context.macro1 = rig.context.macro2 = rig.context.modWheel = 1.0f;
                    for (float& v : rig.context.lfo)
                        v = note == 0 ? -1.0f : 1.0f;

                    // Each setting except allMinimum starts from the maxima, and the blocks below
                    // then change only what that setting needs.
                    for (const auto& r : voiceRanges)
                        rig.params.set (r.id, setting == allMinimum ? r.minimum : r.maximum);

                    // The maximum attack of 5 s needs about 0.16 * 5 = 0.8 s to reach full level,
                    // longer than the 0.2 s rendered. These four settings use a short one so that
                    // the voice is loud while it is measured.
                    if (setting != allMinimum && setting != allMaximum)
                    {
                        rig.params.set ("env1A", 0.1f);
                        rig.params.set ("env1S", 100.0f);
                    }
                    if (setting == fullResonance)
                    {
                        // A cutoff among the harmonics, where the resonant peak has work to do.
                        rig.params.set ("fltDrive", 0.0f);
                        rig.params.set ("cutoff", 1000.0f);
                        rig.params.set ("fltEnv", 0.0f);
                        rig.params.set ("fltKey", 0.0f);
                    }
                    if (setting == fullFm)
                    {
                        rig.params.set ("aWarp", 4.0f);
                        rig.params.set ("bWarpAmt", 100.0f);
                        rig.params.set ("cutoff", 5000.0f);
                    }
                    // Slot n links source 1 + n to destination 1 + n, so twelve different sources
                    // and twelve destinations are in use at once.
                    if (setting == everySlotAtFull || setting == everySlotAtMinusFull)
                        for (int n = 0; n < 12; ++n)
                            rig.setSlot (n, 1 + n, 1 + n, setting == everySlotAtFull ? 1.0f : -1.0f);

                    // These two come last. The table above has already put fltMode at its minimum
                    // or maximum, and setting it earlier would lose the loop's value.
                    rig.params.set ("engine", (float) kind);
                    rig.params.set ("fltMode", (float) filterMode);

                    rig.noteOn (note, 1.0f);
                    const auto out = rig.render (9600);
                    rig.voice.noteOff (rig.context);
                    const auto tail = rig.render (4800);

                    for (const auto* x : { &out.l, &out.r, &tail.l, &tail.r })
                    {
                        ASSERT_TRUE (voicetest::allFinite (*x)) << "setting " << setting << " kind " << kind << " filter " << filterMode << " note " << note;
                        loudest = std::max (loudest, voicetest::peakOf (*x));
                        EXPECT_LT (voicetest::peakOf (*x), 8.0f) << "setting " << setting << " kind " << kind << " filter " << filterMode << " note " << note;
                    }
                }

    // Silence would pass the finite and peak checks too, so at least one combination has to be
    // clearly audible.
    EXPECT_GT (loudest, 0.5f);
}

TEST (SynthVoice, NoteOnRenderAndNoteOffAllocateNothing)
{
    auto instrument = std::make_shared<ravik::LaneInstrument>();
    instrument->table = VoiceRig::sine();

    for (int kind = 0; kind <= 3; ++kind)
    {
        VoiceRig rig;
        rig.params.set ("engine", (float) kind);
        // Eight unison voices, both oscillators, sub and noise are switched on so that as many
        // parts of the voice as possible run while allocations are counted.
        rig.params.set ("aUni", 8.0f);
        rig.params.set ("bOn", 1.0f);
        rig.params.set ("aWarp", 4.0f);
        rig.params.set ("fltMode", 1.0f);
        rig.params.set ("subLevel", 50.0f);
        rig.params.set ("noiseLevel", 50.0f);
        std::vector<float> l (512, 0.0f), r (512, 0.0f);

        // Created after the rig and the buffers, which do allocate. The voice is called directly
        // from here on, because VoiceRig::render makes new vectors and would be counted.
        qrltest::AllocationCounter counter;
        rig.voice.noteOn (60, 0.8f, rig.context, false, {}, -1, 0);
        rig.voice.render (l.data(), r.data(), 512, rig.context);
        rig.voice.noteOn (64, 0.8f, rig.context, true, {}, -1, 0);
        // Replaces a sounding patch note with a lane note. Passing the shared pointer only raises
        // its reference count, and the test keeps its own copy, so the instrument is not freed
        // here.
        rig.voice.noteOn (67, 0.8f, rig.context, false, instrument, 1, 3);
        rig.voice.render (l.data(), r.data(), 512, rig.context);
        rig.voice.noteOff (rig.context);
        rig.voice.render (l.data(), r.data(), 512, rig.context);
        rig.voice.stop();
        EXPECT_EQ (counter.count(), 0u) << "kind " << kind;
    }
}

TEST (SynthVoice, StopSilencesAtOnce)
{
    VoiceRig rig;
    rig.noteOn (60);
    rig.render (960);
    // Unlike noteOff, stop runs no release: the gate, the gain, the note id and all the envelopes
    // must be reset before anything more is rendered.
    rig.voice.stop();

    EXPECT_FALSE (rig.voice.active);
    EXPECT_FALSE (rig.voice.gate);
    EXPECT_EQ (rig.voice.lastGain, 0.0f);
    EXPECT_EQ (rig.voice.noteId, 0);
    for (const auto& e : rig.voice.env)
        EXPECT_TRUE (e.isIdle() && e.level == 0.0f);

    // Rendering a stopped voice must leave the zeroed buffers as they are.
    const auto out = rig.render (64);
    EXPECT_EQ (voicetest::peakOf (out.l), 0.0f);

    rig.noteOn (60);
    EXPECT_EQ (rig.voice.declickCount, 0);   // nothing left to fade
}

} // namespace
