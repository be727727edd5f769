#include "RealTime.h"

#include "FactoryWavetables.h"
#include "SongPlayer.h"
#include "SynthEngine.h"

#include <chrono>
#include <thread>

// The engine tests' parameter block (own atomics at the layout's defaults); shared, not copied.
#include "../../tests/products/ravik/engine/EngineTestParams.h"

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

using enginetest::TestParams;

/** Prepares the engine, publishes the tables (and builds the body response when withBody) and
    holds the notes, then renders a second of audio so that every voice is past its attack and the
    effects are filled. */
void startNotes (ravik::SynthEngine& engine, const TestParams& params, int numNotes, bool withBody)
{
    engine.prepare (sampleRate, blockSize, 2);
    engine.setOscTables (ravik::makeBasicsTable(), ravik::makePulseTable());

    // After prepare: preparing again would drop the response unheard.
    if (withBody)
        engine.rebuildBodyImpulse (params.block());

    juce::MidiBuffer midi;
    for (int k = 0; k < numNotes; ++k)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (k * 5) % 60, 0.8f), k);

    juce::AudioBuffer<float> host (2, blockSize);
    engine.render (host, midi, params.block());

    // The first block handed the response to the convolution, which builds its engine on its
    // own thread; give it time so the measured blocks convolve.
    if (withBody)
        std::this_thread::sleep_for (std::chrono::milliseconds (200));

    for (int b = 0; b < 94; ++b)
        engine.render (host, {}, params.block());
}

void renderLoop (benchmark::State& state, ravik::SynthEngine& engine, const TestParams& params)
{
    juce::AudioBuffer<float> host (2, blockSize);
    const juce::MidiBuffer noMidi;

    for (auto _ : state)
    {
        engine.render (host, noMidi, params.block());
        benchmark::DoNotOptimize (host.getReadPointer (0));
    }

    qrlbench::reportRealTime (state, blockSize, sampleRate);
    state.counters["voices"] = engine.activeVoiceCount();
}

/** A fresh engine with numNotes held, then the measured loop. */
void runEngine (benchmark::State& state, const TestParams& params, int numNotes, bool withBody = false)
{
    auto engine = std::make_unique<ravik::SynthEngine>();
    startNotes (*engine, params, numNotes, withBody);
    renderLoop (state, *engine, params);
}

// The processor's default sound: LEGATO, so eight held notes play on one voice.
void BM_SynthEngine_SolarLead_8Notes (benchmark::State& state)
{
    TestParams params;
    params.applySolarLead();
    runEngine (state, params, 8);
}
BENCHMARK (BM_SynthEngine_SolarLead_8Notes)->Unit (benchmark::kMicrosecond);

// The same patch played as a chord in POLY: eight voices of five-voice unison.
void BM_SynthEngine_SolarLeadPoly_8Notes (benchmark::State& state)
{
    TestParams params;
    params.applySolarLead();
    params.set ("poly", 0.0f);
    runEngine (state, params, 8);
}
BENCHMARK (BM_SynthEngine_SolarLeadPoly_8Notes)->Unit (benchmark::kMicrosecond);

// Plucked strings through the body convolver, eight notes.
void BM_SynthEngine_PluckBody_8Notes (benchmark::State& state)
{
    TestParams params;
    params.set ("engine", 1.0f);
    params.set ("env1D", 3000.0f);
    params.set ("env1S", 100.0f);
    runEngine (state, params, 8, true);
}
BENCHMARK (BM_SynthEngine_PluckBody_8Notes)->Unit (benchmark::kMicrosecond);

