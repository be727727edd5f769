/*
 * Checks the engine through its rendered samples and its published readings. Many tests build a
 * TestParams, prepare an engine and pass note positions to renderNotes(), which splits them into
 * blocks and returns the sound per channel. Renders can be compared with each other because fresh
 * engines given the same calls repeat their output. The later tests cover the body response: a
 * rebuild is recorded at once but loaded on another thread, so they render in a loop until it is
 * ready.
 */
#include "SynthEngine.h"

#include "EngineTestParams.h"
#include "FactoryWavetables.h"
#include "OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{

using ravik::SynthEngine;
using ravik::SynthVoice;
using enginetest::TestParams;

constexpr double rate = 48000.0;

/** Renders numSamples in blocks of blockSize, with note-ons at the given absolute samples, and
    returns the host channels one after another. */
std::vector<std::vector<float>> renderNotes (SynthEngine& engine, const TestParams& params, int numSamples, int blockSize,
                                             int hostChannels, const std::vector<std::pair<int, int>>& noteOns)
{
    // Engine state carries over between calls, but note positions start again from 0 in each call.
    // The last block is shorter when numSamples is no multiple of blockSize: 1300 in blocks of 512
    // gives 512, 512 and 276.
    std::vector<std::vector<float>> out ((size_t) hostChannels);
    juce::AudioBuffer<float> host (hostChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min (blockSize, numSamples - start);
        host.setSize (hostChannels, n, false, false, true);
        host.clear();
        midi.clear();

        // The window includes start and excludes start + n, so with blocks of 512 a note at 512
        // goes to the second block at offset 0 and is delivered once.
        for (const auto& [at, note] : noteOns)
            if (at >= start && at < start + n)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.9f), at - start);

        engine.render (host, midi, params.block());

        for (int ch = 0; ch < hostChannels; ++ch)
            out[(size_t) ch].insert (out[(size_t) ch].end(), host.getReadPointer (ch), host.getReadPointer (ch) + n);
    }

    return out;
}

/** HAMMER has no random parts and needs no table, so two engines given the same notes agree. */
TestParams hammerPatch()
{
    TestParams p;
    p.set ("engine", SynthVoice::hammerKind);
    p.set ("env1A", 0.1f);
    p.set ("env1S", 100.0f);
    return p;
}

int firstNonZero (const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return static_cast<int> (i);
    return -1;
}

TEST (SynthEngine, TestParameterBlockIsComplete)
{
    TestParams p;
    for (int i = 0; i < ravik::EngineParams::numFields; ++i)
        ASSERT_NO_THROW (p.get (ravik::EngineParams::fieldId (i))) << ravik::EngineParams::fieldId (i);
}

TEST (SynthEngine, EventsInsideABlockLandOnTheirExactSample)
{
    const auto params = hammerPatch();
    int offset = -1;

    // The positions cover both edges of the first block and its inside, and 700 lands at offset
    // 188 of the second. Each gets a fresh engine, so no earlier note is still sounding.
    for (const int at : { 0, 1, 100, 511, 700 })
    {
        SynthEngine engine;
        engine.prepare (rate, 512, 2);
        const auto out = renderNotes (engine, params, 1536, 512, 2, { { at, 60 } });
        const int first = firstNonZero (out[0]);
        ASSERT_GE (first, at);

        // The output path (oversampler, DC blocker) is causal with a fixed delay.
        if (offset < 0)
            offset = first - at;

        EXPECT_EQ (first - at, offset) << "note at " << at;
    }
}

