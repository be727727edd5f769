/*
 * Measures what the editor costs while its window sits open, in the pro and the simple view, and
 * what one backdrop render costs at two sizes. The idle runs set the view on a processor, then
 * leave the timing to measureEditorIdle, with drumLoop as the signal source, and publish its
 * figures as counters. The render benchmark needs no audio and paints straight into an image.
 */
#include "EditorIdle.h"
#include "RealTime.h"

#include "Dabro4TrackEditor.h"

#include <cmath>

namespace
{

/** A 95 bpm loop: a falling 55 Hz kick on every beat and a noise snare on two and four. */
void drumLoop (juce::AudioBuffer<float>& block, juce::MidiBuffer&, juce::int64 start)
{
    constexpr double rate = 48000.0;
    // Truncated to whole samples: 48000 x 60 / 95 = 30315.8 becomes 30315.
    const auto beat = (juce::int64) (rate * 60.0 / 95.0);
    juce::Random noise ((juce::int64) start);

    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        // Everything follows from the absolute position, so the loop runs on across blocks without
        // stored state. At t = 35115 the beat index is 1, a snare beat, and s is 4800 / 48000 =
        // 0.1 seconds.
        const auto t = start + i;
        const auto inBeat = t % beat;
        const bool snareBeat = ((t / beat) % 2) == 1;
        const double s = (double) inBeat / rate;

        double v = 0.7 * std::exp (-s * 9.0) * std::sin (juce::MathConstants<double>::twoPi * (55.0 + 90.0 * std::exp (-s * 30.0)) * s);
        if (snareBeat)
            v += 0.35 * std::exp (-s * 22.0) * (noise.nextFloat() * 2.0 - 1.0);

        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            block.setSample (ch, i, (float) v);
    }
}

void setSimple (Dabro4TrackProcessor& processor, bool simple)
{
    if (auto* p = processor.apvts.getParameter ("simple"))
        p->setValueNotifyingHost (simple ? 1.0f : 0.0f);
}

void idle (benchmark::State& state, bool simple)
{
    Dabro4TrackProcessor processor;
    setSimple (processor, simple);
    qrlbench::EditorIdleOptions options;
    options.seconds = 20.0; // ten seconds silent, then ten with the loop
    options.demo = drumLoop;

    for (auto _ : state)
    {
        const auto figures = qrlbench::measureEditorIdle (processor, options);
        state.counters["silent_percent"] = 100.0 * figures.silent;
        state.counters["playing_percent"] = 100.0 * figures.playing;
    }
}

} // namespace

static void Dabro4TrackEditor_IdlePro (benchmark::State& state)    { idle (state, false); }
static void Dabro4TrackEditor_IdleSimple (benchmark::State& state) { idle (state, true); }
// One iteration is a whole 20 second measurement, so the count is fixed to keep the library from
// repeating it.
BENCHMARK (Dabro4TrackEditor_IdlePro)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (Dabro4TrackEditor_IdleSimple)->Iterations (1)->Unit (benchmark::kSecond);

// One full render of the painted backdrop (what a resize or a view change costs).
static void Dabro4TrackEditor_BackdropRender (benchmark::State& state)
{
    Dabro4TrackProcessor processor;
    setSimple (processor, false);
    Dabro4TrackEditor editor (processor);
    editor.setDisplayQuery ([] { return std::optional<nui::FittedEditor::DisplayArea>(); });
    editor.applyFitScale();
    editor.setSize ((int) state.range (0), (int) state.range (1));

    // Sized from the editor rather than from the arguments, so the image fits whatever size the
    // editor settled on.
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintBackdrop (g);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (Dabro4TrackEditor_BackdropRender)->Args ({ 1320, 720 })->Args ({ 1800, 1040 })->Unit (benchmark::kMillisecond);
