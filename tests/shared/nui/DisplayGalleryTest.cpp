/*
 * Renders meters, spectrum, traces, panels and tubes off screen, saves the pictures as PNG files
 * and compares chosen pixels with colours worked out from the layout. Widgets are advanced by
 * calling timerCallback a fixed number of times, so the pictures do not depend on the clock. Most
 * tests follow the same path: build the states, paint them to images, join them with strip, write
 * the file, then probe pixels. The probed coordinates repeat the widgets' own geometry, so a
 * layout change means recalculating them here.
 */
#include <gtest/gtest.h>

#include "GainReductionTraceView.h"
#include "LevelMeter.h"
#include "NeonLookAndFeel.h"
#include "PanelPainters.h"
#include "SpectrumView.h"
#include "TubeBank.h"
#include "VuMeter.h"

#include "KitPixels.h"

#include <cmath>

// Paints every display of the kit in its main states into PNG files under gallery/ next to the
// test binary, so a person can look at them, and checks a few pixels whose colours are fixed.
namespace
{

const juce::Colour accent = nui::accents::quorlaneLoud.accent;

juce::File galleryFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("gallery");
    folder.createDirectory();
    return folder;
}

// ASSERT_TRUE returns from this helper only, so a failed write marks the test as failed while its
// pixel checks still run.
void writePng (const juce::Image& image, const juce::String& name)
{
    auto file = galleryFolder().getChildFile (name + ".png");
    // A JUCE FileOutputStream appends to an existing file, so without this a second run would add
    // its PNG data after the old picture.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

template <typename Painter>
juce::Image paintWith (int w, int h, Painter&& painter)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    // The opaque window colour goes down first, so pixels the painter leaves alone can be compared
    // with nui::palette::window.
    g.fillAll (nui::palette::window);
    painter (g);
    return image;
}

/** Images side by side, for one file per display. */
juce::Image strip (const std::vector<juce::Image>& images, int gap = 8)
{
    int w = 0, h = 0;
    for (const auto& im : images)
    {
        w += im.getWidth() + gap;
        h = std::max (h, im.getHeight());
    }
    // The sum holds one gap too many, which is taken off here: four 28 px meters give 4 x 36 - 8 =
    // 136. The lower limit of 1 keeps the size valid for an empty list.
    juce::Image out (juce::Image::ARGB, std::max (1, w - gap), std::max (1, h), true);
    juce::Graphics g (out);
    g.fillAll (juce::Colours::black);
    int x = 0;
    for (const auto& im : images)
    {
        g.drawImageAt (im, x, 0);
        x += im.getWidth() + gap;
    }
    return out;
}

// A macro keeps the line number of the calling test in the failure report and lets callers append
// a message with <<.
#define EXPECT_PIXEL(image, x, y, expected) EXPECT_TRUE (nuitest::pixelNear ((image), (x), (y), (expected), 2))

// Serves the negative checks, where a larger tolerance is the stricter choice: the pixel has to
// differ from the colour by more than that.
bool pixelIs (const juce::Image& image, int x, int y, juce::Colour colour, int tolerance)
{
    return nuitest::pixelNear (image, x, y, colour, tolerance);
}

