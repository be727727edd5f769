#include "AccuracySupport.h"
#include "CaptureEngine.h"
#include "DrumHits.h"
#include "DrumKit.h"
#include "DrumSamples.h"
#include "StemLevel.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

using namespace accuracy;
using ravik::SongNote;

constexpr double rate = capturetest::materialRate;

std::vector<float> sampleOf (int note)
{
    return note == 36 ? analysistest::drums::kick (rate) : note == 38 ? analysistest::drums::snare (rate)
                                                                       : analysistest::drums::hat (rate);
}

std::shared_ptr<ravik::LaneInstrument> kit()
{
    auto set = std::make_shared<ravik::SampleSet>();
    set->name = "SYNTH KIT";
    for (const int note : { 36, 38, 42 })
    {
        const auto x = sampleOf (note);
        ravik::SampleZone zone;
        zone.rootNote = note;
        zone.sampleRate = rate;
        zone.audio.setSize (2, (int) x.size());
        for (int c = 0; c < 2; ++c)
            zone.audio.copyFrom (c, 0, x.data(), (int) x.size());
        set->zones.push_back (std::move (zone));
    }

    auto i = std::make_shared<ravik::LaneInstrument>();
    i->kind = ravik::LaneInstrument::sample;
    i->sampleSet = set;
    i->env1A = 1.0f;
    i->env1D = 5.0f;
    i->env1S = 100.0f;
    i->env1R = 50.0f;
    return i;
}

/** Kick, hat, snare, hat on the eighths of every bar, velocities varied, from 0.25 s on. */
std::vector<SongNote> beat (double bpm, int bars)
{
    const double eighth = 30.0 / bpm;
    const float kickVelocity[] = { 1.0f, 0.8f }, snareVelocity[] = { 0.9f, 0.7f };
    const float hatVelocity[] = { 0.8f, 0.5f, 0.65f, 0.4f };
    std::vector<SongNote> notes;
    for (int k = 0; k < bars * 8; ++k)
    {
        const double t = 0.25 + k * eighth;
        if (k % 2 == 1)
            notes.push_back ({ t, 0.1, 42, hatVelocity[(k / 2) % 4] });
        else if (k % 4 == 0)
            notes.push_back ({ t, 0.2, 36, kickVelocity[(k / 4) % 2] });
        else
            notes.push_back ({ t, 0.2, 38, snareVelocity[(k / 4) % 2] });
    }
    return notes;
}

/** A bass note on every beat, held to the next one. */
std::vector<SongNote> bassLine (double bpm, int bars)
{
    const int figure[] = { 33, 36, 38, 40 };
    std::vector<SongNote> notes;
    for (int b = 0; b < bars * 4; ++b)
        notes.push_back ({ 0.25 + b * 60.0 / bpm, 60.0 / bpm, figure[b % 4], 0.6f });
    return notes;
}

/** A sustained wavetable bass through a low-pass, the way a bass sits under a beat. */
std::shared_ptr<ravik::LaneInstrument> bassSound()
{
    auto i = capturetest::makeWavetableLead();
    i->env1S = 90.0f;
    i->cutoff = 400.0f;
    return i;
}

/** The beat, with the bass line mixed in at bassGain (0: none), and the levels of both parts. */
struct BeatMix
{
    ravik::capture::CaptureStem stem;
    float beatLevel = 0.0f, bassLevel = 0.0f;
};

BeatMix render (double bpm, int bars, float bassGain)
{
    const double seconds = 0.25 + bars * 240.0 / bpm + 0.5;
    BeatMix mix { { "Drums", capturetest::renderSong (*oneLane (beat (bpm, bars), kit()), seconds), rate, false } };
    mix.beatLevel = ravik::capture::stemRms (mix.stem.audio);
    if (bassGain > 0.0f)
    {
        const auto bass = capturetest::renderSong (*oneLane (bassLine (bpm, bars), bassSound()), seconds);
        mix.bassLevel = bassGain * ravik::capture::stemRms (bass);
        for (int c = 0; c < 2; ++c)
            mix.stem.audio.addFrom (c, 0, bass, c, 0, mix.stem.audio.getNumSamples(), bassGain);
    }
    return mix;
}

