// The Loud editor's backdrop: what its painters put where, the cache and the repaint on a change
// of the air level. Screenshots of both views are written beside the test binary.

#include "LoudEditorFixture.h"

namespace
{
int brightness (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }

/** How much a pixel stands out from its neighbours `d` pixels above and below. */
int verticalContrast (const juce::Image& image, int x, int y, int d)
{
    const int centre = brightness (image.getPixelAt (x, y));
    const int around = (brightness (image.getPixelAt (x, y - d)) + brightness (image.getPixelAt (x, y + d))) / 2;
    return centre - around;
}

void writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (image, out);
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
            return false;
    return true;
}

/** An editor that records the regions it is asked to paint. */
class RecordingEditor : public QuorlaneLoudEditor
{
public:
    using QuorlaneLoudEditor::QuorlaneLoudEditor;

    void paint (juce::Graphics& g) override
    {
        painted.add (g.getClipBounds());
        QuorlaneLoudEditor::paint (g);
    }

    juce::RectangleList<int> painted;
};
} // namespace

TEST (LoudEditorPaint, ScreenshotsOfBothViews)
{
    for (bool simple : { false, true })
    {
        LoudEditorFixture fx (simple);
        fx.readings.airLevel = 0.35f;
        fx.editor->tick();
        writePng (fx.snapshot(), simple ? "QuorlaneLoudEditor_simple.png" : "QuorlaneLoudEditor_pro.png");
    }
}

TEST (LoudEditorPaint, FrameBasePlateAndTabLamp)
{
    LoudEditorFixture fx (false);
    const auto image = fx.backdropAt (1.0f);

    // The surround outside the device body: opaque and dark.
    const auto surround = image.getPixelAt (2, 330);
    EXPECT_EQ (surround.getAlpha(), 255);
    EXPECT_LT (brightness (surround), 3 * 0x40);

    // The base plate's accent ellipse under the card: green and lit.
    const auto plate = image.getPixelAt (640, 618);
    EXPECT_GT (plate.getGreen(), plate.getRed() + 40);
    EXPECT_GT (plate.getGreen(), 150);

    // The lamp badge on the top rim: pale mist over the dark body, well above the bare body
    // beside it.
    const auto lamp = image.getPixelAt (1070, 19);
    EXPECT_GT (lamp.getRed(), 100);
    EXPECT_GT (lamp.getGreen(), 160);

    // The frame does not follow the air level.
    const auto ducked = fx.backdropAt (0.0f);
    for (auto p : { juce::Point<int> (2, 330), { 640, 618 }, { 1070, 19 } })
        EXPECT_EQ (ducked.getPixelAt (p.x, p.y), image.getPixelAt (p.x, p.y));
}

TEST (LoudEditorPaint, AirGlowAndBarsFollowTheLevel)
{
    LoudEditorFixture fx (false);
    const auto full = fx.backdropAt (1.0f);
    const auto ducked = fx.backdropAt (0.0f);

    // The glow over the card's upper middle is stronger with the air fully open.
    EXPECT_GT (full.getPixelAt (575, 200).getGreen(), ducked.getPixelAt (575, 200).getGreen());

    // Bar k = 4 starts at 0.84 W = 957.6 and is 18 px wide at level 0: it stands out against the
    // card just right of it; at level 1 there is no bar.
    const auto barContrast = [] (const juce::Image& image) {
        return image.getPixelAt (966, 195).getBlue() - image.getPixelAt (990, 195).getBlue();
    };
    EXPECT_GT (barContrast (ducked), 4);
    EXPECT_LE (std::abs (barContrast (full)), 1);
}

TEST (LoudEditorPaint, HaloOnlyInTheSimpleView)
{
    // The halo's outer ring (diameter 2.35 s around the hero point) crosses x = 570 at
    // y = 348.6 - 174.1 = 174.5.
    LoudEditorFixture simple (true);
    LoudEditorFixture pro (false);
    EXPECT_GT (verticalContrast (simple.backdropAt (1.0f), 570, 174, 8), 30);
    EXPECT_LT (std::abs (verticalContrast (pro.backdropAt (1.0f), 570, 174, 8)), 10);
}

TEST (LoudEditorPaint, SameLevelPaintsTheSamePicture)
{
    for (bool simple : { false, true })
    {
        LoudEditorFixture fx (simple);
        EXPECT_TRUE (sameImage (fx.backdropAt (0.4f), fx.backdropAt (0.4f)));
        EXPECT_FALSE (sameImage (fx.backdropAt (0.4f), fx.backdropAt (0.9f)));
    }
}