TEST (SynthEngine, OneLongBlockEqualsTheSameAudioInPreparedSizedPieces)
{
    const auto params = hammerPatch();

    SynthEngine whole;
    whole.prepare (rate, 1300, 2);
    const auto one = renderNotes (whole, params, 1300, 1300, 2, { { 40, 55 }, { 700, 67 } });

    SynthEngine pieces;
    pieces.prepare (rate, 512, 2);
    const auto split = renderNotes (pieces, params, 1300, 512, 2, { { 40, 55 }, { 700, 67 } });

    // The same engine handed 1300 samples at once cuts them into 512, 512 and 276 itself.
    SynthEngine oversized;
    oversized.prepare (rate, 512, 2);
    const auto cut = renderNotes (oversized, params, 1300, 1300, 2, { { 40, 55 }, { 700, 67 } });

    // Three silent renders would match trivially, so sound is required first.
    ASSERT_GT (firstNonZero (one[0]), 0);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        for (size_t i = 0; i < 1300; ++i)
        {
            ASSERT_NEAR (split[ch][i], one[ch][i], 1.0e-6f) << "channel " << ch << " sample " << i;
            ASSERT_NEAR (cut[ch][i], one[ch][i], 1.0e-6f) << "channel " << ch << " sample " << i;
        }
    }
}

/** Every random part of the engine at once: five unison voices on both oscillators (start phases),
    noise, an S&H LFO on the cutoff; or the plucked string's noise burst. */
TestParams randomPartsPatch (int engineKind)
{
    TestParams p;
    p.applySolarLead();
    // Must follow applySolarLead(), which writes engine 0.
    p.set ("engine", engineKind);
    p.set ("bOn", 1);
    // Oscillator A keeps the preset's aUni of 5, while B gets 4.
    p.set ("bUni", 4);
    p.set ("noiseLevel", 30);
    p.set ("lfo1Shape", 4);
    p.set ("lfo1Rate", 40);
    p.set ("mod1Src", ravik::ModSource::lfo1);
    p.set ("mod1Dst", ravik::ModDest::cutoff);
    p.set ("mod1Amt", 60);
    return p;
}

std::vector<std::vector<float>> renderChord (SynthEngine& engine, const TestParams& params)
{
    // The last two notes are one sample apart in the same block, at offsets 440 and 441, and the
    // 12000 samples end in a short block of 224.
    return renderNotes (engine, params, 12000, 512, 2, { { 0, 48 }, { 700, 55 }, { 3000, 60 }, { 3001, 64 } });
}

TEST (SynthEngine, TwoFreshEnginesRenderTheSameNotesSampleForSample)
{
    for (const int kind : { (int) SynthVoice::wavetableKind, (int) SynthVoice::pluckKind })
    {
        SCOPED_TRACE (kind == SynthVoice::wavetableKind ? "wavetable" : "pluck");
        const auto params = randomPartsPatch (kind);
        std::vector<std::vector<float>> renders[2];

        SynthEngine first, second;
        for (auto* engine : { &first, &second })
        {
            engine->prepare (rate, 512, 2);
            engine->setOscTables (ravik::makeBasicsTable(), ravik::makePulseTable());
        }

        renders[0] = renderChord (first, params);
        renders[1] = renderChord (second, params);

        // Each note still starts from phases of its own: the four voices drew different ones.
        if (kind == SynthVoice::wavetableKind)
        {
            for (int v = 1; v < 4; ++v)
                EXPECT_NE (first.voice (v).oscA.phases[0].phase, first.voice (0).oscA.phases[0].phase) << "voice " << v;
        }

        ASSERT_GE (firstNonZero (renders[0][0]), 0) << "silent render";
        // Compared with no tolerance, since equal random draws and equal arithmetic give the same
        // floats.
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < renders[0][ch].size(); ++i)
                ASSERT_EQ (renders[1][ch][i], renders[0][ch][i]) << "channel " << ch << " sample " << i;
    }
}

