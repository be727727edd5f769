#include "EditorIdle.h"
#include "RealTime.h"

#include "DovetoneFixEditor.h"

#include <cstdlib>

namespace
{

// The preset bar's user folder goes to a throw-away home, never the real one.
const bool homeMoved = [] {
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("dovetone-bench-home-" + juce::Uuid().toString());
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    return true;
}();

void setSimple (DovetoneFixProcessor& processor, bool simple)
{
    processor.apvts.getParameter ("simple")->setValueNotifyingHost (simple ? 1.0f : 0.0f);
}

// The open window's cost on the message thread, with silence and then with the demo signal.
void DovetoneFixEditor_Idle (benchmark::State& state)
{
    DovetoneFixProcessor processor;
    setSimple (processor, state.range (0) != 0);
    qrlbench::EditorIdleOptions options;
    options.seconds = 20.0;   // ten seconds of each half

    for (auto _ : state)
    {
        const auto figures = qrlbench::measureEditorIdle (processor, options);
        state.counters["no_audio_percent"] = 100.0 * figures.noAudio;
        state.counters["no_audio_process_percent"] = 100.0 * figures.noAudioProcess;
        state.counters["silent_percent"] = 100.0 * figures.silent;
        state.counters["playing_percent"] = 100.0 * figures.playing;
    }
    state.SetLabel (state.range (0) != 0 ? "simple" : "pro");
}
BENCHMARK (DovetoneFixEditor_Idle)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kSecond);

// The floor under the figures above: an empty window of the same size.
void DovetoneFixEditor_EmptyWindowIdle (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto [messageThread, process] = qrlbench::measureEmptyWindowIdle (DovetoneFixEditor::designWidth,
                                                                                DovetoneFixEditor::designHeight);
        state.counters["message_thread_percent"] = 100.0 * messageThread;
        state.counters["process_percent"] = 100.0 * process;
    }
}
BENCHMARK (DovetoneFixEditor_EmptyWindowIdle)->Iterations (1)->Unit (benchmark::kSecond);

// One whole window, backdrop and every child, at the design size.
void DovetoneFixEditor_FullRepaint (benchmark::State& state)
{
    DovetoneFixProcessor processor;
    setSimple (processor, state.range (0) != 0);
    DovetoneFixEditor editor (processor);
    editor.setDisplayQuery ([] { return std::optional<nui::FittedEditor::DisplayArea>(); });
    editor.setSize (1220, 720);
    juce::Image image (juce::Image::ARGB, 1220, 720, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (100, 100));
    }
    state.SetLabel (state.range (0) != 0 ? "simple" : "pro");
}
BENCHMARK (DovetoneFixEditor_FullRepaint)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// The backdrop alone (what the editor's own paint draws under the children).
void DovetoneFixEditor_BackdropPaint (benchmark::State& state)
{
    DovetoneFixProcessor processor;
    setSimple (processor, false);
    DovetoneFixEditor editor (processor);
    editor.setSize (1220, 720);
    juce::Image image (juce::Image::ARGB, 1220, 720, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (100, 100));
    }
}
BENCHMARK (DovetoneFixEditor_BackdropPaint)->Unit (benchmark::kMillisecond);

} // namespace
