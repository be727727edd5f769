/*
 * Renders the editor into images and checks pixels where bounds alone cannot show a mistake:
 * faceplate, section header, shade band, noir colours and a forced note bar. The tests paint
 * either the backdrop alone or the whole component tree, then compare two images or a few sample
 * points with colour thresholds. Some images are also written as PNG files for people to inspect.
 * As open replaces the previous editor, tests that compare views take the image or area they need
 * before they open the next one.
 */
#include "EditorFixture.h"
#include "HeroArt.h"
#include "KitPixels.h"

namespace
{
    // Together with the other two colours in paintArtOnly this has to match what the editor passes
    // to the artwork; otherwise the shade band test would count differences in the art as shading.
    const juce::Colour accent { 0xffe6192e };

    /** The editor's own backdrop, without its children. */
    juce::Image paintBackdrop (HalvioTuneLiteEditor& e)
    {
        juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
        juce::Graphics g (image);
        e.paint (g);
        return image;
    }

    /** The artwork alone, as the editor asks for it. */
    juce::Image paintArtOnly (int w, int h, int style, bool simple)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        art::paintHeroArt (g, { 0.0f, 0.0f, (float) w, (float) h }, accent, juce::Colour (0xff8f1020), juce::Colour (0xffff5560),
                           96.0f, style, simple);
        return image;
    }

    // Sum of the absolute red, green and blue differences, from 0 to 765, with alpha ignored. For
    // example (10, 20, 30) against (13, 18, 30) gives 3 + 2 + 0 = 5.
    int channelDistance (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    }

    // A pixel counts only when its distance is above the tolerance, so a distance of exactly 12
    // still passes as equal by default.
    int countDifferent (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 12)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > tolerance ? 1 : 0;
        return count;
    }

    void writePng (const juce::Image& image, const juce::String& name)
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
        auto file = folder.getChildFile (name + ".png");
        // FileOutputStream appends to an existing file, so a picture left by an earlier run has to
        // go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        // ASSERT leaves only this helper; the calling test goes on, already marked as failed.
        ASSERT_TRUE (out.openedOk() && png.writeImageToStream (image, out)) << file.getFullPathName();
    }
}

using EditorPixels = EditorFixture;

TEST_F (EditorPixels, KeyStatesAreWrittenForPeopleToLookAt)
{
    struct State { const char* name; bool simple, graph, noir; int scale; };
    const State states[] {
        { "halviotune_simple", true, false, false, 1 },
        { "halviotune_simple_custom", true, false, false, 3 },
        { "halviotune_pro", false, false, false, 1 },
        { "halviotune_pro_graph", false, true, false, 1 },
        { "halviotune_pro_noir_custom", false, false, true, 3 },
    };
    for (const auto& s : states)
    {
        // open sets simple, graph, live and scale but not noir, so noir is written for every row
        // and cannot carry over from the one before.
        set ("noir", s.noir ? 1.0f : 0.0f);
        auto& e = open (s.simple, s.graph, false, s.scale);
        const auto image = nuitest::paintComponent (e);
        EXPECT_EQ (image.getWidth(), 1300);
        writePng (image, s.name);
    }
}

TEST_F (EditorPixels, FaceplateIsPaintedInsideItsAreaInProAndNotInSimple)
{
    auto& pro = open (false);
    // A copy, because the next open destroys the editor that pro refers to. The simple view later
    // needs this rectangle too, as its own faceplate area is empty.
    const auto plate = pro.getFaceplateArea();
    const auto withPlate = paintBackdrop (pro);

    auto& proGraph = open (false, true);
    const auto withoutPlate = paintBackdrop (proGraph);

    // The 4 px inset leaves the plate's edges out. More than half of 1204 x 250, that is over
    // 150500 pixels, must differ.
    EXPECT_GT (countDifferent (withPlate, withoutPlate, plate.reduced (4)), plate.getWidth() * plate.getHeight() / 2)
        << "the plate covers its area";
    // Away from the plate and its drop shadow nothing changes.
    EXPECT_EQ (countDifferent (withPlate, withoutPlate, { 0, 0, 1300, plate.getY() - 24 }), 0);
    // The plate ends at y 464, so this compares rows 488 to 639; the check above covers rows 0 to
    // 189.
    EXPECT_EQ (countDifferent (withPlate, withoutPlate, { 0, plate.getBottom() + 24, 1300, 640 - plate.getBottom() - 24 }), 0);

    // The simple view's backdrop there is the dark shade band, no metal plate.
    auto& simple = open (true);
    const auto simpleImage = paintBackdrop (simple);
    const auto centre = plate.getCentre();
    EXPECT_LT (simpleImage.getPixelAt (centre.x, centre.y).getBrightness(), 0.12f);
    EXPECT_GT (withPlate.getPixelAt (centre.x, centre.y).getBrightness(), simpleImage.getPixelAt (centre.x, centre.y).getBrightness() + 0.05f);
}

