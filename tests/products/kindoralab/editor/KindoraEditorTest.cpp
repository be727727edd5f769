// The Kindora Lab editor: layout, views, the throw readout, FREEZE, the repaint on a change of
// the open level and the backdrop's pixels. Screenshots are written beside the test binary.

#include "KindoraLabEditor.h"
#include "KindoraLabProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace qrlbench::detail
{
// Declared by hand here rather than through a header, so the namespace and signature must match
// the definition or the test binary will not link. The repaint test calls it before it opens a
// window.
void makeWindowManagerAtoms();
}

namespace
{
// An editor on its own processor, fed with readings that the test sets by hand. A test changes
// readings, calls editor->tick() and then looks at the editor; no message loop is needed for that.
class KindoraEditorFixture
{
public:
    // The view is chosen through the "simple" parameter before the editor is built, so the editor
    // opens in that view instead of switching to it afterwards.
    explicit KindoraEditorFixture (bool simple)
    {
        processor.apvts.getParameter ("simple")->setValueNotifyingHost (simple ? 1.0f : 0.0f);
        editor = std::make_unique<KindoraLabEditor> (processor);
        // The query reports no display area and the fit is then applied again, so the sizes and
        // pixel positions expected below do not hang on the monitor of the machine running the
        // tests.
        editor->setDisplayQuery ([] { return std::optional<nui::FittedEditor::DisplayArea>(); });
        editor->applyFitScale();
        // The lambda reads the member through this when it is called, so a later change to
        // readings is picked up. It also ties the editor to this fixture's address.
        editor->setReadingsSource ([this] { return readings; });
    }

    // Draws the backdrop alone, without child components, at a level handed straight to
    // paintBackdrop; readings and tick() play no part. The image has the editor's own size, so
    // pixel coordinates equal editor coordinates.
    juce::Image backdropAt (float open)
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintBackdrop (g, open);
        return image;
    }

    // Unlike backdropAt, this paints the editor with its children, in the state the last tick
    // left. The true makes JUCE ignore the component's own alpha.
    juce::Image snapshot()
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        return image;
    }

    // The order of these members matters: they are destroyed in reverse, so the editor goes first,
    // while the processor it refers to and the readings its source returns still exist.
    KindoraLabProcessor processor;
    KindoraLabEditor::StatusReadings readings;
    std::unique_ptr<KindoraLabEditor> editor;
};

using Getter = std::function<juce::Rectangle<int> (KindoraLabEditor&)>;

// One row of a layout table. The bounds are a function and not a rectangle because the table is
// written before the editor exists; expectPlacements calls it after the resize.
struct Placement
{
    const char* what;
    Getter bounds;
    juce::Rectangle<int> expected;
};

// Turns a function that picks a component into one that returns its bounds, which JUCE gives
// relative to the component's parent. The picker is captured by value because the returned Getter
// outlives this call.
template <typename Pick>
Getter child (Pick pick)
{
    return [pick] (KindoraLabEditor& e) { return static_cast<juce::Component&> (pick (e)).getBounds(); };
}

// The expression must name the editor e, the lambda's parameter. The written return type keeps a
// reference; a deduced one would try to copy the component. Nothing is captured, so an expression
// that needs a local, such as a knob index, has to spell out its own lambda.
#define KL_CHILD(expr) child ([] (KindoraLabEditor& e) -> juce::Component& { return expr; })

// Builds a fresh editor, resizes it and compares the rows. Rows use EXPECT, so one run reports all
// the misplaced children and not just the first.
void expectPlacements (bool simple, int width, int height, const std::vector<Placement>& rows)
{
    KindoraEditorFixture fx (simple);
    fx.editor->setSize (width, height);
    // Checked before the rows, since in the wrong view they would fail for a reason that has
    // nothing to do with placement. A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_EQ (fx.editor->isSimpleView(), simple);
    for (const auto& row : rows)
        EXPECT_EQ (row.bounds (*fx.editor), row.expected) << row.what << (simple ? " simple" : " pro");
}

