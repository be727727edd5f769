// The model-free capture of a four-minute 48 kHz stereo song rendered from known lanes, timed per
// stage through the status line; and the neural paths on one minute of audio with tiny models
// whose own runs cost next to nothing, so what is measured is the tensor plumbing around them.

#include "BasicPitchTranscription.h"
#include "CaptureEngine.h"
#include "CaptureTestMaterial.h"
#include "DemucsSeparation.h"
#include "ModelManager.h"
#include "OpenUnmixSeparation.h"
#include "TinyOnnxModels.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <thread>
#include <cmath>

namespace
{

using Clock = std::chrono::steady_clock;

double peakMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0;
}

juce::File scratch (const juce::String& name)
{
    static const auto folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ravik-song-bench");
        f.createDirectory();
        return f;
    }();
    return folder.getChildFile (name);
}

void SongCaptureFourMinutes (benchmark::State& state)
{
    const double seconds = 240.0;
    const auto file = scratch ("four-minutes.wav");
    if (! file.existsAsFile())
    {
        const auto song = capturetest::makeKnownSong (seconds);
        const auto lanes = capturetest::renderLanes (*song, seconds, capturetest::knownLaneGains());
        capturetest::writeWav (lanes.mix, capturetest::materialRate, file);
    }

    const double memoryBefore = peakMegabytes();

    // Arg 1: with the real Basic Pitch graph from the shared models folder beside the project,
    // referred to by a link in a scratch models folder (never copied).
    const bool withBasicPitch = state.range (0) != 0;
    ravik::capture::ModelManager::Options options;
    if (withBasicPitch)
    {
        const auto graph = juce::File (QRL_SHARED_MODELS_DIR).getChildFile ("basic-pitch/nmp.onnx");
        if (! graph.existsAsFile())
        {
            state.SkipWithError (("the Basic Pitch graph is not at " + graph.getFullPathName()).toRawUTF8());
            return;
        }
        const auto models = scratch ("models");
        models.createDirectory();
        graph.createSymbolicLink (models.getChildFile ("nmp.onnx"), true);
        options.modelsFolder = models;
        options.legacyFolder = scratch ("legacy-models");
        options.basicPitchUrl = juce::URL();
    }

    for (auto _ : state)
    {
        ravik::capture::ModelManager manager (options);
        manager.waitForBackgroundWork (60000);
        if (withBasicPitch && ! manager.isReady ("basicpitch"))
        {
            state.SkipWithError ("the Basic Pitch graph did not validate (is the inference library beside the binary?)");
            return;
        }
        ravik::capture::CaptureEngine engine (manager);
        std::vector<std::pair<juce::String, Clock::time_point>> marks;
        engine.setStatusObserver ([&marks] (const juce::String& t, float) { marks.emplace_back (t, Clock::now()); });

        const auto began = Clock::now();
        engine.captureSong (file.getFullPathName());
        const auto ended = Clock::now();

        const auto secondsBetween = [] (Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double> (b - a).count(); };
        for (size_t i = 0; i < marks.size(); ++i)
        {
            const auto next = i + 1 < marks.size() ? marks[i + 1].second : ended;
            std::printf ("  %-60s %7.3f s\n", marks[i].first.toRawUTF8(), secondsBetween (marks[i].second, next));
        }
        std::printf ("  whole capture %.2f s for %.0f s of audio; %d instruments; status: %s\n", secondsBetween (began, ended), seconds,
                     engine.instrumentCount(), marks.empty() ? "" : marks.back().first.toRawUTF8());
        state.counters["capture_s"] = secondsBetween (began, ended);
    }

    state.counters["peak_MB"] = peakMegabytes();
    state.counters["peak_before_MB"] = memoryBefore;
}
BENCHMARK (SongCaptureFourMinutes)->Arg (0)->Arg (1)->Unit (benchmark::kSecond)->Iterations (1);

/** A six-minute 48 kHz song cheap to make: a bass line, a chord and a click on every beat. */
juce::File sixMinuteSong()
{
    const auto file = scratch ("six-minutes.wav");
    if (file.existsAsFile())
        return file;
    const double rate = 48000.0;
    juce::AudioBuffer<float> audio (2, (int) (360.0 * rate));
    const double twoPi = juce::MathConstants<double>::twoPi;
    const double bassHz[] = { 55.0, 65.4, 73.4, 82.4 };
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const double beat = std::fmod (t, 0.5);
        const double bass = 0.3 * std::sin (twoPi * bassHz[(int) (t / 2.0) % 4] * t) * std::exp (-2.0 * beat);
        const double chord = 0.05 * (std::sin (twoPi * 392.0 * t) + std::sin (twoPi * 494.0 * t));
        const double click = beat < 0.01 ? 0.6 * std::sin (i * 2.3) * (1.0 - beat / 0.01) : 0.0;
        audio.setSample (0, i, (float) (bass + chord + click));
        audio.setSample (1, i, (float) (bass + 0.8 * chord + click));
    }
    capturetest::writeWav (audio, rate, file);
    return file;
}