TEST_F (EditorPixels, SectionHeaderOnlyInPro)
{
    const juce::Rectangle<int> header (56, 186, 1188, 24);
    // Counts clearly red pixels: red above 120 and more than twice green. The accent passes with
    // red 230 and green 25, while a grey of any brightness fails because its red equals its green.
    const auto accentPixels = [&header] (const juce::Image& image)
    {
        int count = 0;
        for (int y = header.getY(); y < header.getBottom(); ++y)
            for (int x = header.getX(); x < header.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                count += (c.getRed() > 120 && c.getRed() > 2 * c.getGreen()) ? 1 : 0;
            }
        return count;
    };

    EXPECT_GT (accentPixels (paintBackdrop (open (false, true))), 40);
    EXPECT_EQ (accentPixels (paintBackdrop (open (true))), 0);
}

TEST_F (EditorPixels, ShadeBandEnds100Or186PxAboveTheBottom)
{
    // Beside the faceplate (x 36) only the art and the band are painted, so what the editor adds
    // to the bare art is the band.
    struct Case { bool simple; int end; };
    // The ends follow from the height of 640: 640 - 100 = 540 for pro and 640 - 186 = 454 for
    // simple.
    for (const auto& c : { Case { false, 540 }, Case { true, 454 } })
    {
        // The art is painted with the same simple flag as the editor, so that only the band is
        // left as a difference.
        const auto art = paintArtOnly (1300, 640, 5, c.simple);
        const auto editorImage = paintBackdrop (open (c.simple));
        const auto shade = [&] (int y) { return channelDistance (art.getPixelAt (36, y), editorImage.getPixelAt (36, y)); };

        // Halfway down the band: y 330 in pro and y 287 in simple. The shade must be plain there
        // (above 8), while up to 2 is accepted as no shade outside the band.
        const int middle = (120 + c.end) / 2;
        EXPECT_GT (shade (middle), 8) << "simple " << c.simple;
        // ASSERT stops at the first bad row instead of reporting up to 186 of them.
        for (int y = c.end; y < 640; ++y)
            ASSERT_LE (shade (y), 2) << "simple " << c.simple << " y " << y;
        for (int y = 0; y < 120; ++y)
            ASSERT_LE (shade (y), 2) << "simple " << c.simple << " y " << y;
    }

    // At y 430 the pro band is at full strength while the simple one has already faded out.
    const auto proArt = paintArtOnly (1300, 640, 5, false);
    const auto simpleArt = paintArtOnly (1300, 640, 5, true);
    // Row 430 lies 110 px above the end of the pro band but only 24 px above the end of the simple
    // one.
    EXPECT_GT (channelDistance (proArt.getPixelAt (36, 430), paintBackdrop (open (false)).getPixelAt (36, 430)), 8);
    EXPECT_LE (channelDistance (simpleArt.getPixelAt (36, 430), paintBackdrop (open (true)).getPixelAt (36, 430)), 2);
}

TEST_F (EditorPixels, NoirRecoloursThePanel)
{
    auto& e = open (false);
    const auto day = paintBackdrop (e);
    // Set while the editor is open and painted again without running messages, so the new colours
    // have to be in place by the next paint.
    set ("noir", 1.0f);
    const auto night = paintBackdrop (e);

    // Right of the faceplate, which ends at x 1252, so the sample shows the panel and not the
    // plate.
    const juce::Point<int> insidePanel (1280, 320);
    EXPECT_GT (channelDistance (day.getPixelAt (insidePanel.x, insidePanel.y), night.getPixelAt (insidePanel.x, insidePanel.y)), 12);
    EXPECT_GT (countDifferent (day, night, { 0, 0, 1300, 640 }), 10000);
}

TEST_F (EditorPixels, ForcedNoteBarSitsOnItsRow)
{
    auto& e = open (false, true);
    auto& graph = e.getPitchGraph();
    // Ticks are run by hand below, so the graph takes in points and overrides at known moments.
    graph.stopTimer();

    auto& fifo = processor->getEngine().getGraphFifo();
    // 65 points from position 8 to 10 in steps of 1/32 give a steady sung note 64, on which the
    // forced bar can be laid.
    for (int i = 0; i <= 64; ++i)
        fifo.push ({ 8.0f + (float) i / 32.0f, 64.0f, 64.0f, 0.9f });
    graph.timerCallback();
    processor->setGraphOverrides ({ { 8.5, 9.5, 67 } });
    graph.timerCallback(); // no new points: the view's copy is refreshed on the next press or points
    fifo.push ({ 10.0f, 64.0f, 64.0f, 0.9f });
    graph.timerCallback();
    // Must hold before element 0 is read below.
    ASSERT_EQ (graph.getOverrides().size(), 1u);

    const auto bar = graph.barFor (graph.getOverrides()[0]);
    const auto image = nuitest::paintComponent (e);
    writePng (image, "halviotune_pro_graph_override");

    // barFor answers in the graph's own coordinates, while the image covers the whole editor, so
    // the graph's position is added.
    const auto centre = (bar.getCentre() + graph.getPosition().toFloat()).toInt();
    const auto c = image.getPixelAt (centre.x, centre.y);
    EXPECT_GT (c.getRed(), 110) << c.toDisplayString (true);
    EXPECT_LT (c.getGreen(), 60) << c.toDisplayString (true);

    // Three rows lower (the sung note 64) is the trace, not the forced bar.
    const auto below = image.getPixelAt (centre.x, centre.y + (int) (3.0f * graph.rowHeight()) + 6);
    EXPECT_LT (below.getRed(), c.getRed());
}
