/*
 * Takes a rendered song through the capture chain: split into register stems, clipped for
 * audition, given simple sampled instruments, and built into a song again. The known notes stand
 * in for transcription and one-second zones for fitting, so the splitting, scoring, song building
 * and playback are tested without those steps. The order matters: the split needs the mix in stem
 * 0, and the score and the new song need the instruments in place.
 */
#include "CaptureEngine.h"
#include "CaptureTestMaterial.h"
#include "ModelManager.h"
#include "SynthEngine.h"

#include "../RavikTestHome.h"
#include "../engine/EngineTestParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{

using ravik::capture::CaptureEngine;
using ravik::capture::CaptureInstrument;
using ravik::capture::CaptureStem;
using ravik::capture::ModelManager;
namespace rc = ravik::capture;

// The material, the stems and the synthesiser share this rate.
constexpr double rate = capturetest::materialRate;

/** Plays the buffer once through a synthesiser's audition player and returns what came out. */
juce::AudioBuffer<float> audition (const juce::AudioBuffer<float>& clip, double clipRate)
{
    enginetest::TestParams params;
    ravik::SynthEngine engine;
    engine.prepare (rate, 512, 2);
    // The player gets a shared copy of the clip, set before playback is started.
    engine.setAuditionClip (std::make_shared<juce::AudioBuffer<float>> (clip));
    engine.startAudition (clipRate);

    juce::AudioBuffer<float> out (2, clip.getNumSamples());
    juce::AudioBuffer<float> block (2, 512);
    for (int done = 0; done < out.getNumSamples(); done += 512)
    {
        // The last block is cut to what remains: 1200 samples are rendered as 512, 512 and 176.
        const int n = std::min (512, out.getNumSamples() - done);
        block.setSize (2, n, false, false, true);
        block.clear();
        // The empty event list means no notes are played, so what is heard comes from the audition
        // player.
        engine.render (block, {}, params.block());
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, done, block, c, 0, n);
    }
    return out;
}

/** A zone of one second of the stem from the note's start: the crudest fit there is. */
ravik::SampleZone zoneFrom (const CaptureStem& stem, const ravik::SongNote& note)
{
    // The note must start inside the stem and the stem must have two channels. Near the end the
    // zone gets shorter: a note at 5.5 s in a 6 s stem leaves half a second.
    ravik::SampleZone zone;
    const int start = (int) (note.start * stem.sampleRate);
    const int n = std::min ((int) stem.sampleRate, stem.audio.getNumSamples() - start);
    zone.audio.setSize (2, n);
    for (int c = 0; c < 2; ++c)
        zone.audio.copyFrom (c, 0, stem.audio, c, start, n);
    zone.sampleRate = stem.sampleRate;
    zone.rootNote = note.note;
    return zone;
}

// From a rendered song to its register stems, heard through the audition player, and to a song
// of lanes built on them, played by the synthesiser.
TEST (RavikCaptureEndToEnd, RegisterStemsAndTheirSongSoundThroughTheSynthesiser)
{
    const auto known = capturetest::makeKnownSong (6.0);
    const auto rendered = capturetest::renderLanes (*known, 6.0, capturetest::knownLaneGains());

    ModelManager manager;
    CaptureEngine engine (manager);
    {
        // The mix is put in both as the song and as stem 0, in place of loading a file.
        const juce::ScopedLock sl (engine.lock);
        engine.song.makeCopyOf (rendered.mix);
        engine.songRate = rate;
        engine.stems.push_back ({ "FULL MIX", rendered.mix, rate, false });
    }
    engine.splitRegisters();
    // The full mix stays at index 0 and the four registers follow it.
    ASSERT_EQ (engine.stemNames().size(), 5u);

    // Stem 1 + k holds lane k's register: bass, mid (keys), high (lead), drums.
    const int laneOfStem[] = { capturetest::bassLane, capturetest::keysLane, capturetest::leadLane, capturetest::drumsLane };
    std::vector<CaptureInstrument> found;

    for (int k = 0; k < 4; ++k)
    {
        const int stemIndex = 1 + k;
        const auto& lane = known->lanes[(size_t) laneOfStem[k]];
        CaptureStem stem;
        {
            // The stem is copied while the lock is held, so the rest of the loop can read it
            // without the lock.
            const juce::ScopedLock sl (engine.lock);
            engine.selectedStem = stemIndex;
            engine.notes = lane.notes;
            stem = engine.stems[(size_t) stemIndex];
        }
        SCOPED_TRACE (stem.name);

        juce::AudioBuffer<float> clip;
        double clipRate = 0.0, seconds = 0.0;
        int note = 0;
        ASSERT_TRUE (engine.makeAuditionSnippet (clip, clipRate, note, seconds));
        // The clip travels through the synthesiser and must come out nearly identical in shape.
        const auto heard = audition (clip, clipRate);
        EXPECT_GT (capturetest::correlation (heard, clip, 2048), 0.99);

        CaptureInstrument instrument;
        instrument.name = stem.name;
        instrument.stemIndex = stemIndex;
        instrument.isDrum = stem.name == "Drums";
        instrument.notes = lane.notes;
        instrument.result.ok = true;
        instrument.result.engine = 3;
        auto zones = std::make_shared<ravik::SampleSet>();
        zones->name = stem.name;
        // Each pitch gets one zone, taken from its first note: the notes 40, 43, 40 give two
        // zones. A linear search is enough for so few.
        for (const auto& n : lane.notes)
            if (std::none_of (zones->zones.begin(), zones->zones.end(), [&] (auto& z) { return z.rootNote == n.note; }))
                zones->zones.push_back (zoneFrom (stem, n));
        instrument.result.sampleSet = zones;
        found.push_back (instrument);
    }

    {
        const juce::ScopedLock sl (engine.lock);
        engine.instruments = found;
    }
    // The score is computed from the instruments just stored, so it has to be updated after them
    // and before it is read.
    engine.updateFitScore();
    EXPECT_EQ (engine.fitScore.load(), 100);

    const auto song = engine.buildSong();
    ASSERT_NE (song, nullptr);
    ASSERT_EQ (song->lanes.size(), 4u);
    EXPECT_EQ (song->tempo, 120.0);

    // The four stems together give the song back: away from the ends, nothing is left over.
    const int from = 8192, to = rendered.mix.getNumSamples() - 8192;
    // Compares energies: what is left of the mix once the stems are taken away, against the mix
    // itself. The limit of 1e-3 is relative, so it does not depend on how loud the song is; it
    // corresponds to a remainder about 30 dB down.
    double rest = 0.0, whole = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = from; i < to; ++i)
        {
            rest += std::pow (song->mixMinus.getSample (c, i), 2.0f);
            whole += std::pow (rendered.mix.getSample (c, i), 2.0f);
        }
    EXPECT_LT (rest, 1e-3 * whole);

    // The rebuilt song is played for the same 6 s, to show that its lanes produce sound.
    const auto played = capturetest::renderSong (*song, 6.0);
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < played.getNumSamples(); ++i)
        {
            // Checked before the peak is updated, because std::max would keep the old peak when
            // given a NaN and hide it.
            ASSERT_TRUE (std::isfinite (played.getSample (c, i)));
            peak = std::max (peak, std::abs (played.getSample (c, i)));
        }
    EXPECT_GT (peak, 0.05f);
}

} // namespace
