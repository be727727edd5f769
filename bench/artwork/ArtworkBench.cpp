// Frame times of the backdrop artwork with the software renderer: every style at its product's
// default size, the four layers one by one, and the small repaint an idle editor makes.
#include <HeroArt.h>
#include <PathShadow.h>

#include <benchmark/benchmark.h>

namespace
{

// One row of the table below. The style field is the number handed to the art calls, while the
// benchmarks pick a row by its position.
struct Product
{
    int style;
    int width, height;
    float band;
};

// Row n must hold style n: the benchmarks index this table with their style argument, and the
// reported name shows that argument, not the row's own field. A ninth row would also need a higher
// bound in frameArguments, whose loop stops before 8.
const Product products[] = {
    { 0, 1300, 640, 96.0f }, { 1, 1320, 720, 100.0f }, { 2, 1140, 660, 96.0f }, { 3, 1280, 620, 96.0f },
    { 4, 1220, 720, 96.0f }, { 5, 1300, 640, 96.0f },  { 6, 1300, 640, 96.0f }, { 7, 1360, 800, 96.0f },
};

const juce::Colour primary (0xff2fdcc6), secondary (0xff32baff), tertiary (0xff54e08a);

// These values travel through the benchmark arguments as plain integers and are cast back in
// frame. The loop in frameArguments walks from allLayers to foreground, so the numbers must stay
// contiguous and a new layer belongs between those two.
enum Layer
{
    allLayers,
    baseClipped,
    baseUnclipped,
    vignette,
    overlay,
    foreground,
};

void paintLayer (juce::Graphics& g, const Product& p, Layer layer, bool simple)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) p.width, (float) p.height);
    // The scene is built inside the timed call for each layer, even for those that do not read it
    // here, such as the vignette and the foreground.
    const auto scene = art::HeroScene::make (area, primary, secondary, tertiary, p.band, simple, p.style == 6);

    switch (layer)
    {
        case allLayers:
            art::paintHeroArt (g, area, primary, secondary, tertiary, p.band, p.style, simple);
            break;
        case baseClipped:
        {
            // The saved state drops the clip again when this case ends. Working out the visible
            // region is timed too, so the difference from baseUnclipped is the net gain of
            // clipping.
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (art::heroBaseVisibleRegion (area, p.style, p.band));
            art::heroBasePainter (p.style) (g, scene);
            break;
        }
        case baseUnclipped:
            art::heroBasePainter (p.style) (g, scene);
            break;
        case vignette:
        {
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (art::heroBaseVisibleRegion (area, p.style, p.band));
            // A style without a vignette still pays for the scene, the region and the clip, so its
            // figure is that overhead alone.
            if (art::heroStyleHasVignette (p.style))
                art::paintHeroVignette (g, area);
            break;
        }
        case overlay:
            art::paintHeroOverlay (g, area, p.style, p.band, primary, scene.cx, scene.cy, scene.s, scene.hero, simple);
            break;
        case foreground:
            art::paintHeroForeground (g, area, p.style, primary);
            break;
    }
}

void frame (benchmark::State& state)
{
    const auto& p = products[state.range (0)];
    const auto layer = (Layer) state.range (1);
    const bool simple = state.range (2) != 0;
    juce::Image image (juce::Image::ARGB, p.width, p.height, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        paintLayer (g, p, layer, simple);
        benchmark::ClobberMemory();
    }
    // Inverting the rate turns it into milliseconds per frame: 200 iterations in one second make
    // 0.2 per second, whose inverse is 5 ms.
    state.counters["ms"] = benchmark::Counter ((double) state.iterations() * 1.0e-3,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void frameArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "style", "layer", "simple" });
    for (int style = 0; style < 8; ++style)
        for (int layer = allLayers; layer <= foreground; ++layer)
            b->Args ({ style, layer, 1 });
    b->Args ({ 5, allLayers, 0 });
    b->Args ({ 6, allLayers, 0 });
    b->Unit (benchmark::kMillisecond);
}

BENCHMARK (frame)->Apply (frameArguments);

/** What an idle editor repaints: a 120 x 120 dirty region of the HalvioTune window. */
void dirtyRegion (benchmark::State& state)
{
    const auto& p = products[state.range (0)];
    juce::Image image (juce::Image::ARGB, p.width, p.height, true, juce::SoftwareImageType());
    // The last square spans rows 520 to 640, so it touches the bottom edge of styles 0 and 5 but
    // ends 80 rows above that of style 4.
    const juce::Rectangle<int> dirty[] = { { 590, 300, 120, 120 }, { 0, 0, 120, 120 }, { 600, 520, 120, 120 } };
    const auto region = dirty[state.range (1)];

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (region);
        art::paintHeroArt (g, { 0.0f, 0.0f, (float) p.width, (float) p.height }, primary, secondary, tertiary, p.band,
                           p.style, true);
        benchmark::ClobberMemory();
    }
}

BENCHMARK (dirtyRegion)->ArgNames ({ "style", "where" })->ArgsProduct ({ { 5, 0, 4 }, { 0, 1, 2 } })->Unit (benchmark::kMicrosecond);

/** The framework's drop shadow against ours, for the HalvioTune frame outline. */
void frameShadow (benchmark::State& state)
{
    const bool framework = state.range (0) != 0;
    const juce::Rectangle<float> area (0.0f, 0.0f, 1300.0f, 640.0f);
    const auto outline = art::makeHeroFramePath (area, 5);
    // The cast selects the overload that takes 0 to 255, giving an opacity of 217 / 255, about
    // 0.85.
    const auto colour = juce::Colours::black.withAlpha ((juce::uint8) 217);
    juce::Image image (juce::Image::ARGB, 1300, 640, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        if (framework)
            juce::DropShadow (colour, 18, { 0, 6 }).drawForPath (g, outline);
        else
            art::drawPathShadow (g, outline, colour, 18, { 0, 6 });
        benchmark::ClobberMemory();
    }
}

BENCHMARK (frameShadow)->ArgName ("framework")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

} // namespace

namespace
{
/** Our shadow limited to the frame's top band only, to see the cost per pixel of the blur. */
void bandShadow (benchmark::State& state)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 1300.0f, 640.0f);
    const auto outline = art::makeHeroFramePath (area, 5);
    juce::Image image (juce::Image::ARGB, 1300, 640, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        // The cost per pixel comes from the difference between two heights: going from 53 to 115
        // rows adds 62 x 1300 = 80600 pixels, and costs that do not depend on the height cancel
        // out.
        g.reduceClipRegion (0, 0, 1300, (int) state.range (0));
        art::drawPathShadow (g, outline, juce::Colours::black, 18, { 0, 6 });
        benchmark::ClobberMemory();
    }
}
BENCHMARK (bandShadow)->Arg (53)->Arg (115)->Arg (640)->Unit (benchmark::kMillisecond);
} // namespace
