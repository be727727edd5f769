/*
 * Builds songs with known notes, renders them offline and measures audio, so that a test can
 * compare what capture finds with what was played. Zones and instruments go into makeKnownSong,
 * which assembles the lanes. renderSong plays a song block by block through an engine of its own,
 * and renderLanes does so one lane at a time by way of lanesOf, then sums the scaled results. The
 * measuring functions reduce buffers to a single number. Note times are in seconds, and zones,
 * songs and renders share materialRate.
 */
#include "CaptureTestMaterial.h"

#include "FactoryWavetables.h"
#include "Stft.h"
#include "SynthEngine.h"

#include "../engine/EngineTestParams.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace capturetest
{

namespace
{
    constexpr double twoPi = 6.283185307179586;

    // Calls shape once per sample in ascending time, so a shape may carry state from one sample to
    // the next, as the kick's phase and the hat's previous value do. A length of 0.25 s gives
    // 12000 samples, and a fraction of a sample is cut off.
    ravik::SampleZone makeZone (int rootNote, double seconds, const std::function<float (double, juce::Random&)>& shape)
    {
        ravik::SampleZone zone;
        zone.sampleRate = materialRate;
        zone.rootNote = rootNote;
        zone.gain = 1.0f;

        const int n = (int) (seconds * materialRate);
        zone.audio.setSize (2, n);
        // Seeding from the root note gives each root its own noise, the same on every run.
        juce::Random random (0x5eed0000 + rootNote);

        for (int i = 0; i < n; ++i)
        {
            const float v = shape ((double) i / materialRate, random);
            zone.audio.setSample (0, i, v);
            zone.audio.setSample (1, i, v);
        }

        return zone;
    }
} // namespace

std::shared_ptr<ravik::SampleSet> makeDrumKit()
{
    auto kit = std::make_shared<ravik::SampleSet>();
    kit->name = "TEST KIT";

    // Phase in cycles, added up sample by sample because the pitch moves: it falls from 160 Hz to
    // about 55 Hz after 0.1 s (50 + 110 * exp (-3)). Multiplying the current hz by t instead would
    // give a different sweep. The lambda refers to this variable, which must live until makeZone
    // returns.
    double kickPhase = 0.0;
    kit->zones.push_back (makeZone (kickNote, 0.4, [&kickPhase] (double t, juce::Random&)
    {
        const double hz = 50.0 + 110.0 * std::exp (-t * 30.0);
        kickPhase += hz / materialRate;
        return (float) (0.3 * std::sin (twoPi * kickPhase) * std::exp (-t * 25.0));
    }));

    kit->zones.push_back (makeZone (snareNote, 0.25, [] (double t, juce::Random& random)
    {
        const double noise = random.nextFloat() * 2.0 - 1.0;
        return (float) (0.6 * noise * std::exp (-t * 22.0) + 0.35 * std::sin (twoPi * 190.0 * t) * std::exp (-t * 30.0));
    }));

    float previous = 0.0f;
    kit->zones.push_back (makeZone (hatNote, 0.08, [&previous] (double t, juce::Random& random)
    {
        // A first difference of white noise: bright, with little below a few kHz.
        const float noise = random.nextFloat() * 2.0f - 1.0f;
        const float bright = 0.5f * (noise - previous);
        previous = noise;
        return (float) (bright * std::exp (-t * 60.0));
    }));

    return kit;
}

std::shared_ptr<ravik::LaneInstrument> makePluckBass()
{
    auto i = std::make_shared<ravik::LaneInstrument>();
    i->kind = ravik::LaneInstrument::pluck;
    // A soft pluck struck mid-string through a low cut-off: the fundamental and the second harmonic.
    i->pkHard = 15.0f;
    i->pkDamp = 30.0f;
    i->pkPos = 50.0f;
    i->cutoff = 100.0f;
    i->env1A = 2.0f;
    i->env1D = 400.0f;
    i->env1S = 60.0f;
    i->env1R = 120.0f;
    return i;
}

std::shared_ptr<ravik::LaneInstrument> makeHammerKeys()
{
    auto i = std::make_shared<ravik::LaneInstrument>();
    i->kind = ravik::LaneInstrument::hammer;
    i->hmHard = 40.0f;
    i->cutoff = 1200.0f;
    i->env1R = 150.0f;
    return i;
}

std::shared_ptr<ravik::LaneInstrument> makeWavetableLead()
{
    auto i = std::make_shared<ravik::LaneInstrument>();
    i->kind = ravik::LaneInstrument::wavetable;
    i->table = ravik::makeBasicsTable();
    i->posScan = 2.0f;
    i->env1A = 5.0f;
    i->env1S = 80.0f;
    i->env1R = 100.0f;
    return i;
}

std::shared_ptr<ravik::LaneInstrument> makeKitInstrument()
{
    auto i = std::make_shared<ravik::LaneInstrument>();
    i->kind = ravik::LaneInstrument::sample;
    i->sampleSet = makeDrumKit();
    i->env1A = 1.0f;
    i->env1D = 5.0f;
    i->env1S = 100.0f;
    i->env1R = 50.0f;
    return i;
}

std::vector<ravik::SongNote> noteRow (int note, double first, double spacing, double length, int count, float velocity)
{
    std::vector<ravik::SongNote> notes;
    for (int k = 0; k < count; ++k)
        notes.push_back ({ first + spacing * k, length, note, velocity });
    return notes;
}

std::vector<ravik::SongNote> drumPattern (double bpm, int bars, double first)
{
    const double beat = 60.0 / bpm;
    std::vector<ravik::SongNote> notes;

    for (int bar = 0; bar < bars; ++bar)
    {
        for (int eighth = 0; eighth < 8; ++eighth)
        {
            // A bar is four beats and an eighth half a beat: at 120 BPM, bar 1 and eighth 2 give
            // (4 + 1) * 0.5 = 2.5 s after first. The tempo must be above zero.
            const double t = first + (bar * 4 + eighth * 0.5) * beat;

            if (eighth == 0 || eighth == 4)
                notes.push_back ({ t, 0.2, kickNote, 1.0f });
            if (eighth == 2 || eighth == 6)
                notes.push_back ({ t, 0.2, snareNote, 0.9f });

            notes.push_back ({ t, 0.05, hatNote, 0.6f });
        }
    }

    // A kick or snare starts together with a hat, and the stable sort keeps it ahead of that hat.
    std::stable_sort (notes.begin(), notes.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });
    return notes;
}