// Sum of the three channels, 0 to 765; alpha is not counted.
int brightness (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }

void writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (name);
    // A juce::FileOutputStream on an existing file starts writing at its end, so without the
    // delete a second run would append its PNG to the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (image, out);
}

/** Pixels that differ between two images inside a rectangle. */
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    // Steps by two in both directions, so about a quarter of the pixels are compared and the count
    // is in samples. A 1160 x 340 area gives 580 * 170 = 98600 of them. A difference that lies
    // only on skipped pixels is not seen.
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;
    return count;
}
} // namespace

//==============================================================================
TEST (KindoraEditorLayout, ProViewAtTheDesignSize)
{
    std::vector<Placement> rows {
        { "veil", KL_CHILD (e.getVeil()), { 0, 0, 1280, 620 } },
        { "inMeter", KL_CHILD (e.getInMeter()), { 1146, 44, 30, 76 } },
        { "outMeter", KL_CHILD (e.getOutMeter()), { 1186, 44, 30, 76 } },
        { "abControls", KL_CHILD (e.getAbControls()), { 716, 60, 430, 44 } },
        { "modeToggle", KL_CHILD (e.getModeToggle()), { 1096, 139, 140, 30 } },
        { "freeze", KL_CHILD (e.getFreezeButton()), { 966, 132, 118, 44 } },
        { "syncBox", KL_CHILD (e.getSyncBox()), { 866, 140, 88, 28 } },
        { "syncLabel", KL_CHILD (e.getSyncLabel()), { 820, 142, 40, 24 } },
        { "presetBrowser", KL_CHILD (e.getPresetBrowser()), { 44, 132, 766, 44 } },
        { "vuMeter", KL_CHILD (e.getVuMeter()), { 1086, 458, 150, 60 } },
        { "grTrace", KL_CHILD (e.getGrTrace()), { 812, 468, 260, 40 } },
        { "tagLabel", KL_CHILD (e.getTagLabel()), { 44, 464, 756, 48 } },
        { "knobCaptionArea", [] (KindoraLabEditor& e) { return e.getKnobCaptionArea(); }, { 56, 186, 1168, 24 } },
        { "knobPanelArea", [] (KindoraLabEditor& e) { return e.getKnobPanelArea(); }, { 48, 214, 1184, 230 } },
        { "tubes", KL_CHILD (e.getTubes()), { 62, 230, 1155, 54 } },
    };
    // Eleven columns of 105 starting at x = 62: knob 10 begins at 1112 and ends at 1217, which is
    // also the right edge of the tubes (62 + 1155).
    for (int k = 0; k < 11; ++k)
        rows.push_back ({ "knob", [k] (KindoraLabEditor& e) { return e.getKnob (k).getBounds(); }, { 62 + 105 * k, 294, 105, 134 } });

    expectPlacements (false, 1280, 620, rows);
}

TEST (KindoraEditorLayout, SimpleViewAtTheDesignSize)
{
    // The knob panel is expected to be an empty rectangle here, as this view has no knob row. The
    // hero dial is left out of the table because its bounds are compared with a reference dial
    // below.
    expectPlacements (true, 1280, 620, {
        { "abControls", KL_CHILD (e.getAbControls()), { 1184, 68, 52, 28 } },
        { "syncBox", KL_CHILD (e.getSyncBox()), { 996, 140, 88, 28 } },
        { "syncLabel", KL_CHILD (e.getSyncLabel()), { 950, 142, 40, 24 } },
        { "presetBrowser", KL_CHILD (e.getPresetBrowser()), { 44, 132, 896, 44 } },
        { "vuMeter", KL_CHILD (e.getVuMeter()), { 1086, 456, 150, 56 } },
        { "freeze", KL_CHILD (e.getFreezeButton()), { 954, 464, 118, 40 } },
        { "grTrace", KL_CHILD (e.getGrTrace()), { 684, 460, 260, 48 } },
        { "tagLabel", KL_CHILD (e.getTagLabel()), { 44, 456, 628, 56 } },
        { "knobPanelArea", [] (KindoraLabEditor& e) { return e.getKnobPanelArea(); }, {} },
    });

    // The hero dial's own rule, inside the middle area less its margins.
    KindoraEditorFixture fx (true);
    // A second dial with the same caption and receipt is placed by the same placeIn call, so the
    // test pins the area the editor hands over and not the dial's own arithmetic.
    nui::HeroDial reference (fx.processor.apvts, "THROW", fx.editor->getHeroDial().getReceipt(), juce::Colours::pink, {});
    // The middle area is 1280 - 2 * 40 = 1200 wide and runs from 182 to 182 + 258 = 440, which is
    // 16 above the bottom row at 456. The second rectangle is the whole editor.
    reference.placeIn ({ 40, 182, 1200, 258 }, { 0, 0, 1280, 620 });
    EXPECT_EQ (fx.editor->getHeroDial().getBounds(), reference.getBounds());
}