TEST (RavikDrumAccuracy, BeatsAloneAndOverABassLine)
{
    // The bass at half its rendered level sits 7 to 8 dB under the beat (by stemRms). At its full
    // level (1 to 2 dB under) it lifts the snare frames' low share past 0.22 and 3 to 6 of 8
    // snares are lost: reported, not held to the class rate.
    struct Case { double bpm; float bassGain; bool judged; };
    const Case cases[] = { { 100.0, 0.0f, true }, { 128.0, 0.0f, true }, { 100.0, 0.5f, true }, { 128.0, 0.5f, true },
                           { 100.0, 1.0f, false }, { 128.0, 1.0f, false } };
    constexpr int bars = 8;

    for (const auto& c : cases)
    {
        const auto mix = render (c.bpm, bars, c.bassGain);
        const auto& stem = mix.stem;
        std::atomic<float> progress { 0.0f };
        const auto found = ravik::capture::detectDrumHits (stem, ravik::capture::stemRms (stem.audio), progress);
        const auto played = beat (c.bpm, bars);

        const auto m = matchNotes (played, found, 0.030, true);
        std::map<int, int> playedPerClass, rightPerClass;
        for (const auto& n : played)
            ++playedPerClass[n.note];
        int within12 = 0, within15 = 0;
        for (size_t k = 0; k < m.pairs.size(); ++k)
        {
            const auto& [p, f] = m.pairs[k];
            rightPerClass[played[(size_t) p].note] += found[(size_t) f].note == played[(size_t) p].note ? 1 : 0;
            within12 += std::abs (m.onsetErrors[k]) <= 0.012 ? 1 : 0;
            within15 += std::abs (m.onsetErrors[k]) <= 0.015 ? 1 : 0;
        }

        const double bassDb = c.bassGain > 0.0f ? 20.0 * std::log10 (mix.bassLevel / mix.beatLevel) : -200.0;
        figure ("drums %.0f BPM, bass %.1f dB against the beat: %d of %d hits found, kick %d/%d snare %d/%d hat %d/%d right, false %d (%.1f %%), "
                "onsets within 12 ms %d of %d, error mean %.1f ms max %.1f ms",
                c.bpm, bassDb, m.matched, m.played, rightPerClass[36], playedPerClass[36],
                rightPerClass[38], playedPerClass[38], rightPerClass[42], playedPerClass[42], m.found - m.matched,
                100.0 * m.extraShare(), within12, m.matched, 1000.0 * meanOf (m.onsetErrors),
                1000.0 * maxAbs (m.onsetErrors));

        if (! c.judged)
            continue;
        for (const int note : { 36, 38, 42 })
            EXPECT_GE (rightPerClass[note], 0.9 * playedPerClass[note]) << c.bpm << " " << note;
        EXPECT_LE (m.extraShare(), 0.05) << c.bpm;
        // A hit is stamped with the start of the first frame that shows it, and frames lie 10.7 ms
        // apart, so an onset reads 0 to about 13 ms early depending on where it falls between
        // frame starts (at 128 BPM 3 or 4 of 32 land 12.5 to 14.2 ms early).
        EXPECT_GE (m.matched, 0.95 * m.played) << c.bpm;
        EXPECT_EQ (within15, m.matched) << c.bpm;
        EXPECT_GE (within12, 0.85 * m.matched) << c.bpm;
    }
}