// The worst case: 32 voices, both oscillators at eight unison voices, ladder filter, every
// effect on, high-quality oversampling.
void BM_SynthEngine_WorstCase_32Voices (benchmark::State& state)
{
    TestParams params;
    params.set ("bOn", 1.0f);
    params.set ("aUni", 8.0f);
    params.set ("bUni", 8.0f);
    params.set ("fltMode", 1.0f);
    params.set ("hq", 1.0f);
    for (const char* id : { "dstOn", "choOn", "phsOn", "dlyOn", "rvbOn", "cmpOn", "widOn" })
        params.set (id, 1.0f);
    params.set ("rvbShim", 50.0f);
    params.set ("eqLow", 3.0f);
    params.set ("eqHigh", 3.0f);

    runEngine (state, params, 32);
}
BENCHMARK (BM_SynthEngine_WorstCase_32Voices)->Unit (benchmark::kMicrosecond);

// A song at the format's limits: 64 lanes of 200,000 notes each (about 100 minutes, notes of 0.1
// to 0.6 s, about 750 sounding at any time, so all 32 voices play). With seek set, each measured
// block jumps to a new position late in the song, chases what sounds there (note-ons for every
// sounding note) and renders; without it the song just plays. The seek's own cost is the
// difference; it must not grow with the notes before the position (budget 0.5 ms per block), so
// seeks into the first and into the last few percent of the song must cost the same.
void runSongAtFormatLimits (benchmark::State& state, bool seek, double from = 0.0, double to = 0.0,
                            double shortestNote = 0.1, double longestNote = 0.6)
{
    const int lanes = ravik::Song::maxLanes;
    const int notesPerLane = ravik::SongLane::maxNotes;
    constexpr double spacing = 0.03;

    auto song = std::make_shared<ravik::Song>();
    song->lanes.resize ((size_t) lanes);
    juce::Random random (11);

    for (int n = 0; n < lanes; ++n)
    {
        auto& notes = song->lanes[(size_t) n].notes;
        notes.reserve ((size_t) notesPerLane);
        for (int i = 0; i < notesPerLane; ++i)
            notes.push_back ({ i * spacing + n * 0.001, shortestNote + (longestNote - shortestNote) * random.nextDouble(),
                               36 + (i + n) % 48, 0.7f });
    }

    const double songLength = notesPerLane * spacing;
    TestParams params;
    auto engine = std::make_unique<ravik::SynthEngine>();
    engine->prepare (sampleRate, blockSize, 2);
    engine->setOscTables (ravik::makeBasicsTable(), ravik::makePulseTable());
    engine->publishSong (song);
    engine->setPlaying (true);

    juce::AudioBuffer<float> host (2, blockSize);
    const juce::MidiBuffer noMidi;
    int64_t chased = 0;

    engine->requestSeek (songLength * 0.75);
    for (int b = 0; b < 20; ++b)
        engine->render (host, noMidi, params.block());

    for (auto _ : state)
    {
        if (seek)
            engine->requestSeek (songLength * (from + (to - from) * random.nextDouble()));

        engine->render (host, noMidi, params.block());
        chased += engine->sequencer().heldCount();
        benchmark::DoNotOptimize (host.getReadPointer (0));
    }

    qrlbench::reportRealTime (state, blockSize, sampleRate);
    state.counters["held_notes"] = benchmark::Counter ((double) chased, benchmark::Counter::kAvgIterations);
}

void BM_SynthEngine_SeekAtFormatLimits_Early (benchmark::State& state) { runSongAtFormatLimits (state, true, 0.01, 0.05); }
BENCHMARK (BM_SynthEngine_SeekAtFormatLimits_Early)->Unit (benchmark::kMillisecond);

void BM_SynthEngine_SeekAtFormatLimits_Late (benchmark::State& state) { runSongAtFormatLimits (state, true, 0.95, 0.99); }
BENCHMARK (BM_SynthEngine_SeekAtFormatLimits_Late)->Unit (benchmark::kMillisecond);

void BM_SynthEngine_PlayAtFormatLimits (benchmark::State& state) { runSongAtFormatLimits (state, false); }
BENCHMARK (BM_SynthEngine_PlayAtFormatLimits)->Unit (benchmark::kMillisecond);

