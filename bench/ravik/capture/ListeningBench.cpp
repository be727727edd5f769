// Model-free listening and fitting: each analyser on one minute of 48 kHz stereo material (the
// wavetable capture on a 4 s note), reported as seconds of work per minute of audio.

#include "ChordNotes.h"
#include "DrumHits.h"
#include "DrumKit.h"
#include "InstrumentFit.h"
#include "MonophonicTranscription.h"
#include "WavetableCapture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{

// The generators render at this rate and each analyser is told the same value, so pitches and
// times agree. Being a double, it also keeps i / rate a fractional time instead of an integer
// division.
constexpr double rate = 48000.0;
constexpr double twoPi = 6.283185307179586;

// Mixes a decaying harmonic tone into what the buffer already holds, so overlapping calls stack
// into chords and the caller must clear the buffer first. It writes channels 0 and 1, so the
// buffer needs both, and start must not be negative.
void addTone (juce::AudioBuffer<float>& b, double start, double seconds, int note, float gain, int harmonics)
{
    const double f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    // The length is cut to what is left of the buffer: one second asked for at 59.5 s of a minute
    // gives 24000 samples, not 48000. A start past the end makes n negative and the loop does
    // nothing.
    const int s = (int) (start * rate), n = std::min ((int) (seconds * rate), b.getNumSamples() - s);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        double v = 0.0;
        // Partials fall off as 1/h and stop below 20 kHz, under the 24 kHz Nyquist limit, so high
        // notes cannot alias.
        for (int h = 1; h <= harmonics && h * f0 < 20000.0; ++h)
            v += std::sin (twoPi * h * f0 * t) / h;
        // A 5 ms linear attack (t * 200 reaches 1 at 0.005 s) avoids a click at the onset. There
        // is no release, so a 0.28 s note stops at about 66% of its envelope.
        const float x = (float) (gain * v * std::exp (-t * 1.5) * std::min (1.0, t * 200.0));
        b.addSample (0, s + i, x);
        b.addSample (1, s + i, x);
    }
}

/** A melodic line: one note every 0.3 s over two octaves. */
juce::AudioBuffer<float> melody (std::vector<ravik::SongNote>* notes = nullptr)
{
    juce::AudioBuffer<float> b (2, (int) (60.0 * rate));
    b.clear();
    for (int k = 0; k < 200; ++k)
    {
        // 7 shares no factor with 24, so all 24 pitches from 45 to 68 sound before any repeats:
        // 45, 52, 59, 66, 49 and so on.
        const int note = 45 + (k * 7) % 24;
        addTone (b, 0.3 * k, 0.28, note, 0.2f, 8);
        if (notes != nullptr)
            notes->push_back ({ 0.3 * k, 0.28, note, 0.8f });
    }
    return b;
}

// Thirty major triads, one every 2 s with 0.1 s of silence between them. Stepping by 5 modulo 12
// takes the root through all twelve semitones from 57 to 68.
juce::AudioBuffer<float> chords()
{
    juce::AudioBuffer<float> b (2, (int) (60.0 * rate));
    b.clear();
    for (int k = 0; k < 30; ++k)
        for (const int i : { 0, 4, 7 })
            addTone (b, 2.0 * k, 1.9, 57 + (k * 5) % 12 + i, 0.1f, 8);
    return b;
}

/** Kick, hat, snare, hat every eighth at 120 BPM, with the hits' notes. */
juce::AudioBuffer<float> drumLoop (std::vector<ravik::SongNote>& hits)
{
    juce::AudioBuffer<float> b (2, (int) (60.0 * rate));
    b.clear();
    // The fixed seed gives the same noise on each call, so runs stay comparable.
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int k = 0; k < 240; ++k)
    {
        const int s = (int) (0.25 * k * rate);
        const int kind = k % 4;
        // Each hit lasts 0.2 s of its 0.25 s slot, so hits never overlap.
        for (int i = 0; i < (int) (0.2 * rate) && s + i < b.getNumSamples(); ++i)
        {
            const double t = i / rate;
            // The kick's phase is in cycles; its slope is 50 + 100 * exp(-t / 0.03), so the pitch
            // drops from 150 Hz towards 50 Hz.
            const float x = kind == 0 ? (float) (0.9 * std::exp (-t / 0.08) * std::sin (twoPi * (50.0 * t + 3.0 * (1.0 - std::exp (-t / 0.03)))))
                          : kind == 2 ? (float) (0.5 * std::exp (-t / 0.06) * noise (rng) + 0.3 * std::exp (-t / 0.05) * std::sin (twoPi * 300.0 * t))
                                      : (float) (0.4 * std::exp (-t / 0.025) * noise (rng));
            b.addSample (0, s + i, x);
            b.addSample (1, s + i, x);
        }
        hits.push_back ({ 0.25 * k, 0.2, kind == 0 ? 36 : kind == 2 ? 38 : 42, 0.8f });
    }
    return b;
}

