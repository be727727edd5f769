/*
 * Draws the editor into images in memory, saves some as PNG files and checks chosen pixels. No
 * window is opened, and the rig's scale of 1 makes image pixels match editor coordinates. No
 * message loop runs either, so tests that change engine values or parameters call timerCallback
 * themselves before drawing. One test compares the cached backdrop with direct drawing pixel by
 * pixel.
 */
#include "EditorTestSupport.h"

#include <cstdlib>

using namespace ravik_test;

namespace
{

// The folder lies under the working directory, so the place of the pictures depends on where the
// tests are started.
juce::File shotFolder()
{
    auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("editor-shots");
    folder.createDirectory();
    return folder;
}

juce::Image render (RavikEditor& editor)
{
    // The last argument clears the image, so spots the editor does not paint stay transparent and
    // do not hold old memory.
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    editor.paintEntireComponent (g, true);
    return image;
}

void save (const juce::Image& image, const juce::String& name)
{
    const auto file = shotFolder().getChildFile (name + ".png");
    // FileOutputStream appends to an existing file, so a picture from an earlier run has to be
    // deleted first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // A failed ASSERT leaves only this helper, and the calling test goes on with its pixel checks.
    // Such a helper must return void.
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (image, out));
}

void expectNear (juce::Colour actual, int r, int g, int b, int tolerance, const char* what)
{
    EXPECT_NEAR (actual.getRed(), r, tolerance) << what;
    EXPECT_NEAR (actual.getGreen(), g, tolerance) << what;
    EXPECT_NEAR (actual.getBlue(), b, tolerance) << what;
}

int brightness (juce::Colour c)
{
    // The sum runs from 0 to 765, so a difference of 60 means 20 per channel on average.
    return c.getRed() + c.getGreen() + c.getBlue();
}

bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    // Sizes are compared first, so the loops read only pixels that both images have.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

} // namespace

TEST (RavikEditorDisplay, ShotsOfBothModesAndEveryTab)
{
    {
        EditorRig rig (true);
        const auto shot = render (*rig.editor);
        save (shot, "simple");

        // The corner mark of the idle drop panel, and its scan line just right of the mark.
        expectNear (shot.getPixelAt (64, 200), 35, 155, 142, 6, "drop panel corner mark");
        EXPECT_GT (brightness (shot.getPixelAt (79, 400)), brightness (shot.getPixelAt (90, 400)) + 60);
        EXPECT_GT (brightness (shot.getPixelAt (80, 400)), brightness (shot.getPixelAt (90, 400)) + 60);
    }

    static const char* const names[] = { "synth", "mod", "fx", "instrument", "capture", "song" };
    for (int tab = 0; tab < 6; ++tab)
    {
        // A new rig for each tab keeps one page's state out of the next picture.
        EditorRig rig (false);
        rig.editor->selectTab (tab);
        const auto shot = render (*rig.editor);
        save (shot, juce::String ("pro-") + names[tab]);

        // The style-7 screen panel shows between the tab row and the header's right end.
        expectNear (shot.getPixelAt (1100, 195), 6, 19, 23, 4, names[tab]);

        // The lit tab is brighter than its neighbours.
        const auto lit = rig.editor->getTabButton (tab).getBounds().getCentre();
        // The modulo wraps the last tab round: tab 5 is compared with tab 0. Both are sampled at
        // the same offset from their centres.
        const auto other = rig.editor->getTabButton ((tab + 1) % 6).getBounds().getCentre();
        EXPECT_GT (brightness (shot.getPixelAt (lit.x - 40, lit.y - 8)), brightness (shot.getPixelAt (other.x - 40, other.y - 8)));
    }
}

TEST (RavikEditorDisplay, CachedBackdropIsPixelIdentical)
{
    enum Case { simpleIdle, simpleRunning, simpleFitChanged, pro };
    for (const auto c : { simpleIdle, simpleRunning, simpleFitChanged, pro })
    {
        EditorRig rig (c != pro, 1500, 900);
        auto& capture = rig.processor.captureEngine;
        // This first drawing is made before the state changes, so a cached scene that fails to
        // follow the change shows up in the comparison below.
        const auto first = render (*rig.editor);

        if (c == simpleRunning)
        {
            // Imitates a running capture with no job behind it, which keeps the progress fixed at
            // 0.4 and the following drawings comparable.
            rig.editor->markSongCaptureStarted();
            capture.busy = true;
            capture.progress = 0.4f;
            rig.editor->timerCallback();
        }
        if (c == simpleFitChanged)
        {
            capture.fitScore = 57; // the hint under LOAD SONG changes: the cached scene must follow
            rig.editor->timerCallback();
        }

        const auto cached = render (*rig.editor);
        // A second drawing with the cache on shows that reusing it does not alter the picture.
        const auto again = render (*rig.editor);
        rig.editor->setBackdropCaching (false);
        const auto direct = render (*rig.editor);
        // No job will clear the flag, so the test does it before the rig is destroyed.
        capture.busy = false;

        EXPECT_TRUE (imagesEqual (cached, direct)) << c;
        EXPECT_TRUE (imagesEqual (cached, again)) << c;
        // The changed cases must also differ from the first drawing; otherwise equal images could
        // simply mean that the change was not drawn at all.
        if (c != simpleIdle && c != pro)
            EXPECT_FALSE (imagesEqual (first, cached)) << c;
    }
}

TEST (RavikEditorDisplay, SoundPageShots)
{
    struct Shot { int tab; int engine; const char* name; };
    for (const auto& s : { Shot { RavikEditor::synthTab, 0, "pro-synth-wavetable" }, Shot { RavikEditor::synthTab, 2, "pro-synth-hammer" },
                           Shot { RavikEditor::modTab, 0, "pro-mod-page" }, Shot { RavikEditor::fxTab, 0, "pro-fx-rack" },
                           Shot { RavikEditor::instrumentTab, 0, "pro-instrument-page" } })
    {
        EditorRig rig (false);
        auto* engine = rig.processor.apvts.getParameter ("engine");
        // The host call takes a value from 0 to 1, so the engine's index is converted first.
        engine->setValueNotifyingHost (engine->convertTo0to1 ((float) s.engine));
        // Lets the editor take up the new engine before the page is drawn.
        rig.editor->timerCallback();
        rig.editor->selectTab (s.tab);
        const auto shot = render (*rig.editor);
        save (shot, s.name);

        if (s.tab == RavikEditor::synthTab)
            // A free point of the OSC A panel body: the panel fill over the shaded screen.
            expectNear (shot.getPixelAt (60, 300), 16, 18, 26, 4, s.name);
    }
}
