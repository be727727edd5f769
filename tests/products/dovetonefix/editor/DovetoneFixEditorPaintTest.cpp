/*
 * Draws the editor into in-memory images and checks the pixels, so no window has to be opened.
 * Each test builds an EditorRig, which fixes the view, the tools and the size, and then reads an
 * image from one of two helpers: backdrop for the editor's own painting, wholeWindow for the child
 * components as well. Colours are checked at fixed coordinates that hold only at the rig's default
 * size of 1220 by 720. Tests that change a parameter after the editor exists run the message loop
 * before they look at the result.
 */
#include "EditorRig.h"

using namespace dovetone_test;

namespace
{

// Calls paint directly, so child components are left out. The image starts fully transparent,
// which means an alpha of 255 can only come from the painting itself.
juce::Image backdrop (DovetoneFixEditor& editor)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    editor.paint (g);
    return image;
}

// Goes through paintEntireComponent, so the children are drawn over the backdrop; the true
// argument makes it ignore the editor's own alpha level.
juce::Image wholeWindow (DovetoneFixEditor& editor)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    editor.paintEntireComponent (g, true);
    return image;
}

// The ASSERT macros return from this helper only; the calling test goes on to its next shot after
// a failure.
void save (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory()
                            .getChildFile ("dovetonefix-gallery");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    // FileOutputStream appends to an existing file, so without the delete a second run would write
    // its picture behind the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (image, out));
}

// The tolerance applies to each colour channel on its own, while alpha has to be exactly 255.
void expectNear (juce::Colour actual, juce::Colour expected, const char* what, int tolerance = 8)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << what;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << what;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << what;
    EXPECT_EQ (actual.getAlpha(), 255) << what;
}

} // namespace

TEST (DovetoneFixEditorPaint, BackdropPixelsAtDesignSize)
{
    EditorRig rig (false, true);
    const auto pro = backdrop (*rig.editor);

    expectNear (pro.getPixelAt (600, 124), juce::Colour (0xff02182e), "glass body top");
    const auto plate = pro.getPixelAt (100, 640);
    EXPECT_LT (plate.getRed(), 0x14);
    EXPECT_LT (plate.getGreen(), 0x14);
    EXPECT_LT (plate.getBlue(), 0x14);
    expectNear (pro.getPixelAt (512, 643), juce::Colour (51, 61, 75), "first key");
    expectNear (pro.getPixelAt (225, 672), juce::Colour (43, 127, 67), "green call button");
    expectNear (pro.getPixelAt (890, 672), juce::Colour (145, 43, 49), "red call button");
    const auto earpiece = pro.getPixelAt (556, 20);
    // The channel sum must stay below 72, an average under 24 per channel, so a slight tint passes
    // as long as the spot is dark.
    EXPECT_LT (earpiece.getRed() + earpiece.getGreen() + earpiece.getBlue(), 3 * 24) << "earpiece";

    // The mic card: its vertical gradient from the lifted panel colour to near black.
    const auto cardTop = juce::Colour (DovetoneFixEditor::panelBase).brighter (0.06f);
    // The sampled row is 14 pixels below the gradient's start at 186, over a length of 48, so t is
    // about 0.29: the expected colour is 29 % of the way to the dark end.
    const float t = (200.0f - 186.0f) / 48.0f;
    expectNear (pro.getPixelAt (100, 200), cardTop.interpolatedWith (juce::Colour (0xff0a0a10), t), "mic card");

    // A second rig in the simple view samples the same point, (100, 200), that was just matched
    // against the card.
    EditorRig simpleRig (true);
    const auto simple = backdrop (*simpleRig.editor);
    const auto glass = simple.getPixelAt (100, 200);
    EXPECT_GT (glass.getBlue(), glass.getRed() + 16) << "the glass panel shows where PRO has the card";
    EXPECT_NE (glass, pro.getPixelAt (100, 200));
}

// Under a display the whole window is written out for a look: one image per view.
TEST (DovetoneFixEditorPaint, Gallery)
{
    struct Shot
    {
        const char* name;
        bool simple, tools, proof, bypass;
    };
    // The flags follow the member order of Shot: simple, tools, proof, bypass. Each name also
    // becomes the PNG's file name, so names must differ or a later shot replaces an earlier one.
    for (const auto shot : { Shot { "pro", false, true, false, false }, Shot { "pro-tools-hidden", false, false, false, false },
                             Shot { "simple", true, true, false, false }, Shot { "simple-proof", true, true, true, false },
                             Shot { "bypassed", false, true, false, true } })
    {
        EditorRig rig (shot.simple, shot.tools);
        if (shot.proof)
            rig.editor->toggleProof();
        if (shot.bypass)
            setPlain (rig.processor.apvts, "bypass", 1.0f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (600);   // lets the veil fade in

        const auto image = wholeWindow (*rig.editor);
        save (image, shot.name);
        EXPECT_EQ (image.getWidth(), 1220);
    }
}

// Painting at the smallest and largest sizes stays inside the picture and opaque everywhere.
TEST (DovetoneFixEditorPaint, EveryPixelOpaqueAtTheLimits)
{
    for (const auto size : { juce::Point<int> (1060, 640), juce::Point<int> (1700, 1000) })
    {
        EditorRig rig (false, true, size.x, size.y);
        const auto image = backdrop (*rig.editor);
        // A step of 7 pixels keeps the scan short, 152 by 92 samples at the smaller size, and the
        // ASSERT stops at the first transparent one instead of reporting thousands.
        for (int y = 0; y < image.getHeight(); y += 7)
            for (int x = 0; x < image.getWidth(); x += 7)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 255) << x << "," << y;
    }
}

// The cached backdrop is the painted one, pixel for pixel, in every view and after the view,
// the tools or the size changed under it.
TEST (DovetoneFixEditorPaint, CachedBackdropEqualsFreshPaint)
{
    EditorRig rig (false, true);
    auto& editor = *rig.editor;

    const auto compare = [&editor] (const char* what) {
        // The cache still holds the previous state's picture: it must notice the change.
        const auto first = backdrop (editor);
        // The second paint, with nothing changed in between, covers reuse of the cache; the first
        // covers its renewal after a change.
        const auto cached = backdrop (editor);
        editor.setBackdropCaching (false);
        const auto fresh = backdrop (editor);
        // Caching is switched back on and one more paint fills the cache, so the next call to
        // compare starts with a picture of the state before its change.
        editor.setBackdropCaching (true);
        (void) backdrop (editor);

        int differing = 0;
        for (int y = 0; y < fresh.getHeight(); ++y)
            for (int x = 0; x < fresh.getWidth(); ++x)
                differing += (cached.getPixelAt (x, y) != fresh.getPixelAt (x, y) || first.getPixelAt (x, y) != fresh.getPixelAt (x, y)) ? 1 : 0;
        EXPECT_EQ (differing, 0) << what;
    };

    compare ("pro");
    editor.setToolsVisible (false);
    compare ("pro, tools hidden");
    setPlain (rig.processor.apvts, "simple", 1.0f);
    // The parameter change reaches the view through the message loop; the assertion after it makes
    // sure that the comparison really runs on the simple view.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_TRUE (editor.isSimpleView());
    compare ("simple");
    editor.setSize (1300, 760);
    compare ("simple, resized");
}