// Sizes are compared first so that the same coordinates are valid in both images. The pixel
// comparison is exact, with no tolerance.
bool identical (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Amplitude ratio, 20 dB per decade: -18 dB gives about 0.126 and 0 dB gives 1.
float dbToGain (float dB) { return std::pow (10.0f, dB / 20.0f); }

//==============================================================================
TEST (DisplayGallery, LevelMeters)
{
    // Runs the meter on the source for some ticks, then on silence for others, so one helper
    // yields both a held and a falling reading. An empty source skips both phases and shows the
    // meter as constructed.
    auto meterAt = [] (std::function<float()> source, int ticks, int silentTicks)
    {
        nui::LevelMeter meter (accent, "OUT");
        meter.setBounds (0, 0, 28, 200);
        if (source)
        {
            meter.setSource (source);
            for (int i = 0; i < ticks; ++i)
                meter.timerCallback();
            meter.setSource ([] { return 0.0f; });
            for (int i = 0; i < silentTicks; ++i)
                meter.timerCallback();
        }
        return nuitest::paintComponent (meter);
    };

    const auto idle = meterAt ({}, 0, 0);
    const auto steady = meterAt ([] { return dbToGain (-12.0f); }, 5, 0);
    const auto clipping = meterAt ([] { return 1.0f; }, 1, 0);
    // One tick at -3 dB followed by 40 silent ones catches the meter after its fall; the lamp must
    // be dark there because the level never reached full scale.
    const auto falling = meterAt ([] { return dbToGain (-3.0f); }, 1, 40);
    writePng (strip ({ idle, steady, clipping, falling }), "level_meter");

    // Clip lamp core at (W - 5, tb / 2); the peak marker at full scale is pink from y = 15.
    EXPECT_PIXEL (clipping, 23, 7, juce::Colour (0xffff5560).brighter (0.2f));
    EXPECT_PIXEL (clipping, 14, 15, juce::Colour (0xffff5aa3));
    EXPECT_PIXEL (clipping, 14, 16, juce::Colour (0xffff5aa3));
    EXPECT_PIXEL (idle, 23, 7, nui::palette::window) << "no lamp without a source";
    EXPECT_PIXEL (falling, 23, 7, nui::palette::window) << "-3 dB does not clip";
}

TEST (DisplayGallery, VuMeters)
{
    // The 60 ticks give the needle time to settle before painting; the lamp check at exactly 0 VU
    // depends on the reading having arrived. A click on the reference figure moves the reference
    // from -18 to -14, so the same -18 dB input then reads -4 VU.
    auto vuAfter = [] (float level, int ticks, bool flipReference)
    {
        nui::VuMeter meter (accent);
        meter.setBounds (0, 0, 160, 100);
        meter.source = [level] { return level; };
        if (flipReference)
        {
            nuitest::paintComponent (meter); // places the reference figure
            meter.mouseDown (nuitest::mouseEventAt (meter, meter.getReferenceArea().getCentre()));
        }
        for (int i = 0; i < ticks; ++i)
            meter.timerCallback();
        return nuitest::paintComponent (meter);
    };

    const auto rest = vuAfter (0.0f, 60, false);
    const auto zeroVu = vuAfter (dbToGain (-18.0f), 60, false);
    const auto overload = vuAfter (dbToGain (-6.0f), 60, false);
    const auto ref14 = vuAfter (dbToGain (-18.0f), 60, true);
    writePng (strip ({ rest, zeroVu, overload, ref14 }), "vu_meter");

    // Lamp centre (fw - 4, 14): lit red at or above 0 VU, dim ink otherwise.
    EXPECT_PIXEL (overload, 146, 14, juce::Colour (0xffbf4a43));
    EXPECT_PIXEL (zeroVu, 146, 14, juce::Colour (0xffbf4a43));
    EXPECT_FALSE (pixelIs (ref14, 146, 14, juce::Colour (0xffbf4a43), 10)) << "-4 VU at -14";
    EXPECT_FALSE (pixelIs (rest, 146, 14, juce::Colour (0xffbf4a43), 10));

    // Plain cream face in the lower right corner, away from the scale, glare and figures.
    const float t = (88.0f - 5.0f) / 90.0f;
    EXPECT_PIXEL (rest, 150, 88, juce::Colour (0xfff6eed9).interpolatedWith (juce::Colour (0xffddcfae), t));
}

TEST (DisplayGallery, SpectrumViews)
{
    auto noise = [] (float* dest, int count)
    {
        // The generator is seeded anew on each call, so successive ticks receive the same block
        // and the picture is repeatable.
        juce::Random r (7);
        float lp = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            // A one-pole low-pass turns white noise into a falling spectrum; the sine added below
            // advances 0.05 radians per sample, about 351 Hz at 44.1 kHz.
            lp += 0.08f * ((r.nextFloat() * 2.0f - 1.0f) - lp);
            dest[i] = 0.5f * lp + 0.25f * (float) std::sin (0.05 * i);
        }
    };

    nui::SpectrumView playing (accent);
    playing.setName ("OUTPUT SPECTRUM");
    playing.setBounds (0, 0, 420, 160);
    playing.setSources (noise, [] { return 44100.0; });
    playing.addMarker ("ESS", [] { return -6.0f; });
    playing.addMarker ("HARSH", [] { return -10.0f; });
    playing.addMarker ("COMP", [] { return 0.0f; });
    for (int i = 0; i < 60; ++i)
        playing.timerCallback();
    const auto playingImage = nuitest::paintComponent (playing);

    nui::SpectrumView quiet (accent);
    quiet.setBounds (0, 0, 300, 160);
    const auto quietImage = nuitest::paintComponent (quiet);
    writePng (strip ({ playingImage, quietImage }), "spectrum_view");

    // Marker column: 3 markers in a 404 px plot take 108 px at the right; cells of 36 px with a
    // track 0.24 x 32 wide in the middle of each, hanging from y = 6 + 11 + 10 + 2.
    const float column = nui::SpectrumView::markerColumnWidth (404.0f, 3);
    // The probe positions below are derived from this width, so the test stops here if it is
    // wrong.
    ASSERT_FLOAT_EQ (column, 108.0f);
    const int trackTop = 6 + 11 + 12;
    // 8 + 404 - 108 + 18 = 322 is the middle of the first cell; the next two centres are 358 and
    // 394, in the order the markers were added.
    const int essX = (int) (8.0f + 404.0f - column + 18.0f);
    const int harshX = essX + 36;
    EXPECT_PIXEL (playingImage, essX, trackTop + 2, accent);
    EXPECT_PIXEL (playingImage, harshX, trackTop + 2, nui::palette::alert) << "beyond 9 dB";
    EXPECT_PIXEL (playingImage, harshX + 36, trackTop + 2, nui::palette::window.overlaidWith (nui::palette::ink.withAlpha ((juce::uint8) 140)).overlaidWith (nui::palette::dark))
        << "0 dB draws no bar";
}

