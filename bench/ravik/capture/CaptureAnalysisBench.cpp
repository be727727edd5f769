#include "CaptureEngine.h"
#include "ModelManager.h"
#include "RegisterSplit.h"
#include "ResampleLinear.h"
#include "Stft.h"

#include "RealTime.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <fstream>

namespace
{

constexpr double rate = 48000.0;

/** Seconds of a busy stereo mix: a bass tone, a chord, a high line and a click every half second,
    over a little noise, so every stem of the split has something to hold. */
juce::AudioBuffer<float> makeMix (double seconds)
{
    const int n = (int) (seconds * rate);
    juce::AudioBuffer<float> b (2, n);
    juce::Random random (3);
    const double twoPi = juce::MathConstants<double>::twoPi;

    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double v = 0.3 * std::sin (twoPi * 55.0 * t) + 0.1 * std::sin (twoPi * 440.0 * t)
                         + 0.1 * std::sin (twoPi * 554.4 * t) + 0.05 * std::sin (twoPi * 2637.0 * t)
                         + (i % 24000 == 0 ? 0.8 : 0.0) + 0.01 * (random.nextFloat() - 0.5f);
        b.setSample (0, i, (float) v);
        b.setSample (1, i, (float) (0.9 * v));
    }

    return b;
}

double residentMegabytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double) resident * (double) getpagesize() / (1024.0 * 1024.0);
}

double peakResidentMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0;
}

/** The whole register split of `seconds` of song, as the capture job runs it. Run the 6-minute
    case alone (--benchmark_filter=.../360) for a clean peak memory figure. */
void registerSplit (benchmark::State& state)
{
    const double seconds = (double) state.range (0);
    ravik::capture::ModelManager manager;
    ravik::capture::CaptureEngine engine (manager);
    {
        const juce::ScopedLock sl (engine.lock);
        engine.song = makeMix (seconds);
        engine.songRate = rate;
    }

    const double before = residentMegabytes();

    for (auto _ : state)
    {
        {
            const juce::ScopedLock sl (engine.lock);
            engine.stems.clear();
        }
        engine.splitRegisters();
        benchmark::ClobberMemory();
    }

    state.counters["seconds_per_song_minute"] = benchmark::Counter (
        (double) state.iterations() * seconds / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    qrlbench::reportRealTime (state, seconds * rate);
    state.counters["rss_before_mb"] = before;
    state.counters["peak_rss_mb"] = peakResidentMegabytes();
}
BENCHMARK (registerSplit)->Arg (60)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (registerSplit)->Arg (360)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();

/** Forward and inverse transform of one minute of one channel. */
void stftMinute (benchmark::State& state)
{
    const ravik::capture::Stft stft ((int) state.range (0), (int) state.range (1));
    const auto mix = makeMix (60.0);
    const int n = mix.getNumSamples();
    std::vector<float> out ((size_t) n);

    for (auto _ : state)
    {
        const auto spectrum = stft.forward (mix.getReadPointer (0), n);
        stft.inverse (spectrum, out.data(), n);
        benchmark::DoNotOptimize (out.data());
    }

    qrlbench::reportRealTime (state, n);
    state.counters["seconds_per_audio_minute"] = benchmark::Counter (
        (double) state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (stftMinute)->Args ({ 12, 2048 })->Args ({ 12, 1024 })->Args ({ 10, 256 })->Unit (benchmark::kMillisecond)->UseRealTime();

/** One minute of one channel from 48 kHz to 44.1 kHz. */
void resampleMinute (benchmark::State& state)
{
    const auto mix = makeMix (60.0);

    for (auto _ : state)
    {
        auto out = ravik::capture::resampleLinear (mix.getReadPointer (0), mix.getNumSamples(), 48000.0, 44100.0);
        benchmark::DoNotOptimize (out.data());
    }

    qrlbench::reportRealTime (state, mix.getNumSamples());
    state.counters["seconds_per_audio_minute"] = benchmark::Counter (
        (double) state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (resampleMinute)->Unit (benchmark::kMillisecond)->UseRealTime();

/** buildSong on a 6-minute capture: the song, four register stems and six instruments with a
    note every 0.25 s. The builder holds the engine's lock for all of its run, so its time is the
    time the lock is held on the message thread. */
void buildSongOfSixMinutes (benchmark::State& state)
{
    ravik::capture::ModelManager manager;
    ravik::capture::CaptureEngine engine (manager);
    const int n = (int) (360.0 * rate);

    {
        const juce::ScopedLock sl (engine.lock);
        engine.song.setSize (2, n);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (engine.song.getWritePointer (c), 0.1f, n);
        engine.stems.push_back ({ "FULL MIX", engine.song, rate, false });
        for (const char* name : { "Bass register", "Mid register", "High register", "Drums" })
            engine.stems.push_back ({ name, engine.song, rate, false });

        auto zones = std::make_shared<ravik::SampleSet>();
        zones->zones.resize (1);
        zones->zones[0].audio.setSize (2, 4800);
        zones->zones[0].audio.clear();

        for (int k = 0; k < 6; ++k)
        {
            ravik::capture::CaptureInstrument instrument;
            instrument.name = k == 0 ? "Bass register" : "Mid register (" + juce::String (k) + ")";
            instrument.stemIndex = 1 + k % 4;
            instrument.isDrum = k == 3;
            for (int i = 0; i < 1440; ++i)
                instrument.notes.push_back ({ 0.25 * (1439 - i), 0.2, 40 + i % 12, 0.8f });
            instrument.result.ok = true;
            instrument.result.engine = 3;
            instrument.result.sampleSet = zones;
            engine.instruments.push_back (instrument);
        }
    }

    for (auto _ : state)
    {
        auto song = engine.buildSong();
        benchmark::DoNotOptimize (song.get());
    }
}
BENCHMARK (buildSongOfSixMinutes)->Unit (benchmark::kMillisecond)->UseRealTime();

} // namespace