TEST (KindoraEditorLayout, SmallestSizeAndSweep)
{
    {
        KindoraEditorFixture fx (false);
        fx.editor->setSize (1080, 560);
        // At 1080 wide a column shrinks from 105 to 86, and 11 * 86 = 946 is the tube width
        // checked below. The preset browser takes the full loss of 200 in its row: 766 - 200 =
        // 566.
        for (int k = 0; k < 11; ++k)
            EXPECT_EQ (fx.editor->getKnob (k).getBounds().getWidth(), 86);
        EXPECT_EQ (fx.editor->getKnob (0).getHeight(), 96); // the tubes give way first
        EXPECT_EQ (fx.editor->getTubes().getWidth(), 946);
        EXPECT_EQ (fx.editor->getPresetBrowser().getWidth(), 566);
    }
    {
        KindoraEditorFixture fx (true);
        fx.editor->setSize (1080, 560);
        nui::HeroDial reference (fx.processor.apvts, "THROW", fx.editor->getHeroDial().getReceipt(), juce::Colours::pink, {});
        // The editor is 200 narrower and 60 lower than the design size, and the dial's area loses
        // exactly that: 1200 - 200 = 1000 and 258 - 60 = 198.
        reference.placeIn ({ 40, 182, 1000, 198 }, { 0, 0, 1080, 560 });
        EXPECT_EQ (fx.editor->getHeroDial().getBounds(), reference.getBounds());
    }

    for (bool simple : { false, true })
    {
        KindoraEditorFixture fx (simple);
        // Eleven widths by ten heights, 110 sizes in each view, all on one editor, so leftovers
        // from a previous size would show too.
        for (int w = 1080; w <= 1700; w += 62)
            for (int h = 560; h <= 920; h += 40)
            {
                fx.editor->setSize (w, h);
                for (auto* c : fx.editor->getChildren())
                {
                    // Hidden children may keep bounds from an earlier layout, so they are not held
                    // to the rule; the resize corner is left out as well.
                    if (! c->isVisible() || dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr)
                        continue;
                    // Empty bounds pass wherever they lie, since a child that was given no room
                    // draws nothing.
                    EXPECT_TRUE (fx.editor->getLocalBounds().contains (c->getBounds()) || c->getBounds().isEmpty())
                        << c->getBounds().toString() << " at " << w << " x " << h;
                }
            }
    }
}