TEST (DisplayGallery, GainReductionTraces)
{
    nui::GrTraceView empty (accent);
    empty.setBounds (0, 0, 260, 110);
    const auto emptyImage = nuitest::paintComponent (empty);

    nui::GrTraceView view (accent);
    view.title = "ESS / HARSH / COMP";
    view.setBounds (0, 0, 260, 110);
    // The sources capture this counter by reference and the loop below advances the same variable,
    // which is what makes the traces move.
    int tick = 0;
    // A square wave: 12 ticks at -7 dB, then 12 at 0. The next trace swings smoothly between 0 and
    // -6 dB.
    view.addTrace ("ESS", [&tick] { return (tick / 12) % 2 == 0 ? -7.0f : 0.0f; });
    view.addTrace ("HARSH", [&tick] { return -3.0f * (float) (1.0 + std::sin (tick * 0.2)); }, juce::Colour (0xffff5aa3));
    view.addTrace ("AIR", [] { return 6.0f; }, juce::Colour (0xff32baff));
    // Applies to the trace added last, so it has to follow the AIR line directly.
    view.traces.back().inverted = true;
    for (tick = 0; tick < 120; ++tick)
        view.timerCallback();
    const auto tracesImage = nuitest::paintComponent (view);
    writePng (strip ({ emptyImage, tracesImage }), "gain_reduction_traces");

    // Third row: a steady +6 dB boost fills the lower half of its graph, the upper half stays
    // the plain row background.
    const float H = 100.0f - 12.0f;
    const float rowTop = 17.0f + 2.0f * H / 3.0f;
    const float c = H / 3.0f - 2.0f;
    const int gx = 8 + 42 + 60;
    const auto background = nui::palette::window.overlaidWith (nui::palette::ink.withAlpha ((juce::uint8) 140))
                                                .overlaidWith (nui::palette::dark.withAlpha ((juce::uint8) 140));
    EXPECT_PIXEL (tracesImage, gx, (int) (rowTop + 1.0f + 0.2f * c), background);
    EXPECT_PIXEL (tracesImage, gx, (int) (rowTop + 1.0f + 0.8f * c),
                  background.overlaidWith (juce::Colour (0xff32baff).withAlpha ((juce::uint8) 46)));
}