// The same number of notes, but short (10 to 30 ms): about one sounds per lane at a time, so the
// block shows the seek with little rendering behind it.
void BM_SynthEngine_SeekAtFormatLimits_ShortNotes (benchmark::State& state)
{
    runSongAtFormatLimits (state, true, 0.95, 0.99, 0.01, 0.03);
}
BENCHMARK (BM_SynthEngine_SeekAtFormatLimits_ShortNotes)->Unit (benchmark::kMillisecond);

void BM_SynthEngine_PlayAtFormatLimits_ShortNotes (benchmark::State& state)
{
    runSongAtFormatLimits (state, false, 0.0, 0.0, 0.01, 0.03);
}
BENCHMARK (BM_SynthEngine_PlayAtFormatLimits_ShortNotes)->Unit (benchmark::kMillisecond);

// The sequencer alone at the format's limits (64 lanes x 200,000 notes of 0.1 to 0.6 s): what a
// block's scheduling costs on the audio thread when it seeks, and when a new song arrives while
// playing, without rendering any voice. Both used to walk every note before the position.
std::shared_ptr<ravik::Song> songAtFormatLimits()
{
    auto song = std::make_shared<ravik::Song>();
    song->lanes.resize ((size_t) ravik::Song::maxLanes);
    juce::Random random (5);

    for (int n = 0; n < ravik::Song::maxLanes; ++n)
    {
        auto& notes = song->lanes[(size_t) n].notes;
        notes.reserve ((size_t) ravik::SongLane::maxNotes);
        for (int i = 0; i < ravik::SongLane::maxNotes; ++i)
            notes.push_back ({ i * 0.03 + n * 0.001, 0.1 + 0.5 * random.nextDouble(), 36 + (i + n) % 48, 0.7f });
    }

    song->index.build (*song);
    return song;
}

void runSequencer (benchmark::State& state, bool newSongEachBlock)
{
    static const auto song = songAtFormatLimits();
    const double length = ravik::SongLane::maxNotes * 0.03;

    TestParams params;
    std::array<ravik::SynthVoice, ravik::SynthEngine::numVoices> voices;
    std::atomic<float> lastHz { 0.0f };
    ravik::VoiceAllocator allocator (voices.data(), (int) voices.size(), lastHz);
    ravik::SongPlayer player (allocator, voices.data(), (int) voices.size());
    ravik::SongTransport transport;
    ravik::BlockContext context;
    context.params = &params.block();
    transport.play.store (true);

    juce::Random random (9);
    int64_t version = 1;
    int64_t chased = 0;

    for (auto _ : state)
    {
        const double position = length * (0.95 + 0.04 * random.nextDouble());

        if (newSongEachBlock)
        {
            // A new song while playing chases what sounds at the current position.
            transport.seekRequest.store (position);
            player.scheduleBlock (transport, song.get(), version, sampleRate, blockSize, context, params.block());
            ++version;
        }
        else
        {
            transport.seekRequest.store (position);
        }

        player.scheduleBlock (transport, song.get(), version, sampleRate, blockSize, context, params.block());
        chased += player.heldCount();
    }

    qrlbench::reportRealTime (state, newSongEachBlock ? 2.0 * blockSize : blockSize, sampleRate);
    state.counters["held_notes"] = benchmark::Counter ((double) chased, benchmark::Counter::kAvgIterations);
}

void BM_SongPlayer_SeekAtFormatLimits (benchmark::State& state) { runSequencer (state, false); }
BENCHMARK (BM_SongPlayer_SeekAtFormatLimits)->Unit (benchmark::kMicrosecond);

void BM_SongPlayer_NewSongWhilePlayingAtFormatLimits (benchmark::State& state) { runSequencer (state, true); }
BENCHMARK (BM_SongPlayer_NewSongWhilePlayingAtFormatLimits)->Unit (benchmark::kMicrosecond);

} // namespace