//==============================================================================
TEST (KindoraEditorViews, EachViewShowsItsChildren)
{
    // What a child's visible flag should be in each view. isVisible() reads the component's own
    // flag and not that of its parents, so the check works without a window, also for buttons
    // nested in a child.
    struct Row
    {
        const char* what;
        std::function<juce::Component& (KindoraLabEditor&)> pick;
        bool inSimple, inPro;
    };
    const std::vector<Row> table {
        { "heroDial", [] (KindoraLabEditor& e) -> juce::Component& { return e.getHeroDial(); }, true, false },
        { "knob 10", [] (KindoraLabEditor& e) -> juce::Component& { return e.getKnob (10); }, false, true },
        { "tubes", [] (KindoraLabEditor& e) -> juce::Component& { return e.getTubes(); }, false, true },
        { "inMeter", [] (KindoraLabEditor& e) -> juce::Component& { return e.getInMeter(); }, false, true },
        { "outMeter", [] (KindoraLabEditor& e) -> juce::Component& { return e.getOutMeter(); }, false, true },
        { "vuMeter", [] (KindoraLabEditor& e) -> juce::Component& { return e.getVuMeter(); }, false, true },
        { "tagLabel", [] (KindoraLabEditor& e) -> juce::Component& { return e.getTagLabel(); }, true, true },
        { "syncLabel", [] (KindoraLabEditor& e) -> juce::Component& { return e.getSyncLabel(); }, true, true },
        { "syncBox", [] (KindoraLabEditor& e) -> juce::Component& { return e.getSyncBox(); }, true, true },
        { "grTrace", [] (KindoraLabEditor& e) -> juce::Component& { return e.getGrTrace(); }, true, true },
        { "freeze", [] (KindoraLabEditor& e) -> juce::Component& { return e.getFreezeButton(); }, true, true },
        { "search", [] (KindoraLabEditor& e) -> juce::Component& { return e.getPresetBrowser().searchBox; }, false, true },
        { "MATCH", [] (KindoraLabEditor& e) -> juce::Component& { return e.getAbControls().matchButton; }, false, true },
        { "HQ", [] (KindoraLabEditor& e) -> juce::Component& { return e.getAbControls().hqButton; }, false, false },
        { "A/B", [] (KindoraLabEditor& e) -> juce::Component& { return e.getAbControls().abButton; }, true, true },
        { "veil", [] (KindoraLabEditor& e) -> juce::Component& { return e.getVeil(); }, false, false },
    };

    for (bool simple : { true, false })
    {
        // A new editor for each view: this covers the state after construction, while the test
        // below covers switching a live editor.
        KindoraEditorFixture fx (simple);
        for (const auto& row : table)
            EXPECT_EQ (row.pick (*fx.editor).isVisible(), simple ? row.inSimple : row.inPro) << row.what;
    }
}

TEST (KindoraEditorViews, FreezeMovesBetweenRowsWithTheModeSwitch)
{
    KindoraEditorFixture fx (false);
    EXPECT_EQ (fx.editor->getFreezeButton().getY(), 132);
    // The callback is called directly, with true for the Simple view. The new bounds are read
    // straight afterwards, so the layout must be redone inside the callback and not posted for
    // later.
    fx.editor->getModeToggle().onModeChanged (true);
    EXPECT_EQ (fx.editor->getFreezeButton().getBounds(), juce::Rectangle<int> (954, 464, 118, 40));
    EXPECT_EQ (fx.editor->getSyncBox().getY(), 140);
    fx.editor->getModeToggle().onModeChanged (false);
    // Going back must restore the first Pro placement exactly, which catches a position that is
    // only set on the way into the Simple view.
    EXPECT_EQ (fx.editor->getFreezeButton().getBounds(), juce::Rectangle<int> (966, 132, 118, 44));
}