/** CANCEL in each phase of a six-minute capture: the time from the cancel request until the
    engine is idle, and the time the engine's destructor takes mid-capture. Args: the phase
    (1 reading, 2 separating, 3 listening, 4 fitting, 5 destroying during separation) and how
    long after the phase began the request comes, in ms. */
void SongCaptureCancelSixMinutes (benchmark::State& state)
{
    using ravik::capture::CaptureState;
    const auto file = sixMinuteSong();
    const int phase = (int) state.range (0);
    const CaptureState target = phase == 1 ? CaptureState::reading : phase == 3 ? CaptureState::listening
                              : phase == 4 ? CaptureState::fitting : CaptureState::separating;

    for (auto _ : state)
    {
        ravik::capture::ModelManager manager;
        auto engine = std::make_unique<ravik::capture::CaptureEngine> (manager);
        auto& e = *engine;
        e.runJob ([&e, path = file.getFullPathName()] { e.captureSong (path); });

        // Into the phase, then a little further, so the cancel lands inside its work.
        const auto began = Clock::now();
        while (e.captureState() != target && std::chrono::duration<double> (Clock::now() - began).count() < 120.0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        std::this_thread::sleep_for (std::chrono::milliseconds (state.range (1)));
        const auto stateAtCancel = e.captureState();

        const auto asked = Clock::now();
        double stopped = 0.0;
        if (phase == 5)
        {
            engine.reset();
            stopped = std::chrono::duration<double> (Clock::now() - asked).count();
        }
        else
        {
            e.cancelRequested.store (true);
            while (e.busy.load())
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            stopped = std::chrono::duration<double> (Clock::now() - asked).count();
            if (e.captureState() != CaptureState::cancelled || e.takeBuiltSong() != nullptr)
                state.SkipWithError ("the capture did not end cancelled");
        }
        std::printf ("  phase %d +%d ms (state %d at the request): idle %.3f s later\n", phase, (int) state.range (1),
                     (int) stateAtCancel, stopped);
        state.counters["stop_s"] = stopped;
    }
}
/** The whole model-free capture of the six-minute song at 48 kHz or above (resampled while read):
    wall time and peak memory, which must stay under 1 GB. Run one case alone for a clean peak
    figure (about 900 MB at 48 and at 192 kHz: the song is held once, shared by FULL MIX and the
    built song, and the split keeps no complex spectra). */
void SongCaptureSixMinutesPeak (benchmark::State& state)
{
    const int rate = (int) state.range (0);
    auto file = sixMinuteSong();
    if (rate != 48000)
    {
        // The same song at a higher rate: each sample held for rate / 48000 frames (its images
        // above 24 kHz are what the read-time filter has to remove).
        const auto higher = scratch ("six-minutes-" + juce::String (rate) + ".wav");
        if (! higher.existsAsFile())
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (higher.createOutputStream().release(), rate, 2, 16, {}, 0));
            const int factor = rate / 48000;
            juce::AudioBuffer<float> block (2, 48000), wide (2, 48000 * factor);
            for (juce::int64 at = 0; at < reader->lengthInSamples; at += 48000)
            {
                const int n = (int) std::min<juce::int64> (48000, reader->lengthInSamples - at);
                reader->read (&block, 0, n, at, true, true);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n * factor; ++i)
                        wide.setSample (c, i, block.getSample (c, i / factor));
                writer->writeFromAudioSampleBuffer (wide, 0, n * factor);
            }
        }
        file = higher;
    }

    for (auto _ : state)
    {
        ravik::capture::ModelManager manager;
        ravik::capture::CaptureEngine engine (manager);
        engine.setStatusObserver ([] (const juce::String& t, float)
                                  { std::printf ("    %-50s peak so far %.0f MB\n", t.toRawUTF8(), peakMegabytes()); });
        const auto began = Clock::now();
        engine.captureSong (file.getFullPathName());
        const double took = std::chrono::duration<double> (Clock::now() - began).count();
        std::printf ("  six minutes at %d Hz: %.2f s, %d instruments, peak %.0f MB\n", rate, took, engine.instrumentCount(), peakMegabytes());
        state.counters["capture_s"] = took;
    }
    state.counters["peak_MB"] = peakMegabytes();

    // Any six-minute song at any rate has to capture in under 1 GB (1000 MB of resident memory).
    if (peakMegabytes() >= 1000.0)
        state.SkipWithError ("the capture's peak memory reached 1 GB");
}
BENCHMARK (SongCaptureSixMinutesPeak)->Arg (48000)->Arg (192000)->Unit (benchmark::kSecond)->Iterations (1);