TEST (LoudEditorPaint, BackdropIsRenderedOncePerLevelSizeAndView)
{
    LoudEditorFixture fx (false);
    fx.snapshot();
    const int first = fx.editor->getBackdropRenderCount();
    fx.snapshot();
    EXPECT_EQ (fx.editor->getBackdropRenderCount(), first);

    fx.readings.airLevel = 0.995f; // within the 0.01 dead band
    fx.editor->tick();
    fx.snapshot();
    EXPECT_EQ (fx.editor->getBackdropRenderCount(), first);

    fx.readings.airLevel = 0.5f;
    fx.editor->tick();
    fx.snapshot();
    EXPECT_EQ (fx.editor->getBackdropRenderCount(), first + 1);

    fx.editor->setSize (1200, 700);
    fx.snapshot();
    EXPECT_EQ (fx.editor->getBackdropRenderCount(), first + 2);

    fx.editor->getModeToggle().onModeChanged (true);
    fx.snapshot();
    EXPECT_EQ (fx.editor->getBackdropRenderCount(), first + 3);

    // At twice the pixel density the cache is rebuilt at that density.
    juce::Image dense (juce::Image::ARGB, 2 * fx.editor->getWidth(), 2 * fx.editor->getHeight(), true);
    juce::Graphics g (dense);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    fx.editor->paintEntireComponent (g, true);
    EXPECT_EQ (fx.editor->getBackdropRenderCount(), first + 4);
}

TEST (LoudEditorPaint, LevelRenderOfTheContentAreaMatchesAWholeRender)
{
    for (bool simple : { false, true })
    {
        LoudEditorFixture fx (simple);
        const auto paintEditor = [&fx] {
            juce::Image image (juce::Image::ARGB, fx.editor->getWidth(), fx.editor->getHeight(), true);
            juce::Graphics g (image);
            fx.editor->paint (g);
            return image;
        };

        paintEditor(); // the whole backdrop at level 1
        fx.readings.airLevel = 0.2f;
        fx.editor->tick();
        const int renders = fx.editor->getBackdropRenderCount();
        const auto partial = paintEditor();
        EXPECT_EQ (fx.editor->getBackdropRenderCount(), renders + 1);
        const auto whole = fx.backdropAt (0.2f);
        juce::Rectangle<int> differ;
        int maxDelta = 0;
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                if (whole.getPixelAt (x, y) != partial.getPixelAt (x, y))
                {
                    differ = differ.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : differ.getUnion ({ x, y, 1, 1 });
                    const auto a = whole.getPixelAt (x, y), b = partial.getPixelAt (x, y);
                    maxDelta = juce::jmax (maxDelta, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
                }
        EXPECT_TRUE (differ.isEmpty()) << (simple ? "simple " : "pro ") << differ.toString() << " max " << maxDelta;
    }
}

TEST (LoudEditorPaint, LevelChangeRepaintsTheContentAreaInBothViews)
{
    for (bool simple : { false, true })
    {
        QuorlaneLoudProcessor processor;
        if (auto* p = processor.apvts.getParameter ("simple"))
            p->setValueNotifyingHost (simple ? 1.0f : 0.0f);

        RecordingEditor editor (processor);
        editor.setDisplayQuery ([] { return std::optional<nui::FittedEditor::DisplayArea>(); });
        editor.applyFitScale();
        QuorlaneLoudEditor::StatusReadings readings;
        editor.setReadingsSource ([&readings] { return readings; });

        openWindow (editor);
        const auto settle = [] (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); };
        settle (200);
        editor.painted.clear();

        // A steady level asks for no repaint and renders nothing (the children's own small
        // repaints go on meanwhile, copying the cached backdrop).
        const int renders = editor.getBackdropRenderCount();
        for (int i = 0; i < 3; ++i)
            editor.tick();
        settle (80);
        EXPECT_EQ (editor.getLevelRepaintCount(), 0);
        EXPECT_EQ (editor.getBackdropRenderCount(), renders);
        editor.painted.clear();

        readings.airLevel = 0.3f;
        editor.tick();
        settle (80);
        EXPECT_TRUE (editor.painted.containsRectangle (editor.levelArea()))
            << (simple ? "simple " : "pro ") << editor.painted.getBounds().toString();
        EXPECT_FLOAT_EQ (editor.getPaintedAirLevel(), 0.3f);
        EXPECT_EQ (editor.getLevelRepaintCount(), 1);
        EXPECT_EQ (editor.getBackdropRenderCount(), renders + 1);

        editor.removeFromDesktop();
    }
}