TEST (SynthEngine, OutputFollowsTheHostChannelCount)
{
    auto params = hammerPatch();
    params.set ("widOn", 1.0f); // make left and right differ
    params.set ("widAmt", 100.0f);

    std::vector<std::vector<std::vector<float>>> outs;
    for (const int channels : { 2, 1, 4 })
    {
        SynthEngine engine;
        engine.prepare (rate, 512, channels);
        outs.push_back (renderNotes (engine, params, 2048, 512, channels, { { 10, 60 } }));
    }

    const auto& stereo = outs[0];
    const auto& mono = outs[1];
    const auto& quad = outs[2];
    double difference = 0.0;

    for (size_t i = 0; i < stereo[0].size(); ++i)
    {
        difference += std::abs (stereo[0][i] - stereo[1][i]);
        // Mono is the mean of left and right: 0.4 and 0.2 give 0.3. With four channels, the first
        // carries left and the other three carry right.
        ASSERT_FLOAT_EQ (mono[0][i], (stereo[0][i] + stereo[1][i]) * 0.5f);
        ASSERT_FLOAT_EQ (quad[0][i], stereo[0][i]);
        for (size_t ch = 1; ch < 4; ++ch)
            ASSERT_FLOAT_EQ (quad[ch][i], stereo[1][i]);
    }

    // If left and right were equal, swapped channels or a mono copy of one side would pass the
    // checks above.
    EXPECT_GT (difference, 1.0e-3);
}

TEST (SynthEngine, BypassFadesWithAPerSampleFactorOf0998)
{
    // The ramp alone, on a constant signal.
    juce::AudioBuffer<float> block (2, 600);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (block.getWritePointer (ch), 1.0f, 600);

    const float ramp = ravik::OutputStage::applyBypassRamp (block, 600, 1.0f, 0.0f, 0.5f);
    // The factor steps before the first sample is written, so sample i holds 0.5 * 0.998^(i + 1):
    // 0.499 at sample 0 and about 0.184 at sample 499. The returned ramp, about 0.301 after 600
    // samples, leaves out the 0.5 gain.
    EXPECT_NEAR (block.getSample (0, 0), 0.5f * 0.998f, 1.0e-6f);
    EXPECT_NEAR (block.getSample (1, 499), 0.5f * std::pow (0.998f, 500.0f), 1.0e-5f);
    EXPECT_NEAR (ramp, std::pow (0.998f, 600.0f), 1.0e-5f);

    // The engine: bypassed from the start it stays silent; switched back it fades in.
    auto params = hammerPatch();
    params.set ("bypass", 1.0f);
    SynthEngine engine;
    engine.prepare (rate, 512, 2);
    const auto silent = renderNotes (engine, params, 2048, 512, 2, { { 0, 60 } });
    // Exact silence means the ramp is already 0 at the first sample. A fade from 1 would still
    // stand at about 0.017 after 2048 samples.
    EXPECT_EQ (firstNonZero (silent[0]), -1);
    EXPECT_EQ (engine.bypassLevel(), 0.0f);

    params.set ("bypass", 0.0f);
    // The note from the bypassed render was never released and has full sustain, so there is sound
    // to fade in. After these 512 samples the ramp has reached about 0.641.
    renderNotes (engine, params, 512, 512, 2, {});
    EXPECT_NEAR (engine.bypassLevel(), 1.0f - std::pow (0.998f, 512.0f), 1.0e-4f);
    EXPECT_GT (engine.outputPeakLevel(), 0.0f);
}

TEST (SynthEngine, LoudnessMatchMovesFivePercentPerBlockWithinTwelveDecibels)
{
    using ravik::OutputStage::nextMatchGain;

    struct Case { float lufs; float limitDb; };
    // The expected gains are the distance to -16, limited to 12 dB either way: -22 needs +6 dB, -2
    // would need -14 dB and stops at -12, and -40 would need +24 dB and stops at +12.
    for (const Case c : { Case { -22.0f, 6.0f }, Case { -2.0f, -12.0f }, Case { -40.0f, 12.0f } })
    {
        const float target = juce::Decibels::decibelsToGain (c.limitDb);
        const float first = nextMatchGain (1.0f, c.lufs, true);
        // One step covers 5 percent of the gap in linear gain, not in decibels. For +6 dB the
        // target is about 1.995, so the first step reaches about 1.050.
        EXPECT_NEAR (first, 1.0f + (target - 1.0f) * 0.05f, 1.0e-5f) << c.lufs;

        float gain = 1.0f;
        // Each step leaves 95 percent of the gap, so after 400 steps about a billionth of it
        // remains.
        for (int block = 0; block < 400; ++block)
            gain = nextMatchGain (gain, c.lufs, true);
        EXPECT_NEAR (gain, target, 1.0e-4f) << c.lufs;
    }

    EXPECT_EQ (nextMatchGain (1.7f, -60.0f, true), 1.7f) << "silence holds the gain";
    EXPECT_EQ (nextMatchGain (1.7f, -100.0f, true), 1.7f);
    EXPECT_NEAR (nextMatchGain (2.0f, -20.0f, false), 1.95f, 1.0e-6f) << "match off glides back to 1";

    EXPECT_EQ (ravik::OutputStage::outputGain (-100.0f), 0.0f);
    EXPECT_NEAR (ravik::OutputStage::outputGain (6.0f), 1.99526f, 1.0e-5f);
}

