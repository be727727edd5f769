/*
 * Draws the editor into off-screen images and checks the pixels. Two helpers give the same
 * backdrop by different routes, one through paint with its cached image and one through
 * paintBackdrop, and sameImages compares such pairs byte for byte. The tests check colours at
 * fixed points in both views, that the cache is rendered again after a size or view change but not
 * on a plain repaint, and that the hero painter picked by style matches a direct call.
 */
#include "Dabro4TrackEditorRig.h"

#include "HeroArt.h"

using dabro_editor_test::EditorRig;

namespace
{

/** What the editor's own paint draws (the cached backdrop), without children. */
juce::Image paintEditorOnly (Dabro4TrackEditor& e)
{
    // Starts cleared, so pixels that paint leaves alone are transparent black and two runs can be
    // compared.
    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    juce::Graphics g (image);
    e.paint (g);
    return image;
}

// Bypasses the cached copy. It must not raise the render count, since the cache test expects a
// count of 1 after calling it.
juce::Image paintDirect (Dabro4TrackEditor& e)
{
    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    juce::Graphics g (image);
    e.paintBackdrop (g);
    return image;
}

// Both images must have the same pixel format, because the stride of the first sets how many bytes
// are compared in both. Rows are compared one by one, so padding at the end of a row is not read.
bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
            return false;
    return true;
}

int brightness (juce::Colour c)
{
    return c.getRed() + c.getGreen() + c.getBlue();
}

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 4)
{
    // The tolerance applies to each channel separately and alpha is not compared: with 4, an
    // expected 0x2a accepts 0x26 to 0x2e.
    const auto close = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    if (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen())
        && close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
}

void writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (name);
    // A stream opened on an existing file appends to it, so an old picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace

TEST (Dabro4TrackEditorPaint, ScreenshotsAndFixedPixels)
{
    EditorRig pro (false), simple (true);

    for (auto* rig : { &pro, &simple })
    {
        auto& e = *rig->editor;
        juce::Image whole (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
        {
            juce::Graphics g (whole);
            e.paintEntireComponent (g, true);
        }
        writePng (whole, e.isSimpleView() ? "dabro4track-simple.png" : "dabro4track-pro.png");

        // Taken without children, so no control can cover the points read below. The coordinates
        // belong to the design size.
        const auto backdrop = paintEditorOnly (e);
        SCOPED_TRACE (e.isSimpleView() ? "SIMPLE" : "PRO");
        EXPECT_TRUE (near (backdrop.getPixelAt (300, 16), juce::Colour (0xff2a2a32))) << "lid bar";
        EXPECT_TRUE (near (backdrop.getPixelAt (110, 31), juce::Colour (0xff3a3a44))) << "vent";
        EXPECT_TRUE (near (backdrop.getPixelAt (100, 668), juce::Colour (0xff111115))) << "pad bank";

        const auto lit = backdrop.getPixelAt (459, 654);
        EXPECT_GT (lit.getRed(), 140);
        EXPECT_GT ((int) lit.getRed() - (int) lit.getGreen(), 60) << "lit pad";

        const auto unlit = backdrop.getPixelAt (516, 654);
        EXPECT_LE (std::abs ((int) unlit.getRed() - (int) unlit.getGreen()), 4) << "unlit pad";
        EXPECT_GE (unlit.getRed(), 0x1c);
        EXPECT_LE (unlit.getRed(), 0x34);
    }

    const auto proBackdrop = paintEditorOnly (*pro.editor);
    const auto simpleBackdrop = paintEditorOnly (*simple.editor);
    // Glass band beside the knob faceplate: the SIMPLE band is denser.
    EXPECT_LT (brightness (simpleBackdrop.getPixelAt (38, 400)), brightness (proBackdrop.getPixelAt (38, 400)));
    // The top bolt of the SIMPLE ring, over the plate and above the glass band.
    const juce::Point<int> topBolt (660, 145);
    // The margin of 60 is about 20 per channel, so a slight change of shade does not count as a
    // bolt.
    EXPECT_GT (brightness (simpleBackdrop.getPixelAt (topBolt.x, topBolt.y)),
               brightness (proBackdrop.getPixelAt (topBolt.x, topBolt.y)) + 60);
}

TEST (Dabro4TrackEditorPaint, RepeatablePaintsAndTheCacheMatchesADirectPaint)
{
    for (bool simple : { false, true })
    {
        EditorRig rig (simple);
        auto& e = *rig.editor;
        const auto first = paintEditorOnly (e);
        const auto second = paintEditorOnly (e);
        EXPECT_TRUE (sameImages (first, second));
        EXPECT_TRUE (sameImages (first, paintDirect (e)));
        EXPECT_EQ (e.getBackdropRenderCount(), 1) << "a repaint copies the image";

        e.setSize (1400, 760);
        paintEditorOnly (e);
        EXPECT_EQ (e.getBackdropRenderCount(), 2);
        // A new size and a new view each outdate the cached image, and each may cost only one
        // render, even though switching also runs the message loop.
        rig.switchTo (! simple);
        paintEditorOnly (e);
        EXPECT_EQ (e.getBackdropRenderCount(), 3);
    }
}

TEST (Dabro4TrackEditorPaint, DispatcherStyleOnePaintsTheSameScene)
{
    const juce::Rectangle<float> area (0, 0, 640, 400);
    const auto scene = art::HeroScene::make (area, juce::Colour (0xffff5560), juce::Colour (0xffa066ff), juce::Colour (0xff9aa6c8));

    juce::Image viaTable (juce::Image::ARGB, 640, 400, true), direct (juce::Image::ARGB, 640, 400, true);
    {
        juce::Graphics g (viaTable);
        art::heroBasePainter (art::heroStyle::dabro4Track) (g, scene);
    }
    {
        juce::Graphics g (direct);
        // Takes its values from the scene the other painter got, so both draw with the same
        // geometry and colours.
        art::paintDabro4TrackHeroArt (g, area, scene.primary, scene.secondary, scene.tertiary, scene.cx, scene.cy,
                                      scene.s, scene.hero);
    }
    EXPECT_TRUE (sameImages (viaTable, direct));
    // Equal pictures alone would not rule out that the style had landed on the fallback.
    EXPECT_FALSE (art::heroBaseIsFallback (art::heroStyle::dabro4Track));
}