// A lane left out by the mask leaves no gap in song->lanes, so positions equal KnownLane only with
// the full mask: mask 0x5 puts the lead at index 1, not 2.
std::shared_ptr<ravik::Song> makeKnownSong (double seconds, unsigned laneMask)
{
    auto song = std::make_shared<ravik::Song>();
    song->tempo = 120.0;
    song->sampleRate = materialRate;

    // A beat lasts 0.5 s at 120 BPM, and no note starts in the last one, which leaves time to ring
    // out: 4 s gives 7 beats. A very short song still gets one beat.
    const int beats = std::max (1, (int) (seconds / 0.5) - 1);
    const auto add = [&] (int lane, const char* name, uint32_t colour, std::shared_ptr<ravik::LaneInstrument> instrument,
                          std::vector<ravik::SongNote> notes)
    {
        if ((laneMask & (1u << lane)) == 0)
            return;

        ravik::SongLane l;
        l.name = name;
        l.colour = colour;
        l.instrument = std::move (instrument);
        l.notes = std::move (notes);
        song->lanes.push_back (std::move (l));
    };

    // Bass: a note per beat, one pitch per bar, over a four-bar figure.
    std::vector<ravik::SongNote> bass;
    const int bassFigure[] = { 33, 36, 38, 40 };
    // b / 4 is the bar, so beat 5 lies in bar 1 and takes note 36. At 0.48 s a note ends just
    // before the next one starts.
    for (int b = 0; b < beats; ++b)
        bass.push_back ({ 0.5 * b, 0.48, bassFigure[(b / 4) % 4], 0.9f });

    // Keys: a chord tone every half bar.
    std::vector<ravik::SongNote> keys;
    const int keysFigure[] = { 67, 72, 76, 71 };
    for (int b = 0; b < beats; b += 2)
        keys.push_back ({ 0.5 * b + 0.25, 0.7, keysFigure[(b / 2) % 4], 0.7f });

    // Lead: a long tone every bar.
    std::vector<ravik::SongNote> lead;
    const int leadFigure[] = { 98, 103, 100, 101 };
    for (int b = 0; b < beats; b += 4)
        lead.push_back ({ 0.5 * b + 0.1, 1.6, leadFigure[(b / 4) % 4], 0.7f });

    std::vector<ravik::SongNote> drums;
    // Bars are rounded up and the surplus is dropped: 7 beats ask for 2 bars, and hits from 3.5 s
    // on are skipped.
    for (const auto& n : drumPattern (120.0, (beats + 3) / 4))
        if (n.start < 0.5 * beats)
            drums.push_back (n);

    add (bassLane, "Bass", 0xff20e6ff, makePluckBass(), std::move (bass));
    add (keysLane, "Keys", 0xffc879ff, makeHammerKeys(), std::move (keys));
    add (leadLane, "Lead", 0xffffd166, makeWavetableLead(), std::move (lead));
    add (drumsLane, "Drums", 0xff7bf1a8, makeKitInstrument(), std::move (drums));
    return song;
}

std::shared_ptr<ravik::Song> lanesOf (const ravik::Song& song, const std::vector<int>& lanes)
{
    auto part = std::make_shared<ravik::Song>();
    part->tempo = song.tempo;
    part->sampleRate = song.sampleRate;

    // Order and repeats follow the list. An index outside the song is passed over, so the result
    // can have fewer lanes than were asked for.
    for (int lane : lanes)
        if (lane >= 0 && lane < (int) song.lanes.size())
            part->lanes.push_back (song.lanes[(size_t) lane]);

    return part;
}