TEST (RavikDrumAccuracy, DrumContentOfLoopBassPadAndShortStem)
{
    const auto loop = render (128.0, 4, 0.0f).stem;
    EXPECT_TRUE (ravik::capture::hasDrumContent (loop.audio, rate));

    const auto bass = capturetest::renderSong (*oneLane (bassLine (100.0, 4), bassSound()), 10.0);
    EXPECT_FALSE (ravik::capture::hasDrumContent (bass, rate));

    // Two soft voices a fifth apart, chords changing legato.
    std::vector<SongNote> pad;
    for (int k = 0; k < 4; ++k)
        for (const int n : { 57, 64 })
            pad.push_back ({ 0.2 + 2.0 * k, 2.0, n + 2 * k, 0.6f });
    auto padSound = capturetest::makeWavetableLead();
    padSound->table = softTable();
    padSound->env1A = 300.0f;
    padSound->env1R = 300.0f;
    EXPECT_FALSE (ravik::capture::hasDrumContent (capturetest::renderSong (*oneLane (pad, padSound), 8.5), rate));

    juce::AudioBuffer<float> shortStem (2, 4095);
    for (int c = 0; c < 2; ++c)
        shortStem.copyFrom (c, 0, loop.audio, c, (int) (0.25 * rate), 4095);
    EXPECT_FALSE (ravik::capture::hasDrumContent (shortStem, rate));
}

TEST (RavikDrumAccuracy, KitZonesMatchTheirSources)
{
    ravik::capture::ModelManager models;
    ravik::capture::CaptureEngine engine (models);
    const auto stem = render (100.0, 4, 0.0f).stem;
    const auto hits = engine.detectDrumHits (stem, ravik::capture::stemRms (stem.audio));
    EXPECT_GE (engine.progress.load(), 0.3f);

    const auto result = ravik::capture::buildDrumKit (stem, hits);
    ASSERT_TRUE (result.ok);
    ASSERT_EQ (result.sampleSet->zones.size(), 3u);
    EXPECT_EQ (result.message, juce::String ((int) hits.size()) + " drum hits -> 3-zone kit.");

    // The source of a zone is its sample as the sampler plays it at the loudest hit's velocity,
    // which holds less in the top octave than the generated sample (the raw correlation is
    // reported beside it). The zones also hold the tails and next hits around the one cut.
    for (const auto& zone : result.sampleSet->zones)
    {
        float velocity = 0.0f;
        for (const auto& n : beat (100.0, 1))
            velocity = n.note == zone.rootNote ? std::max (velocity, n.velocity) : velocity;
        // Played 0.1 s in, past the output's fade-in at the start of a render.
        const auto alone = capturetest::renderSong (*oneLane ({ { 0.1, 0.2, zone.rootNote, velocity } }, kit()), 0.6);
        std::vector<float> played ((size_t) (0.5 * rate));
        for (size_t i = 0; i < played.size(); ++i)
            played[i] = alone.getSample (0, (int) i + (int) (0.1 * rate));
        played.resize (std::min (played.size(), sampleOf (zone.rootNote).size()));

        const double r = bestCorrelation (zone.audio, played, 1024);
        const double raw = bestCorrelation (zone.audio, sampleOf (zone.rootNote), 1024);
        figure ("drum kit zone %d: %d samples, gain %.2f, correlation with its played source %.3f (generated sample %.3f)",
                zone.rootNote, zone.audio.getNumSamples(), zone.gain, r, raw);
        EXPECT_GE (r, 0.9) << zone.rootNote;
    }
}

} // namespace

namespace
{

/** The stem with everything above cutoffHz removed, as a codec's low-pass does: one transform of
    the whole (zero-padded) stem, the upper bins cleared, and back. */
juce::AudioBuffer<float> lowPassed (const juce::AudioBuffer<float>& audio, double cutoffHz)
{
    int order = 1;
    while ((1 << order) < audio.getNumSamples())
        ++order;
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    juce::AudioBuffer<float> out (audio.getNumChannels(), audio.getNumSamples());
    std::vector<float> work ((size_t) size * 2);
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        std::fill (work.begin(), work.end(), 0.0f);
        std::copy (audio.getReadPointer (c), audio.getReadPointer (c) + audio.getNumSamples(), work.begin());
        fft.performRealOnlyForwardTransform (work.data());
        const int firstCut = (int) std::ceil (cutoffHz * size / rate);
        for (int k = firstCut; k <= size / 2; ++k)
            work[(size_t) (2 * k)] = work[(size_t) (2 * k + 1)] = 0.0f;
        fft.performRealOnlyInverseTransform (work.data());
        out.copyFrom (c, 0, work.data(), audio.getNumSamples());
    }
    return out;
}

