// Frame times of the Ravik editor with the software renderer at its default size: building it up
// to its first full paint, a full repaint of each view, and the MIDI export of a large song.
#include "RavikEditor.h"
#include "SongMidiFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{

/** Points HOME at a fresh folder before anything reads it, and removes it at exit. */
struct TemporaryHome
{
    TemporaryHome()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("ravik-bench-home", {});
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~TemporaryHome() { folder.deleteRecursively(); }
    juce::File folder;
};

const TemporaryHome home;

void setSimple (RavikProcessor& processor, bool simple)
{
    processor.apvts.getParameter ("simple")->setValueNotifyingHost (simple ? 1.0f : 0.0f);
}

std::unique_ptr<RavikEditor> makeEditor (RavikProcessor& processor)
{
    auto editor = std::make_unique<RavikEditor> (processor);
    editor->setDisplayQuery ([] { return std::optional<nui::FittedEditor::DisplayArea>(); });
    editor->applyFitScale();
    editor->setSize (1360, 800);
    return editor;
}

void paintInto (juce::Image& image, RavikEditor& editor)
{
    juce::Graphics g (image);
    editor.paintEntireComponent (g, true);
}

void BM_ConstructionToFirstPaint (benchmark::State& state)
{
    RavikProcessor processor;
    setSimple (processor, state.range (0) != 0);
    juce::Image image (juce::Image::ARGB, 1360, 800, true);

    for (auto _ : state)
    {
        auto editor = makeEditor (processor);
        paintInto (image, *editor);
        benchmark::DoNotOptimize (image.getPixelAt (100, 100));
    }
    state.SetLabel (state.range (0) != 0 ? "simple" : "pro");
}
BENCHMARK (BM_ConstructionToFirstPaint)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond)->Iterations (5);

void BM_FullRepaint (benchmark::State& state)
{
    static const char* const views[] = { "simple", "synth", "mod", "fx", "instrument", "capture", "song" };
    const int view = (int) state.range (0);

    RavikProcessor processor;
    setSimple (processor, view == 0);
    auto editor = makeEditor (processor);
    if (view > 0)
        editor->selectTab (view - 1);

    juce::Image image (juce::Image::ARGB, 1360, 800, true);
    paintInto (image, *editor); // builds the backdrop image once, as the first frame on screen does

    for (auto _ : state)
    {
        paintInto (image, *editor);
        benchmark::DoNotOptimize (image.getPixelAt (100, 100));
    }
    state.SetLabel (views[view]);
}
BENCHMARK (BM_FullRepaint)->DenseRange (0, 6)->Unit (benchmark::kMillisecond);

void BM_SongMidiExport (benchmark::State& state)
{
    ravik::Song song;
    song.tempo = 97.26;
    for (int l = 0; l < 8; ++l)
    {
        ravik::SongLane lane;
        lane.name = "LANE " + juce::String (l);
        for (int i = 0; i < 1250; ++i)
            lane.notes.push_back ({ 0.13 * i + 0.01 * l, 0.1, 36 + (i * 7 + l) % 60, 0.3f + 0.5f * (float) (i % 5) / 5.0f });
        song.lanes.push_back (std::move (lane));
    }

    for (auto _ : state)
    {
        juce::MemoryOutputStream out (1 << 20);
        const auto file = ravik::makeSongMidiFile (song, -1);
        benchmark::DoNotOptimize (file.writeTo (out, 1));
        benchmark::DoNotOptimize (out.getDataSize());
    }
    state.SetLabel ("10000 notes on 8 lanes");
}
BENCHMARK (BM_SongMidiExport)->Unit (benchmark::kMillisecond);

} // namespace