juce::AudioBuffer<float> renderSong (const ravik::Song& song, double seconds)
{
    constexpr int block = 512;
    const int total = std::max (0, (int) std::ceil (seconds * materialRate));

    enginetest::TestParams params;
    auto engine = std::make_unique<ravik::SynthEngine>();
    engine->prepare (materialRate, block, 2);
    engine->setLooping (false);
    engine->publishSong (std::make_shared<ravik::Song> (song));
    engine->setPlaying (true);

    juce::AudioBuffer<float> out (2, total);
    juce::AudioBuffer<float> host (2, block);
    const juce::MidiBuffer noMidi;

    // The blocks lie end to end, so every sample of out gets written although it is not cleared
    // first. The last block may be shorter: 48000 samples make 93 blocks of 512 and one of 384.
    for (int done = 0; done < total; done += block)
    {
        const int n = std::min (block, total - done);
        host.setSize (2, n, false, false, true);
        host.clear();
        engine->render (host, noMidi, params.block());

        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, done, host, c, 0, n);
    }

    return out;
}

const std::vector<float>& knownLaneGains()
{
    // Indexed by KnownLane, so the list fits a song made with the full mask.
    static const std::vector<float> gains { 8.0f, 1.0f, 1.0f, 1.0f };
    return gains;
}

RenderedLanes renderLanes (const ravik::Song& song, double seconds, const std::vector<float>& mixGains)
{
    RenderedLanes r;
    r.mix.setSize (2, std::max (0, (int) std::ceil (seconds * materialRate)));
    r.mix.clear();

    for (int lane = 0; lane < (int) song.lanes.size(); ++lane)
    {
        r.lanes.push_back (renderSong (*lanesOf (song, { lane }), seconds));
        // Lanes past the end of mixGains keep their rendered level. The gain is applied before the
        // sum, so the stored lanes add up to the mix.
        if (lane < (int) mixGains.size())
            r.lanes.back().applyGain (mixGains[(size_t) lane]);
        for (int c = 0; c < 2; ++c)
            r.mix.addFrom (c, 0, r.lanes.back(), c, 0, r.mix.getNumSamples());
    }

    return r;
}

// Sums squared magnitudes over frames and channels. The band includes lowHz and excludes highHz,
// so adjacent bands share no bin. At 48 kHz bins lie 11.72 Hz apart (48000 / 4096), and a band
// from 0 to 200 Hz takes bins 0 to 17, the last at 199.2 Hz. Silence gives 0 instead of a division
// by zero.
double bandEnergyShare (const juce::AudioBuffer<float>& audio, double sampleRate, double lowHz, double highHz)
{
    const ravik::capture::Stft stft (12, 2048);
    double inBand = 0.0, total = 0.0;

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const auto spectrum = stft.forward (audio.getReadPointer (c), audio.getNumSamples());
        for (const auto& frame : spectrum)
            for (size_t b = 0; b < frame.size(); ++b)
            {
                const double e = std::norm (frame[b]);
                const double hz = sampleRate * (double) b / stft.size();
                total += e;
                inBand += hz >= lowHz && hz < highHz ? e : 0.0;
            }
    }

    return total > 0.0 ? inBand / total : 0.0;
}

bool writeWav (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File& file)
{
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 24, {}, 0));

    // Without a writer the stream still belongs to the unique_ptr, which closes it on return.
    // Releasing it before this check would leak it.
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    // The WAV header gets its final sizes when the writer is destroyed, which happens as this
    // function returns.
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool renderSongToWav (const ravik::Song& song, double seconds, const juce::File& file)
{
    return writeWav (renderSong (song, seconds), materialRate, file);
}

// Pools the channels under one mean per buffer. A negative offset counts as 0, and the result is 0
// for fewer than two values or when a variance is not above zero, as with silence.
double correlation (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int offset)
{
    const int channels = std::min (a.getNumChannels(), b.getNumChannels());
    const int n = std::min (a.getNumSamples(), b.getNumSamples());
    double ab = 0.0, aa = 0.0, bb = 0.0, sa = 0.0, sb = 0.0;
    double count = 0.0;

    for (int c = 0; c < channels; ++c)
        for (int i = std::max (0, offset); i < n; ++i)
        {
            const double x = a.getSample (c, i), y = b.getSample (c, i);
            ab += x * y;
            aa += x * x;
            bb += y * y;
            sa += x;
            sb += y;
            count += 1.0;
        }

    if (count < 2.0)
        return 0.0;

    // None of the three is divided by count, since that factor cancels in the quotient. For {0, 1}
    // against {0, 2}: cov = 2 - 1 * 2 / 2 = 1, va = 0.5, vb = 2, and 1 / sqrt (1) = 1.
    const double cov = ab - sa * sb / count;
    const double va = aa - sa * sa / count, vb = bb - sb * sb / count;
    return va > 0.0 && vb > 0.0 ? cov / std::sqrt (va * vb) : 0.0;
}

double energy (const juce::AudioBuffer<float>& audio)
{
    double sum = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += (double) audio.getSample (c, i) * audio.getSample (c, i);
    return sum;
}

} // namespace capturetest
