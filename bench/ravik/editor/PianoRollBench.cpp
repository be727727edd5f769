// The piano roll with a large song: one full paint, the worst hit test (a miss visits every
// note of the lane) and one publication of an edit over four-minute stems.
#include "PianoRoll.h"

#include <benchmark/benchmark.h>

namespace
{

std::shared_ptr<ravik::Song> largeSong (bool withStems)
{
    auto song = std::make_shared<ravik::Song>();
    for (int l = 0; l < 4; ++l)
    {
        ravik::SongLane lane;
        lane.name = "LANE " + juce::String (l);
        for (int i = 0; i < 2500; ++i)
            lane.notes.push_back ({ 0.1 * i + 0.02 * l, 0.08, 40 + (i * 5 + l * 7) % 40, 0.4f + 0.1f * (float) (i % 5) });
        song->lanes.push_back (std::move (lane));
    }
    if (withStems)
    {
        const int samples = 48000 * 240;
        song->mixMinus.setSize (2, samples);
        song->fullMix.setSize (2, samples);
        song->mixMinus.clear();
        song->fullMix.clear();
    }
    return song;
}

struct RollBench
{
    explicit RollBench (bool withStems)
    {
        processor.setSong (largeSong (withStems));
        roll.setSize (1252, 260);
        roll.reload (false);
        // The whole song across the view: every note is a candidate for drawing.
        roll.setView (0.0, 0.2, 60.0f);
    }
    ~RollBench() { processor.setSong (nullptr); }

    RavikProcessor processor;
    ravik::PianoRoll roll { processor, juce::Colour (0xFF2FDCC6) };
};

void BM_PianoRollPaint (benchmark::State& state)
{
    RollBench bench (false);
    juce::Image image (juce::Image::ARGB, 1252, 260, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        bench.roll.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
    state.SetLabel ("10000 notes on 4 lanes, 1252 x 260");
}
BENCHMARK (BM_PianoRollPaint)->Unit (benchmark::kMillisecond);

void BM_PianoRollNoteAtMiss (benchmark::State& state)
{
    RollBench bench (false);
    bool resize = false;
    for (auto _ : state)
        benchmark::DoNotOptimize (bench.roll.noteAt ({ -100.0f, 130.0f }, resize));
    state.SetLabel ("miss over 2500 notes");
}
BENCHMARK (BM_PianoRollNoteAtMiss)->Unit (benchmark::kMicrosecond);

void BM_PianoRollCommit (benchmark::State& state)
{
    RollBench bench (true);
    for (auto _ : state)
        bench.roll.commit();
    state.SetLabel ("4-minute 48 kHz stereo stems, 10000 notes");
}
BENCHMARK (BM_PianoRollCommit)->Unit (benchmark::kMillisecond)->Iterations (5);

} // namespace