TEST (SynthEngine, MatchGainIsSteppedOncePerBlockFromTheMeasuredLoudness)
{
    auto params = hammerPatch();
    params.set ("match", 1.0f);
    SynthEngine engine;
    engine.prepare (rate, 512, 2);

    // 40 blocks are 20480 samples, about 427 ms, which is longer than the 400 ms window usual for
    // momentary loudness.
    renderNotes (engine, params, 512 * 40, 512, 2, { { 0, 48 }, { 0, 60 }, { 0, 64 } });
    const float lufs = engine.momentaryLoudness();
    ASSERT_GT (lufs, -60.0f);
    EXPECT_NE (engine.loudnessMatchGain(), 1.0f);

    // The loudness is read after the extra block, so the expected step uses the reading that
    // already includes that block.
    const float before = engine.loudnessMatchGain();
    renderNotes (engine, params, 512, 512, 2, {});
    EXPECT_NEAR (engine.loudnessMatchGain(), ravik::OutputStage::nextMatchGain (before, engine.momentaryLoudness(), true), 1.0e-6f);
}

TEST (SynthEngine, LfosAdvanceOncePerBlockAndPublishTheirValues)
{
    TestParams params;
    params.set ("lfo1Sync", 1.0f);     // "1/4"
    params.set ("lfo2Shape", 2.0f);    // SAW, free at 1 Hz
    SynthEngine engine;
    engine.prepare (rate, 512, 2);
    engine.setHostTempo (120.0);

    renderNotes (engine, params, 512, 512, 2, {});
    // At 120 beats per minute a quarter note lasts 24000 samples, so one block moves the phase to
    // about 0.0213. The published value belongs to the phase after the advance: the saw, at phase
    // 512 / 48000, reads about -0.979 instead of its starting value of -1.
    EXPECT_NEAR (engine.lfoPhase (0), 512.0 / 24000.0, 1.0e-6);
    EXPECT_NEAR (engine.lfoValue (0), std::sin (juce::MathConstants<double>::twoPi * 512.0 / 24000.0), 1.0e-5);
    EXPECT_NEAR (engine.lfoValue (1), 2.0 * 512.0 / rate - 1.0, 1.0e-5);
}

TEST (SynthEngine, ZeroSampleBlockOnlyBumpsTheEpochTwice)
{
    TestParams params;
    SynthEngine engine;
    engine.prepare (rate, 512, 2);

    const auto before = engine.publisherEpoch();
    juce::AudioBuffer<float> empty (2, 0);
    engine.render (empty, {}, params.block());
    EXPECT_EQ (engine.publisherEpoch(), before + 2);
}

TEST (SynthEngine, RenderBeforePrepareIsSilentAndSafe)
{
    TestParams params;
    SynthEngine engine;
    juce::AudioBuffer<float> host (2, 256);
    // Channel 0 starts at 1 and channel 1 is left uninitialised, so a zero magnitude over both has
    // to come from render() writing silence.
    juce::FloatVectorOperations::fill (host.getWritePointer (0), 1.0f, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 3);

    engine.render (host, midi, params.block());
    EXPECT_EQ (host.getMagnitude (0, 256), 0.0f);
}

