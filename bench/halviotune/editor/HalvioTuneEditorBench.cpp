#include "EditorIdle.h"

#include "HalvioTuneLiteEditor.h"
#include "HalvioTuneLiteProcessor.h"
#include "PitchGraph.h"

#include <benchmark/benchmark.h>

namespace
{
    void setSwitch (HalvioTuneLiteProcessor& p, const char* id, bool on)
    {
        p.getValueTreeState().getParameter (id)->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    /** A sung-like line for the idle run: a 220 Hz voice with vibrato and a gentle gate, so the
        corrector is confident and the graph receives points. */
    void voiceDemo (juce::AudioBuffer<float>& block, juce::MidiBuffer&, juce::int64 start)
    {
        double phase = 0.0;
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const double t = (double) (start + i) / 48000.0;
            const double hz = 220.0 * std::pow (2.0, 0.3 / 12.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 5.0 * t));
            phase = 2.0 * juce::MathConstants<double>::pi * hz * t;
            const float v = 0.25f * (float) (std::sin (phase) + 0.4 * std::sin (2.0 * phase) + 0.2 * std::sin (3.0 * phase));
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                block.setSample (ch, i, v);
        }
    }

    void measureIdle (benchmark::State& state, bool simple)
    {
        HalvioTuneLiteProcessor processor;
        setSwitch (processor, "simple", simple);
        setSwitch (processor, "graph", true);
        qrlbench::EditorIdleOptions options;
        options.demo = voiceDemo;

        for (auto _ : state)
        {
            const auto figures = qrlbench::measureEditorIdle (processor, options);
            state.counters["silent_percent"] = 100.0 * figures.silent;
            state.counters["playing_percent"] = 100.0 * figures.playing;
        }
    }
}

// The message thread's share of one core while the window sits open, silent then playing.
static void HalvioTuneEditor_IdleSimple (benchmark::State& state) { measureIdle (state, true); }
static void HalvioTuneEditor_IdleProGraph (benchmark::State& state) { measureIdle (state, false); }
BENCHMARK (HalvioTuneEditor_IdleSimple)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (HalvioTuneEditor_IdleProGraph)->Iterations (1)->Unit (benchmark::kSecond);

// One graph tick that brings a point and so rebuilds the bars over a full 30000-point history.
static void HalvioTuneEditor_GraphTickFullHistory (benchmark::State& state)
{
    HalvioTuneLiteProcessor processor;
    htune::PitchGraph graph (processor, juce::Colour (0xffe6192e));
    graph.stopTimer();
    graph.setSize (1204, 250);
    auto& fifo = processor.getEngine().getGraphFifo();

    // Notes change every 32 points, so the history holds about a thousand bars.
    int pushed = 0;
    const auto pointAt = [] (int i) { return htune::GraphPoint { (float) i * 0.01f, 60.0f + (float) ((i / 32) % 12), 60.0f + (float) ((i / 32) % 12), 0.9f }; };
    while (graph.getHistory().size() < (size_t) htune::PitchGraph::historyLimit)
    {
        for (int i = 0; i < htune::PitchGraph::maxPointsPerTick; ++i)
            fifo.push (pointAt (pushed++));
        graph.timerCallback();
    }

    for (auto _ : state)
    {
        fifo.push (pointAt (pushed++));
        graph.timerCallback();
        benchmark::DoNotOptimize (graph.getSegments().data());
    }
    state.counters["segments"] = (double) graph.getSegments().size();
}
BENCHMARK (HalvioTuneEditor_GraphTickFullHistory)->Unit (benchmark::kMicrosecond);

// One whole paint of the window (backdrop and every visible widget) at the design size.
static void HalvioTuneEditor_FullPaint (benchmark::State& state)
{
    HalvioTuneLiteProcessor processor;
    setSwitch (processor, "simple", state.range (0) != 0);
    HalvioTuneLiteEditor editor (processor);
    editor.setSize (1300, 640);
    juce::Image image (juce::Image::ARGB, 1300, 640, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }
}
BENCHMARK (HalvioTuneEditor_FullPaint)->Arg (0)->Arg (1)->ArgName ("simple")->Unit (benchmark::kMillisecond);
