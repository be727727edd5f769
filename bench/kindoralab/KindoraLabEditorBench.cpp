#include "EditorIdle.h"

#include "KindoraLabEditor.h"
#include "KindoraLabProcessor.h"

#include <benchmark/benchmark.h>

// The editor's cost on the message thread while it sits open, in either view: run under X
// (xvfb-run). The first half plays silence, the second a gated tone standing in for a vocal,
// which moves the level the backdrop follows.
static void KindoraLabEditor_Idle (benchmark::State& state)
{
    const bool simple = state.range (0) != 0;
    KindoraLabProcessor processor;
    processor.apvts.getParameter ("simple")->setValueNotifyingHost (simple ? 1.0f : 0.0f);

    for (auto _ : state)
    {
        const auto figures = qrlbench::measureEditorIdle (processor);
        state.counters["silent_percent"] = 100.0 * figures.silent;
        state.counters["playing_percent"] = 100.0 * figures.playing;
    }
    state.SetLabel (simple ? "simple" : "pro");
}
BENCHMARK (KindoraLabEditor_Idle)->Arg (1)->Arg (0)->Iterations (1)->Unit (benchmark::kSecond);

// One render of everything behind the children at the design size, as the editor does when the
// level moves.
static void KindoraLabEditor_BackdropRender (benchmark::State& state)
{
    const bool simple = state.range (0) != 0;
    KindoraLabProcessor processor;
    processor.apvts.getParameter ("simple")->setValueNotifyingHost (simple ? 1.0f : 0.0f);
    KindoraLabEditor editor (processor);
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    float level = 0.0f;

    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintBackdrop (g, level);
        level = level > 0.9f ? 0.0f : level + 0.1f;
    }
    state.SetLabel (simple ? "simple" : "pro");
}
BENCHMARK (KindoraLabEditor_BackdropRender)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);
