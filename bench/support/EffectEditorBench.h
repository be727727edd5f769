#pragma once

#include "EditorIdle.h"

#include <benchmark/benchmark.h>

namespace qrlbench
{

/** The editor's cost on the message thread while it sits open, in the view state.range(0) picks
    (1 simple, 0 pro): run under X (xvfb-run). The first half plays silence, the second a gated
    tone standing in for a vocal, which moves what the editor follows. */
template <typename Processor>
void effectEditorIdle (benchmark::State& state)
{
    const bool simple = state.range (0) != 0;
    Processor processor;
    processor.apvts.getParameter ("simple")->setValueNotifyingHost (simple ? 1.0f : 0.0f);

    for (auto _ : state)
    {
        const auto figures = measureEditorIdle (processor);
        state.counters["no_audio_percent"] = 100.0 * figures.noAudio;
        state.counters["no_audio_process_percent"] = 100.0 * figures.noAudioProcess;
        state.counters["silent_percent"] = 100.0 * figures.silent;
        state.counters["playing_percent"] = 100.0 * figures.playing;
    }
    state.SetLabel (simple ? "simple" : "pro");
}

/** One render of everything behind the children at the design size, stepping the level the
    backdrop follows, as the editor does when that level moves. */
template <typename Processor, typename Editor>
void effectEditorBackdropRender (benchmark::State& state)
{
    const bool simple = state.range (0) != 0;
    Processor processor;
    processor.apvts.getParameter ("simple")->setValueNotifyingHost (simple ? 1.0f : 0.0f);
    Editor editor (processor);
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

} // namespace qrlbench