BENCHMARK (SongCaptureCancelSixMinutes)
    ->Args ({ 1, 20 })->Args ({ 2, 150 })->Args ({ 2, 1200 })->Args ({ 2, 2500 })->Args ({ 3, 150 })->Args ({ 3, 1500 })
    ->Args ({ 4, 20 })->Args ({ 5, 300 })->Args ({ 5, 2000 })->Unit (benchmark::kSecond)->Iterations (1);

/** Broadband stereo audio. */
juce::AudioBuffer<float> minuteOfAudio (double rate)
{
    juce::AudioBuffer<float> b (2, (int) (60.0 * rate));
    juce::Random random (3);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const float v = (float) (0.3 * std::sin (i * 0.031) + 0.05 * (random.nextFloat() - 0.5f));
        b.setSample (0, i, v);
        b.setSample (1, i, 0.9f * v);
    }
    return b;
}

struct TinyModels
{
    std::vector<std::unique_ptr<ravik::capture::OnnxModel>> separators;
    ravik::capture::OnnxModel demucs, notes;
    bool ok = true;

    TinyModels (const ravik_test::onnx::Shape& separatorShape)
    {
        juce::String error;
        for (int j = 0; j < 4; ++j)
        {
            const auto f = scratch ("separator" + juce::String (j) + ".onnx");
            ravik_test::onnx::writeModel (f, ravik_test::onnx::gainSeparatorModel (separatorShape, separatorShape, (float) (j + 1)));
            separators.push_back (std::make_unique<ravik::capture::OnnxModel>());
            ok = separators.back()->load (f, error) && ok;
        }
        const auto d = scratch ("demucs.onnx");
        ravik_test::onnx::writeModel (d, ravik_test::onnx::gainDemucsModel ({ "sources" }, { { 1, 1, 1, 1, 1, 1 } }));
        ok = demucs.load (d, error) && ok;
        const auto n = scratch ("notes.onnx");
        ravik_test::onnx::writeModel (n, ravik_test::onnx::passThroughNoteModel ({ 1, 43844, 1 }, 172, "note", "onset"));
        ok = notes.load (n, error) && ok;
    }
};

void SpectralSeparationPerMinute (benchmark::State& state)
{
    const bool large = state.range (0) == 2049;
    TinyModels models (large ? ravik_test::onnx::Shape { -1, 1, 2, 2049 } : ravik_test::onnx::Shape { 1, 2, 513, -1 });
    if (! models.ok)
        return state.SkipWithError ("tiny models did not load");

    const double rate = state.range (1);
    const auto audio = minuteOfAudio (rate);
    const char* names[] { "Vocals", "Drums", "Bass", "Other" };
    std::vector<ravik::capture::SpectralSeparator> separators;
    for (int j = 0; j < 4; ++j)
        separators.push_back ({ names[j], models.separators[(size_t) j].get() });

    for (auto _ : state)
    {
        std::vector<ravik::capture::CaptureStem> stems;
        benchmark::DoNotOptimize (ravik::capture::separateSpectral (separators, audio, rate, {}, stems));
    }
}
BENCHMARK (SpectralSeparationPerMinute)->Args ({ 2049, 44100 })->Args ({ 513, 44100 })->Args ({ 2049, 48000 })->Unit (benchmark::kSecond)->Iterations (2);

void SixStemSeparationPerMinute (benchmark::State& state)
{
    TinyModels models ({ 1, 2, 513, -1 });
    if (! models.ok)
        return state.SkipWithError ("tiny models did not load");
    const double rate = state.range (0);
    const auto audio = minuteOfAudio (rate);
    for (auto _ : state)
    {
        std::vector<ravik::capture::CaptureStem> stems;
        benchmark::DoNotOptimize (ravik::capture::separateWithDemucs (models.demucs, audio, rate, {}, stems));
    }
}
BENCHMARK (SixStemSeparationPerMinute)->Arg (44100)->Arg (48000)->Unit (benchmark::kSecond)->Iterations (2);

void NoteTranscriptionPerMinute (benchmark::State& state)
{
    TinyModels models ({ 1, 2, 513, -1 });
    if (! models.ok)
        return state.SkipWithError ("tiny models did not load");
    const auto audio = minuteOfAudio (48000.0);
    for (auto _ : state)
        benchmark::DoNotOptimize (ravik::capture::transcribeWithBasicPitch (models.notes, audio, 48000.0, {}));
}
BENCHMARK (NoteTranscriptionPerMinute)->Unit (benchmark::kSecond)->Iterations (3);

} // namespace