//==============================================================================
TEST (KindoraEditorReadout, ReceiptFollowsTheEngine)
{
    struct Case
    {
        const char* what;
        KindoraLabEditor::StatusReadings readings;
        const char* receipt;
    };
    // The rows sit on the limits. 0.0039 still gives the idle text and 0.004 does not; 0.75 is
    // already OPEN, 0.4 is still DUCK and 0.41 is GATE. A delay of exactly 1 ms is not shown.
    // Numbers are rounded: -7.75 dB reads -7.8 and 96.4 BPM reads 96.
    const std::vector<Case> table {
        { "idle", { 0.0039f, 1.0f, 0.0f, 0.0f, 120.0 }, "PLAY VOCAL / THROW HIDES ADLIBS" },
        { "open at rest", { 0.004f, 1.0f, 0.0f, 0.0f, 120.0 }, "OPEN 100% / GR 0.0 dB / 120 BPM" },
        { "exactly 0.75", { 0.5f, 0.75f, -2.5f, 0.0f, 120.0 }, "OPEN 75% / GR -2.5 dB / 120 BPM" },
        { "exactly 0.4", { 0.5f, 0.4f, -8.0f, 0.0f, 120.0 }, "DUCK 40% / GR -8.0 dB / 120 BPM" },
        { "0.41", { 0.5f, 0.41f, -7.75f, 0.0f, 120.0 }, "GATE 41% / GR -7.8 dB / 120 BPM" },
        { "with a delay", { 0.5f, 0.31f, -14.2f, 375.0f, 120.0 }, "DUCK 31% / GR -14.2 dB / DELAY 375 ms @ 120 BPM" },
        { "delay of exactly 1 ms", { 0.5f, 0.31f, -14.2f, 1.0f, 96.4 }, "DUCK 31% / GR -14.2 dB / 96 BPM" },
    };

    // One editor serves all the rows, so each tick must also replace the text left by the row
    // before.
    KindoraEditorFixture fx (true);
    for (const auto& row : table)
    {
        fx.readings = row.readings;
        fx.editor->tick();
        EXPECT_EQ (fx.editor->getHeroDial().getReceipt(), juce::String (row.receipt)) << row.what;
    }
}

TEST (KindoraEditorReadout, ThrowOffShowsNoDelayFromTheEngine)
{
    // With THROW at 0 the engine reports no delay, so the receipt has no DELAY part.
    KindoraEditorFixture fx (true);
    // An empty source takes the fixture's hand-set readings away, so the tick reports what the
    // processor's engine has done with the audio below.
    fx.editor->setReadingsSource ({});
    fx.processor.apvts.getParameter ("throw")->setValueNotifyingHost (0.0f);
    fx.processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // 40 blocks of 256 are 10240 samples, about 213 ms at 48 kHz. The signal has to be there
    // because a receipt below the idle level would show the idle text instead. The phase counts on
    // over the blocks, so the sine has no jumps.
    for (int block = 0; block < 40; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (block * 256 + i)));
        fx.processor.processBlock (buffer, midi);
    }
    fx.editor->tick();
    const auto receipt = fx.editor->getHeroDial().getReceipt();
    // Only the start is compared, which leaves the tempo at the end of the receipt open.
    EXPECT_TRUE (receipt.startsWith ("OPEN 100% / GR 0.0 dB")) << receipt;
    EXPECT_FALSE (receipt.contains ("DELAY")) << receipt;
}

TEST (KindoraEditorFreeze, HostChangeShowsWithinOneTickAndOnlyOnce)
{
    KindoraEditorFixture fx (false);
    auto* freeze = fx.processor.apvts.getParameter ("freeze");
    auto& button = fx.editor->getFreezeButton();
    EXPECT_EQ (button.getDisplayText(), "HOLD TAIL");

    // The first tick may write the text for the starting state, so the count is taken after it and
    // the checks below are relative to it.
    fx.editor->tick();
    const int writes = fx.editor->getFreezeTextWrites();
    EXPECT_EQ (fx.editor->getFreezeTextWrites(), writes);

    freeze->setValueNotifyingHost (1.0f);
    fx.editor->tick();
    EXPECT_EQ (button.getDisplayText(), "HELD");
    EXPECT_EQ (fx.editor->getFreezeTextWrites(), writes + 1);

    // With the parameter unchanged, further ticks must not write the label again.
    for (int i = 0; i < 5; ++i)
        fx.editor->tick();
    EXPECT_EQ (fx.editor->getFreezeTextWrites(), writes + 1);

    // A click: the binding flips the parameter, then the handler shows it.
    freeze->setValueNotifyingHost (0.0f);
    // The handler is called directly and must update the text itself, before any tick. The tick
    // that follows finds nothing new, so the total is two writes: one for HELD, one for the return
    // to HOLD TAIL.
    fx.editor->onFreezeClicked();
    EXPECT_EQ (button.getDisplayText(), "HOLD TAIL");
    fx.editor->tick();
    EXPECT_EQ (fx.editor->getFreezeTextWrites(), writes + 2);
}

