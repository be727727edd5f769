#include "EditorIdle.h"
#include "RealTime.h"

#include "RavikProcessor.h"

// The editor's cost on the message thread while it sits open: run under X (xvfb-run).
static void RavikEditor_Idle (benchmark::State& state)
{
    RavikProcessor processor;
    qrlbench::EditorIdleOptions options;
    options.demo = [] (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi, juce::int64 start)
    {
        // A chord every half second, released after a quarter.
        const juce::int64 period = 24000;
        const auto at = start % period;
        const auto n = block.getNumSamples();
        if (at < n)
            for (int note : { 48, 55, 60, 64 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        if (at >= period / 2 && at < period / 2 + n)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    };

    for (auto _ : state)
    {
        const auto figures = qrlbench::measureEditorIdle (processor, options);
        state.counters["silent_percent"] = 100.0 * figures.silent;
        state.counters["playing_percent"] = 100.0 * figures.playing;
    }
}
BENCHMARK (RavikEditor_Idle)->Iterations (1)->Unit (benchmark::kSecond);

// The editor open in Pro mode on SYNTH (0, the frame's baseline), CAPTURE (4) or SONG (5), the
// song not playing.
static void RavikEditor_IdleOnPage (benchmark::State& state)
{
    RavikProcessor processor;
    processor.apvts.getParameter ("simple")->setValueNotifyingHost (0.0f);
    processor.apvts.state.setProperty ("uiTab", (int) state.range (0), nullptr);
    qrlbench::EditorIdleOptions options;
    options.seconds = 6.0;

    for (auto _ : state)
    {
        const auto figures = qrlbench::measureEditorIdle (processor, options);
        state.counters["silent_percent"] = 100.0 * figures.silent;
        state.counters["playing_percent"] = 100.0 * figures.playing;
    }
    state.SetLabel (state.range (0) == 0 ? "synth" : state.range (0) == 4 ? "capture" : "song");
}
BENCHMARK (RavikEditor_IdleOnPage)->Arg (0)->Arg (4)->Arg (5)->Iterations (1)->Unit (benchmark::kSecond);