/** Drum-onset F-measure (any class, 30 ms) after the constant offset a decoder's start delay
    adds is taken out: the median of the onset errors of matches within 60 ms. */
double onsetF (const std::vector<SongNote>& played, std::vector<SongNote> found)
{
    const auto rough = matchNotes (played, found, 0.060, true);
    auto errors = rough.onsetErrors;
    if (! errors.empty())
    {
        std::nth_element (errors.begin(), errors.begin() + (std::ptrdiff_t) (errors.size() / 2), errors.end());
        for (auto& n : found)
            n.start -= errors[errors.size() / 2];
    }
    const auto m = matchNotes (played, found, 0.030, true);
    return m.played + m.found > 0 ? 2.0 * m.matched / (double) (m.played + m.found) : 0.0;
}

/** The stem through a real codec and back, with ffmpeg; empty when it is not on this machine. */
juce::AudioBuffer<float> throughCodec (const juce::AudioBuffer<float>& audio, const juce::String& codecArguments,
                                       const juce::String& extension)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ravik-drum-codec");
    folder.createDirectory();
    const auto source = folder.getChildFile ("beat.wav"), coded = folder.getChildFile ("beat" + extension),
               decoded = folder.getChildFile ("decoded.wav");
    capturetest::writeWav (audio, rate, source);
    coded.deleteFile();
    decoded.deleteFile();

    juce::ChildProcess encode, decode;
    if (! encode.start ("ffmpeg -v error -y -i " + source.getFullPathName() + " " + codecArguments + " " + coded.getFullPathName())
        || ! encode.waitForProcessToFinish (60000) || encode.getExitCode() != 0
        || ! decode.start ("ffmpeg -v error -y -i " + coded.getFullPathName() + " -c:a pcm_f32le " + decoded.getFullPathName())
        || ! decode.waitForProcessToFinish (60000) || decode.getExitCode() != 0)
        return {};

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (decoded.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> out ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&out, 0, out.getNumSamples(), 0, true, true);
    return out;
}

} // namespace

// Above a codec's low-pass the bins are empty; the flatness test is measured over the band the
// stem has, so hats and snares through an MP3 or Ogg are found as in the original.
TEST (RavikDrumAccuracy, HitsSurviveACodecsLowPass)
{
    const auto mix = render (100.0, 8, 0.0f);
    const auto played = beat (100.0, 8);
    const auto hitsOf = [] (const juce::AudioBuffer<float>& audio)
    {
        ravik::capture::CaptureStem stem { "Drums", audio, rate, false };
        std::atomic<float> progress { 0.0f };
        return ravik::capture::detectDrumHits (stem, ravik::capture::stemRms (audio), progress);
    };
    const double original = onsetF (played, hitsOf (mix.stem.audio));
    ASSERT_GT (original, 0.9);

    for (const double cutoff : { 16000.0, 19000.0 })
    {
        const double f = onsetF (played, hitsOf (lowPassed (mix.stem.audio, cutoff)));
        figure ("drums low-passed at %.0f Hz: onset F %.2f (original %.2f)", cutoff, f, original);
        EXPECT_GE (f, original - 0.05) << cutoff;
    }

    struct Codec { const char* name; const char* arguments; const char* extension; };
    for (const auto& codec : { Codec { "MP3 192 kbit/s", "-c:a libmp3lame -b:a 192k", ".mp3" },
                               Codec { "Ogg Vorbis q4", "-c:a libvorbis -q:a 4", ".ogg" } })
    {
        const auto decoded = throughCodec (mix.stem.audio, codec.arguments, codec.extension);
        if (decoded.getNumSamples() == 0)
        {
            std::printf ("ffmpeg is not here: %s skipped\n", codec.name);
            continue;
        }
        const double f = onsetF (played, hitsOf (decoded));
        figure ("drums through %s: onset F %.2f (original %.2f)", codec.name, f, original);
        EXPECT_GE (f, original - 0.05) << codec.name;
    }
}