TEST (KindoraEditorKeys, BTogglesBypass)
{
    KindoraEditorFixture fx (true);
    auto* bypass = fx.processor.apvts.getRawParameterValue ("bypass");
    const float before = bypass->load();
    // A result of true tells JUCE that the key was used up. The parameter is compared with its
    // earlier value, so the test does not depend on the bypass default.
    EXPECT_TRUE (fx.editor->keyPressed (juce::KeyPress ('b')));
    EXPECT_NE (bypass->load(), before);
}

//==============================================================================
TEST (KindoraEditorPaint, ScreenshotsOfBothViews)
{
    for (bool simple : { false, true })
    {
        KindoraEditorFixture fx (simple);
        // A level well below open, so the screenshots include the arcs that the backdrop draws
        // only while ducked. The tick carries it into the editor before the picture is taken.
        fx.readings.throwOpen = 0.3f;
        fx.editor->tick();
        writePng (fx.snapshot(), simple ? "KindoraLabEditor_simple.png" : "KindoraLabEditor_pro.png");
    }
}

TEST (KindoraEditorPaint, LampsAndDish)
{
    // Sampled fully open, where the ducking arcs are absent. The pixel positions below hold only
    // at the 1280 x 620 design size.
    KindoraEditorFixture fx (false);
    const auto image = fx.backdropAt (1.0f);

    // Eight lamps along the foot, at 160 + 150 i: blue at 0, 3 and 6, cyan otherwise.
    for (int i = 0; i < 8; ++i)
    {
        const auto lamp = image.getPixelAt (160 + 150 * i, 574);
        const bool blueLamp = i == 0 || i == 3 || i == 6;
        // Both lamp colours are blue-led; cyan has far more green over red than the violet blue.
        EXPECT_GT (lamp.getBlue(), 120) << i;
        EXPECT_GT (lamp.getBlue(), lamp.getGreen()) << i;
        // The difference between the channels tells the two lamp colours apart whatever their
        // brightness, which an absolute green level would not.
        const int greenOverRed = lamp.getGreen() - lamp.getRed();
        if (blueLamp)
            EXPECT_LT (greenOverRed, 45) << i;
        else
            EXPECT_GT (greenOverRed, 45) << i;
    }

    // The dish's feed, an almost opaque blue dot at the end of the arm.
    const auto feed = image.getPixelAt (75, 556);
    EXPECT_GT (feed.getBlue(), 200);
    EXPECT_GT (feed.getBlue(), feed.getRed() + 60);
}

TEST (KindoraEditorPaint, ThrowArcsOverTheCardOnlyWhileDucked)
{
    // In the Simple view nothing else over the card follows the level.
    KindoraEditorFixture fx (true);
    // This area leaves out the header and the foot of the editor, so a change there does not
    // count.
    const juce::Rectangle<int> card (60, 140, 1160, 340);
    const auto open = fx.backdropAt (1.0f);
    // More than 1000 of the 98600 sampled pixels must change. At 0.96 not one may, so a throw that
    // is almost open looks the same as a fully open one.
    EXPECT_GT (differingPixels (open, fx.backdropAt (0.0f), card), 1000);
    EXPECT_EQ (differingPixels (open, fx.backdropAt (0.96f), card), 0);

    // Drawing the same level twice must give identical pixels. The exact comparisons in these
    // tests rest on that: any randomness in the drawing would break them.
    const auto first = fx.backdropAt (0.5f);
    EXPECT_EQ (differingPixels (first, fx.backdropAt (0.5f), first.getBounds()), 0);
}

TEST (KindoraEditorPaint, LevelRenderOfTheContentAreaMatchesAWholeRender)
{
    for (bool simple : { false, true })
    {
        KindoraEditorFixture fx (simple);
        // Calls paint() itself and not paintEntireComponent, so the children stay out of the
        // picture and it can be compared with backdropAt.
        const auto paintEditor = [&fx] {
            juce::Image image (juce::Image::ARGB, fx.editor->getWidth(), fx.editor->getHeight(), true);
            juce::Graphics g (image);
            fx.editor->paint (g);
            return image;
        };

        // The first paint fills the stored backdrop. Without it the paint after the tick would
        // have to render everything, and the update of the content area alone would go untested.
        paintEditor();
        fx.readings.throwOpen = 0.1f;
        fx.editor->tick();
        const auto partial = paintEditor();
        const auto whole = fx.backdropAt (0.1f);
        // Compared over the whole editor and not just the content area, so a seam at its border or
        // a stale strip outside it also counts.
        EXPECT_EQ (differingPixels (partial, whole, whole.getBounds()), 0) << (simple ? "simple" : "pro");
    }
}