TEST (DisplayGallery, PanelPaintersAreDeterministic)
{
    const juce::Rectangle<int> plate (20, 20, 602, 150);
    auto faceplate = [&] (juce::Graphics& g) { nui::paintFaceplate (g, plate, accent, 4); };
    const auto first = paintWith (642, 200, faceplate);
    // A second painting from the same arguments exposes any dependence on unseeded random numbers
    // or on state left by the first.
    const auto second = paintWith (642, 200, faceplate);
    EXPECT_TRUE (identical (first, second));

    // Pitch (602 - 28) / 4 = 143.5: the first groove's dark line covers exactly pixel 177, with
    // the lit edge to its right; odd columns carry no grain.
    const auto grooveXs = nui::faceplateGrooveXs (plate, 4);
    // Four sections have three grooves between them; the count must hold before the entries are
    // indexed. The first lies at 20 + 14 + 143.5 = 177.5.
    ASSERT_EQ (grooveXs.size(), 3);
    EXPECT_FLOAT_EQ (grooveXs[0], 177.5f);
    EXPECT_FLOAT_EQ (grooveXs[1], 321.0f);
    EXPECT_FLOAT_EQ (grooveXs[2], 464.5f);
    // The plain plate colour is sampled two columns left of the groove, so the groove check needs
    // no fixed plate colour, only the strength of the black laid over it.
    const auto body = first.getPixelAt (175, 95);
    EXPECT_PIXEL (first, 177, 95, body.overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 76)));
    EXPECT_PIXEL (first, 175, 95, first.getPixelAt (179, 95));

    auto capsulesAndPhones = [] (juce::Graphics& g)
    {
        nui::drawCapsule (g, { 10.0f, 10.0f, 40.0f, 12.0f }, juce::Colour (0xff4a4a5e), juce::Colour (0xff0d0d14));
        nui::drawCapsule (g, { 60.0f, 10.0f, 90.0f, 30.0f }, accent.brighter (0.3f), accent.darker (0.6f));
        nui::drawHeadphones (g, { 50.0f, 100.0f }, 60.0f, 0.0f, accent);
        nui::drawHeadphones (g, { 140.0f, 100.0f }, 60.0f, juce::MathConstants<float>::pi, accent);
        nui::drawHeadphones (g, { 210.0f, 100.0f }, 40.0f, 0.5f, juce::Colours::white);
    };
    const auto shapes = paintWith (250, 150, capsulesAndPhones);
    EXPECT_TRUE (identical (shapes, paintWith (250, 150, capsulesAndPhones)));

    writePng (first, "faceplate");
    writePng (shapes, "capsules_and_headphones");

    // Pads centred at (+-0.456 s, -0.204 s) from the centre; upside down at pi. The centre itself
    // lies under the band, not on the glyph.
    EXPECT_PIXEL (shapes, 50 - 27, 100 - 12, accent);
    EXPECT_PIXEL (shapes, 50 + 27, 100 - 12, accent);
    EXPECT_PIXEL (shapes, 50, 100, nui::palette::window);
    EXPECT_PIXEL (shapes, 50, 100 - 30, accent) << "top of the band";
    EXPECT_PIXEL (shapes, 140 - 27, 100 + 12, accent);
    EXPECT_PIXEL (shapes, 140, 100 + 30, accent);
    EXPECT_PIXEL (shapes, 140, 100 - 30, nui::palette::window);
}