TEST (SynthEngine, AuditionPlaysThePublishedBufferOnceAtItsRate)
{
    TestParams params;
    params.set ("bypass", 0.0f);
    SynthEngine engine;
    engine.prepare (rate, 512, 2);
    // Puts the ramp in its end state first, so that no bypass fade alters the levels measured
    // below.
    engine.settleBypassRamp (false);

    // A one-channel clip of a 1 kHz tone at 24 kHz, played at half speed.
    auto clip = std::make_shared<juce::AudioBuffer<float>> (1, 300);
    for (int i = 0; i < 300; ++i)
        clip->setSample (0, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 1000.0f * static_cast<float> (i) / 24000.0f));

    engine.setAuditionClip (clip);
    // A 24 kHz clip in a 48 kHz engine moves half a clip sample per output sample, so a cycle of
    // 24 clip samples takes 48 outputs and the tone stays at 1 kHz.
    engine.startAudition (rate / 2.0);

    const auto out = renderNotes (engine, params, 1024, 512, 2, {});
    EXPECT_FALSE (engine.isAuditioning());
    EXPECT_FALSE (engine.isAuditionStartPending());

    const auto rms = [] (const std::vector<float>& x, size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += x[i] * x[i];
        return std::sqrt (sum / static_cast<double> (to - from));
    };

    // 299 steps of half a sample: heard for 598 samples, on both channels, then gone.
    EXPECT_NEAR (rms (out[0], 50, 550), 0.5 / std::sqrt (2.0), 0.03);
    EXPECT_NEAR (rms (out[1], 50, 550), 0.5 / std::sqrt (2.0), 0.03);
    EXPECT_LT (rms (out[0], 700, 1024), 0.01);
}

// Body responses -----------------------------------------------------------------------------

TEST (SynthEngine, BodyRebuildIsDueOnKindChangesAndMovesOverHalfAUnit)
{
    TestParams params;
    SynthEngine engine;
    engine.prepare (rate, 512, 2);

    EXPECT_FALSE (engine.isBodyRebuildDue (params.block())) << "WAVETABLE has no body";
    params.set ("engine", SynthVoice::sampleKind);
    EXPECT_FALSE (engine.isBodyRebuildDue (params.block()));

    params.set ("engine", SynthVoice::pluckKind);
    EXPECT_TRUE (engine.isBodyRebuildDue (params.block())) << "nothing built since prepare";
    engine.rebuildBodyImpulse (params.block());
    EXPECT_FALSE (engine.isBodyRebuildDue (params.block()));
    EXPECT_EQ (engine.lastBodyBuild().kind, SynthVoice::pluckKind);

    struct Case { const char* id; float value; bool due; };
    // The recorded build has pkBody at 50 and hmBoard at 60. A move of exactly 0.5 is not due and
    // one of 0.6 is, and pkBody shows this in both directions. hmBoard counts even though the kind
    // in use here is pluck.
    const Case cases[] = {
        { "pkBody", 50.4f, false }, { "pkBody", 50.6f, true }, { "pkBody", 49.4f, true },
        { "pkWood", 1.0f, true }, { "hmBoard", 60.5f, false }, { "hmBoard", 60.6f, true },
    };

    for (const auto& c : cases)
    {
        const float saved = params.get (c.id);
        params.set (c.id, c.value);
        EXPECT_EQ (engine.isBodyRebuildDue (params.block()), c.due) << c.id << " " << c.value;
        params.set (c.id, saved);
    }

    params.set ("engine", SynthVoice::hammerKind);
    EXPECT_TRUE (engine.isBodyRebuildDue (params.block()));
    engine.rebuildBodyImpulse (params.block());
    EXPECT_EQ (engine.lastBodyBuild().kind, SynthVoice::hammerKind);

    // A new preparation forces the next build.
    engine.prepare (rate, 512, 2);
    // The recorded kind goes back to -1, so a rebuild is due even with unchanged settings.
    EXPECT_EQ (engine.lastBodyBuild().kind, -1);
    EXPECT_TRUE (engine.isBodyRebuildDue (params.block()));
}

