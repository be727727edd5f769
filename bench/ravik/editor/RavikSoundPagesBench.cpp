// The sound pages at rest and the wavetable drop zone's import time. Run under xvfb-run.
#include "EditorIdle.h"
#include "RavikEditor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

/** The Pro editor open on one tab: the message thread's share of a core with the audio thread
    silent, then with one note held from the start (envelopes, LFO scopes and the SUB line move). */
void BM_SoundPageIdle (benchmark::State& state)
{
    static const char* const names[] = { "synth", "mod", "fx", "instrument", "capture (baseline: no sound page)" };
    const int tab = (int) state.range (0);

    RavikProcessor processor;
    processor.apvts.getParameter ("simple")->setValueNotifyingHost (0.0f);
    processor.apvts.state.setProperty (RavikEditor::uiTabProperty, tab, nullptr);
    // Give the LFOs something to show on every page that has a scope.
    for (int n = 1; n <= 4; ++n)
        if (auto* rate = processor.apvts.getParameter ("lfo" + juce::String (n) + "Rate"))
            rate->setValueNotifyingHost (rate->convertTo0to1 (0.5f * (float) n));

    qrlbench::EditorIdleOptions options;
    options.seconds = 6.0;
    options.demo = [] (juce::AudioBuffer<float>&, juce::MidiBuffer& midi, juce::int64 start) {
        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.8f), 0);
    };

    for (auto _ : state)
    {
        const auto figures = qrlbench::measureEditorIdle (processor, options);
        state.counters["idle_percent"] = 100.0 * figures.silent;
        state.counters["held_note_percent"] = 100.0 * figures.playing;
    }
    state.SetLabel (names[tab]);
}
BENCHMARK (BM_SoundPageIdle)->DenseRange (0, 4)->Iterations (1)->Unit (benchmark::kSecond);

/** Dropping a 20 s, 48 kHz note recording: reading it and capturing a table, on the message thread. */
void BM_ImportTwentySecondNote (benchmark::State& state)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("ravik-import-bench", {});
    folder.createDirectory();
    const auto file = folder.getChildFile ("Held Note.wav");
    {
        constexpr double rate = 48000.0;
        const int length = (int) (20.0 * rate);
        juce::AudioBuffer<float> audio (1, length);
        for (int i = 0; i < length; ++i)
        {
            const double t = (double) i / rate;
            audio.setSample (0, i, (float) (0.5 * std::exp (-0.05 * t) * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)
                                            + 0.15 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * t)));
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, length);
    }

    RavikProcessor processor;
    WavetableDropZone zone (processor);
    for (auto _ : state)
    {
        zone.importFile (file);
        benchmark::DoNotOptimize (zone.getMessage().length());
    }
    state.SetLabel (zone.getMessage().toStdString());
    folder.deleteRecursively();
}
BENCHMARK (BM_ImportTwentySecondNote)->Unit (benchmark::kMillisecond)->Iterations (3);

} // namespace