TEST (DisplayGallery, TubeBanksAreDeterministic)
{
    const std::vector<juce::Colour> colours { juce::Colour (0xffff5560), juce::Colour (0xffffb13d),
                                              juce::Colour (0xff54e08a), juce::Colour (0xff32baff) };

    // A fresh bank for each picture keeps state from one painting out of the next, so a difference
    // between two calls comes from the painting itself.
    auto bankImage = [&] (int style, std::vector<float> levels)
    {
        nui::TubeBank bank;
        bank.setColours (colours);
        bank.style = style;
        bank.levels = std::move (levels);
        bank.setBounds (0, 0, 240, 80);
        return nuitest::paintComponent (bank);
    };

    std::vector<juce::Image> images;
    for (int style : { 0, 1, 2 })
    {
        const std::vector<float> levels { 0.0f, 0.62f, 0.875f, 1.0f };
        const auto image = bankImage (style, levels);
        EXPECT_TRUE (identical (image, bankImage (style, levels))) << "style " << style;
        images.push_back (image);
    }
    // Only the first tube gets a level while four colours are set, so the other three exercise the
    // fallback. This is the fourth image, read back as images[3] below.
    images.push_back (bankImage (1, { 0.3f })); // the missing levels paint at 0.95
    writePng (strip (images), "tube_bank");

    // Segment stacks: cells of 60 px, stack 14 px wide at x = cell + 23, 36 px high from y = 22;
    // segments 6.75 px high with 3 px gaps. Level 0 still lights the lowest; 0.62 lights two.
    const auto& stacks = images[1];
    // Segments count upwards from the bottom of the stack at y = 58; the centres for j = 0 to 3
    // come out at 54, 44, 35 and 25.
    auto segmentCentreY = [] (int j) { return (int) (22.0f + 36.0f - (float) (j + 1) * 6.75f - 3.0f * (float) j + 3.4f); };
    // The x values are stack centres, cell + 23 + 7, giving 30, 90, 150 and 210. Checking the next
    // segment up as unlit pins the exact number lit, not just the minimum.
    EXPECT_PIXEL (stacks, 30, segmentCentreY (0), colours[0].brighter (0.15f));
    EXPECT_FALSE (pixelIs (stacks, 30, segmentCentreY (1), colours[0].brighter (0.15f), 30));
    EXPECT_PIXEL (stacks, 90, segmentCentreY (1), colours[1].brighter (0.15f));
    EXPECT_FALSE (pixelIs (stacks, 90, segmentCentreY (2), colours[1].brighter (0.15f), 30));
    EXPECT_PIXEL (stacks, 150, segmentCentreY (3), colours[2].brighter (0.15f));

    const auto& shortLevels = images[3];
    EXPECT_PIXEL (shortLevels, 210, segmentCentreY (3), colours[3].brighter (0.15f)) << "0.95 lights four";
}

TEST (DisplayGallery, GlassTubeIsCappedAndCentred)
{
    auto tube = [] (float level)
    {
        // The area is 120 px wide but the tube stays at 30, so it must sit at (120 - 30) / 2 = 45.
        return paintWith (120, 140, [level] (juce::Graphics& g)
                          { nui::drawGlassTube (g, { 0.0f, 10.0f, 120.0f, 110.0f }, juce::Colour (0xffffb13d), level); });
    };
    const auto dark = tube (0.0f);
    const auto lit = tube (1.0f);
    EXPECT_TRUE (identical (lit, tube (1.0f)));
    writePng (strip ({ dark, lit }), "glass_tube");

    // 30 px tube centred at x 45..75: no halo when unlit, so just outside the tube is background.
    EXPECT_PIXEL (dark, 40, 60, nui::palette::window);
    // x = 40 is 5 px outside the glass, so only the halo can change this pixel from the
    // background.
    EXPECT_FALSE (pixelIs (lit, 40, 60, nui::palette::window, 4)) << "the halo";
    EXPECT_PIXEL (dark, 20, 60, nui::palette::window);
}

} // namespace