TEST (SynthEngine, UnpreparedEngineRecordsTheBuildWithoutLoadingIt)
{
    TestParams params;
    params.set ("engine", SynthVoice::pluckKind);
    SynthEngine engine;
    engine.rebuildBodyImpulse (params.block());
    EXPECT_EQ (engine.lastBodyBuild().kind, SynthVoice::pluckKind);
    EXPECT_FALSE (engine.isBodyReady());
}

/** Renders until the body response has been loaded and heard: the framework builds it on its
    own loader thread, so this waits for that thread with a generous bound. */
bool renderUntilBodyHeard (SynthEngine& engine, const TestParams& params)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    juce::AudioBuffer<float> host (2, 512);

    while (std::chrono::steady_clock::now() < deadline)
    {
        host.clear();
        // Blocks must keep running during the wait, because a response is collected while
        // rendering. The short sleep leaves the loader thread time to work.
        engine.render (host, {}, params.block());
        if (engine.isBodyReady())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return false;
}

TEST (SynthEngine, BodyResponseAppliesOutsideSongPlaybackOnly)
{
    const auto params = hammerPatch();

    SynthEngine bare;   // never given a response
    bare.prepare (rate, 512, 2);
    bare.settleBypassRamp (false);
    const auto withoutBody = renderNotes (bare, params, 512 * 6, 512, 2, { { 0, 45 } });

    SynthEngine engine;
    engine.prepare (rate, 512, 2);
    engine.rebuildBodyImpulse (params.block());
    ASSERT_TRUE (renderUntilBodyHeard (engine, params));

    auto song = std::make_shared<ravik::Song>();
    // A lane without notes gives a running song that adds no sound of its own, so a difference
    // between the renders comes from the body response.
    song->lanes.resize (1);
    engine.publishSong (song);

    const auto playNote = [&] (bool songRunning)
    {
        // Both renders must start like the fresh engine above, with no earlier note sounding and
        // no bypass fade running.
        engine.reset();
        engine.settleBypassRamp (false);
        engine.setPlaying (songRunning);   // the sequencer keeps a song running only while it plays
        return renderNotes (engine, params, 512 * 6, 512, 2, { { 0, 45 } });
    };

    const auto underSong = playNote (true);
    const auto withBody = playNote (false);

    double bodyDifference = 0.0;
    for (size_t i = 0; i < withoutBody[0].size(); ++i)
    {
        ASSERT_FLOAT_EQ (underSong[0][i], withoutBody[0][i]) << "a running song skips the body";
        bodyDifference += std::abs (withBody[0][i] - withoutBody[0][i]);
    }

    EXPECT_GT (bodyDifference, 1.0);
}

TEST (SynthEngine, RebuildsRacingWithPreparesLeaveAConsistentRecord)
{
    TestParams params;
    params.set ("engine", SynthVoice::hammerKind);
    SynthEngine engine;
    engine.prepare (rate, 512, 2);

    std::atomic<bool> stop { false };
    std::thread pool ([&]
    {
        int round = 0;
        while (! stop.load())
        {
            params.set ("hmBoard", static_cast<float> (20 + (round++ % 60)));
            engine.rebuildBodyImpulse (params.block());
        }
    });

    juce::AudioBuffer<float> host (2, 512);
    for (int round = 0; round < 30; ++round)
    {
        // Preparing and rendering share this thread and so never overlap, while the builder can
        // overlap with both. Switching the rate makes a response built for the previous
        // preparation unusable.
        engine.prepare (round % 2 == 0 ? 44100.0 : rate, 512, 2);
        for (int b = 0; b < 3; ++b)
        {
            host.clear();
            engine.render (host, {}, params.block());
        }
    }

    stop.store (true);
    pool.join();

    // Whatever the interleaving: a build recorded as done has its response on the way to the
    // convolver of the current preparation; otherwise a rebuild is due.
    if (engine.isBodyRebuildDue (params.block()))
        engine.rebuildBodyImpulse (params.block());

    EXPECT_FALSE (engine.isBodyRebuildDue (params.block()));
    EXPECT_TRUE (renderUntilBodyHeard (engine, params));
}

} // namespace