TEST (KindoraEditorPaint, HaloOnlyInTheSimpleView)
{
    // The dot at the hero point (640, 318.6).
    KindoraEditorFixture simple (true), pro (false);
    // Compares the dot with a point 14 pixels below it, so the shade of the background they share
    // largely cancels out.
    const auto contrast = [] (const juce::Image& image) {
        return brightness (image.getPixelAt (640, 318)) - brightness (image.getPixelAt (640, 332));
    };
    EXPECT_GT (contrast (simple.backdropAt (1.0f)), 25);
    // Taken as an absolute value because grain can make either point the brighter one. The limits
    // of 18 and 25 leave a gap between grain and a real halo.
    EXPECT_LT (std::abs (contrast (pro.backdropAt (1.0f))), 18); // the faceplate's own grain
}

TEST (KindoraEditorPaint, LevelChangeRepaintsTheContentAreaInBothViews)
{
    // Notes the clip bounds of each paint before passing it on, which shows what the window system
    // really asked to be redrawn and not just what the editor requested.
    class RecordingEditor : public KindoraLabEditor
    {
    public:
        using KindoraLabEditor::KindoraLabEditor;
        void paint (juce::Graphics& g) override
        {
            painted.add (g.getClipBounds());
            KindoraLabEditor::paint (g);
        }
        juce::RectangleList<int> painted;
    };

    qrlbench::detail::makeWindowManagerAtoms();
    for (bool simple : { false, true })
    {
        KindoraLabProcessor processor;
        processor.apvts.getParameter ("simple")->setValueNotifyingHost (simple ? 1.0f : 0.0f);
        RecordingEditor editor (processor);
        editor.setDisplayQuery ([] { return std::optional<nui::FittedEditor::DisplayArea>(); });
        editor.applyFitScale();
        KindoraLabEditor::StatusReadings readings;
        editor.setReadingsSource ([&readings] { return readings; });

        // Paint calls arrive only for a component with a native window, so this test needs a
        // desktop and a running message loop, unlike the others that draw into images.
        editor.addToDesktop (0);
        editor.setVisible (true);
        // repaint() only marks an area; the painting comes later from the message loop. The loop
        // therefore has to run between a tick and the checks on what was painted.
        const auto settle = [] (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); };
        settle (200);
        editor.painted.clear();

        // Taken after the opening paints have settled, so the render that fills the backdrop for
        // the first time is not counted against the ticks below.
        const int before = editor.getBackdropRenderCount();
        for (int i = 0; i < 3; ++i)
            editor.tick();
        settle (80);
        EXPECT_EQ (editor.getLevelRepaintCount(), 0);
        EXPECT_EQ (editor.getBackdropRenderCount(), before);
        editor.painted.clear();

        // One change of level must cause exactly one level repaint and one backdrop render, and
        // the areas painted must together cover levelArea().
        readings.throwOpen = 0.2f;
        editor.tick();
        settle (80);
        EXPECT_TRUE (editor.painted.containsRectangle (editor.levelArea())) << editor.painted.getBounds().toString();
        EXPECT_EQ (editor.getLevelRepaintCount(), 1);
        const int renders = editor.getBackdropRenderCount();
        EXPECT_EQ (renders, before + 1);

        // Steady again: children keep repainting, the backdrop is only copied.
        settle (200);
        EXPECT_EQ (editor.getBackdropRenderCount(), renders);
        // Closes the window while the editor is still whole, before the next round opens its own.
        editor.removeFromDesktop();
    }
}