// Call this after the timing loop, when iterations() is final. The rate is inverted into time per
// minute of audio: 10 iterations over 60 s of audio in 5 s give 0.5.
void report (benchmark::State& state, double audioSeconds)
{
    state.counters["s_per_minute"] = benchmark::Counter ((double) state.iterations() * audioSeconds / 60.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void transcribeMonophonicMinute (benchmark::State& state)
{
    const auto audio = melody();
    std::atomic<float> progress { 0.0f };
    for (auto _ : state)
        benchmark::DoNotOptimize (ravik::capture::transcribeMonophonic (audio, rate, progress));
    report (state, 60.0);
}

void findChordNotesMinute (benchmark::State& state)
{
    const auto audio = chords();
    for (auto _ : state)
        benchmark::DoNotOptimize (ravik::capture::findChordNotes (audio, rate));
    report (state, 60.0);
}

void detectDrumHitsMinute (benchmark::State& state)
{
    std::vector<ravik::SongNote> hits;
    // The hits only satisfy drumLoop's parameter here; the detector is not given them.
    const ravik::capture::CaptureStem stem { "Drums", drumLoop (hits), rate, false };
    std::atomic<float> progress { 0.0f };
    for (auto _ : state)
        benchmark::DoNotOptimize (ravik::capture::detectDrumHits (stem, 0.0f, progress));
    report (state, 60.0);
}

void hasDrumContentMinute (benchmark::State& state)
{
    std::vector<ravik::SongNote> hits;
    const auto audio = drumLoop (hits);
    for (auto _ : state)
        benchmark::DoNotOptimize (ravik::capture::hasDrumContent (audio, rate));
    report (state, 60.0);
}

void buildDrumKitMinute (benchmark::State& state)
{
    std::vector<ravik::SongNote> hits;
    // Building the stem also fills hits, which the timed call then reads, so the stem must come
    // first.
    const ravik::capture::CaptureStem stem { "Drums", drumLoop (hits), rate, false };
    for (auto _ : state)
        benchmark::DoNotOptimize (ravik::capture::buildDrumKit (stem, hits));
    report (state, 60.0);
}

void fitInstrumentTwoHundredNotes (benchmark::State& state)
{
    std::vector<ravik::SongNote> notes;
    // melody fills notes while the stem is built, so the fit gets the exact 200 notes that were
    // rendered.
    const ravik::capture::CaptureStem stem { "Keys", melody (&notes), rate, false };
    std::atomic<float> progress { 0.0f };
    for (auto _ : state)
        benchmark::DoNotOptimize (ravik::capture::fitInstrument (stem, notes, progress));
    report (state, 60.0);
}

void captureWavetableFourSeconds (benchmark::State& state)
{
    juce::AudioBuffer<float> note (2, (int) (4.0 * rate));
    note.clear();
    addTone (note, 0.0, 4.0, 57, 0.3f, 12);
    for (auto _ : state)
        benchmark::DoNotOptimize (ravik::capture::captureWavetable (note, rate, "NOTE"));
    // The length must match the 4 s buffer: a 0.1 s run is then reported as 1.5 s per minute.
    report (state, 4.0);
}

// Without UseRealTime, these cases and their s_per_minute counters are based on CPU time, not wall
// time.
BENCHMARK (transcribeMonophonicMinute)->Unit (benchmark::kMillisecond);
BENCHMARK (findChordNotesMinute)->Unit (benchmark::kMillisecond);
BENCHMARK (detectDrumHitsMinute)->Unit (benchmark::kMillisecond);
BENCHMARK (hasDrumContentMinute)->Unit (benchmark::kMillisecond);
BENCHMARK (buildDrumKitMinute)->Unit (benchmark::kMillisecond);
BENCHMARK (fitInstrumentTwoHundredNotes)->Unit (benchmark::kMillisecond);
BENCHMARK (captureWavetableFourSeconds)->Unit (benchmark::kMillisecond);

} // namespace
