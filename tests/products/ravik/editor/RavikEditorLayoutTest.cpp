/*
 * Fixes the editor's layout in pixels for Pro and Simple mode. The tests bring an editor into a
 * given state and compare its rectangles with worked numbers, mostly at the default 1360 x 800,
 * while others resize the window and check rules such as a constant page height. The state has to
 * be set up before bounds are read, since the layout depends on which controls are visible. The
 * last test covers keyboard focus rather than bounds.
 */
#include "SoundPageTestSupport.h"

using namespace ravik_test;

namespace
{

using R = juce::Rectangle<int>;

// A row holds a function rather than a component, so it can also check a rectangle that belongs to
// no component, such as the page bounds.
struct Expected
{
    const char* what;
    std::function<R (RavikEditor&)> bounds;
    R rect;
};

// EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports each wrong
// row under its name.
void expectLayout (RavikEditor& e, const std::vector<Expected>& table)
{
    for (const auto& row : table)
        EXPECT_EQ (row.bounds (e), row.rect) << row.what;
}

// The getters passed in spell out a reference as return type, because a lambda would otherwise
// return the component by value, which cannot be copied. getBounds is relative to the parent, so
// this suits direct children of the editor.
template <typename Fn>
std::function<R (RavikEditor&)> of (Fn getter)
{
    return [getter] (RavikEditor& e) { return getter (e).getBounds(); };
}

} // namespace

TEST (RavikEditorLayout, ProFrameAtDefaultSize)
{
    EditorRig rig (false);
    auto& e = *rig.editor;

    // The heights add up from the screen panel's top at 34: 96 header, 48 mode row, 34 tab row and
    // 8 gap put the page at 220. Its 348, another gap of 8, 64 for the keyboard and 64 for the
    // bottom bar end at 704, which is 800 - 96.
    expectLayout (e, {
        { "SYN", of ([] (RavikEditor& x) -> juce::Component& { return x.getSynthMeter(); }), { 1226, 44, 30, 76 } },
        { "OUT", of ([] (RavikEditor& x) -> juce::Component& { return x.getOutputMeter(); }), { 1266, 44, 30, 76 } },
        { "A/B", of ([] (RavikEditor& x) -> juce::Component& { return x.getAbControls(); }), { 782, 60, 430, 44 } },
        { "mode", of ([] (RavikEditor& x) -> juce::Component& { return x.getModeSwitch(); }), { 1176, 139, 140, 30 } },
        { "presets", of ([] (RavikEditor& x) -> juce::Component& { return x.getPresetBar(); }), { 44, 132, 1122, 44 } },
        { "VU", of ([] (RavikEditor& x) -> juce::Component& { return x.getVuMeter(); }), { 1192, 646, 124, 52 } },
        { "KEYS", of ([] (RavikEditor& x) -> juce::Component& { return x.getKeysButton(); }), { 44, 657, 56, 30 } },
        { "voice", of ([] (RavikEditor& x) -> juce::Component& { return x.getVoiceLine(); }), { 110, 646, 210, 52 } },
        { "tagline", of ([] (RavikEditor& x) -> juce::Component& { return x.getTagline(); }), { 320, 646, 858, 52 } },
        { "keyboard", of ([] (RavikEditor& x) -> juce::Component& { return x.getKeyboard(); }), { 54, 578, 1252, 60 } },
        { "page", [] (RavikEditor& x) { return x.getPageBounds(); }, { 54, 220, 1252, 348 } },
        { "veil", of ([] (RavikEditor& x) -> juce::Component& { return x.getBypassVeil(); }), { 0, 0, 1360, 800 } },
    });

    // Tabs are 144 px wide with 6 px between them, hence the step of 150.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (e.getTabButton (i).getBounds(), R (57 + 150 * i, 182, 144, 26)) << i;

    EXPECT_FALSE (e.getForceButton().isVisible());
    // The key width of 1252 / 47, about 26.64 px, lets 47 white keys fill the keyboard exactly.
    EXPECT_NEAR (e.getKeyboard().getKeyWidth(), 1252.0f / 47.0f, 1.0e-4f);
}

TEST (RavikEditorLayout, ForceButtonTakesItsPlaceBeforeTheModeSwitch)
{
    EditorRig rig (false);
    rig.editor->selectTab (RavikEditor::captureTab);

    EXPECT_TRUE (rig.editor->getForceButton().isVisible());
    // The preset bar gives up 108 px, from 1122 to 1014: 100 for the button and 8 for the gap. The
    // button ends at 1166, where the bar used to end.
    EXPECT_EQ (rig.editor->getForceButton().getBounds(), R (1066, 132, 100, 44));
    EXPECT_EQ (rig.editor->getPresetBar().getBounds(), R (44, 132, 1014, 44));
}

TEST (RavikEditorLayout, SimpleWithoutLanes)
{
    EditorRig rig (true);
    auto& e = *rig.editor;
    e.markSongCaptureStarted(); // shows the progress widgets so they get bounds

    EXPECT_FALSE (e.getKeyboard().isVisible());
    EXPECT_EQ (e.getAbControls().getBounds(), R (1264, 68, 52, 28));
    // The bottom bar is 68 px high in Simple mode, so it starts at 704 - 68 = 636 and the meter
    // sits 6 px inside it.
    EXPECT_EQ (e.getVuMeter().getBounds().getY(), 642);
    EXPECT_EQ (e.getVuMeter().getBounds().getHeight(), 56);
    EXPECT_EQ (e.getDropPanelBounds(), R (54, 190, 1252, 434));
    // Label, bar and button share the centre line x = 680, half of 1360, and are stacked with gaps
    // of 8 and 10 px.
    EXPECT_EQ (e.getProgressLabel().getBounds(), R (470, 347, 420, 24));
    EXPECT_EQ (e.getProgressBar().getBounds(), R (520, 379, 320, 12));
    EXPECT_EQ (e.getCancelButton().getBounds(), R (630, 401, 100, 28));
    EXPECT_FALSE (e.getLoadSongButton().isVisible());

    // LOAD SONG keeps the place it has while idle.
    EditorRig idle (true);
    EXPECT_EQ (idle.editor->getLoadSongButton().getBounds(), R (510, 383, 340, 48));
}

TEST (RavikEditorLayout, SimpleWithLanesAndNotice)
{
    EditorRig rig (true);
    rig.publishLanes ({ "VOCALS", "BASS", "KEYS" });
    auto& e = *rig.editor;
    e.markSongCaptureStarted();
    e.showCaptureResult ("FIT SCORE 80 / 100 / ACCEPTED / 3 instruments ready / keys play the capture");
    e.closeNotice(); // result and notice off: lanes with the keyboard, no notice
    // Visibility is settled before the layout runs, because hidden controls are given no place.
    e.updateVisibility();
    e.resized();

    EXPECT_TRUE (e.getKeyboard().isVisible());
    EXPECT_EQ (e.getKeyboard().getBounds(), R (54, 574, 1252, 60));
    EXPECT_EQ (e.getDropPanelBounds(), R (54, 190, 1252, 330)); // ends above the lane line
    EXPECT_EQ (e.getLoadSongButton().getBounds(), R (1010, 414, 280, 34));
    // The lane controls share the centre line y = 546: the 26 px buttons start at 533 and the 28
    // px label and drag button at 532.
    EXPECT_EQ (e.getPrevLaneButton().getBounds(), R (55, 533, 26, 26));
    EXPECT_EQ (e.getLaneStatusLabel().getBounds(), R (86, 532, 356, 28));
    EXPECT_EQ (e.getNextLaneButton().getBounds(), R (447, 533, 26, 26));
    EXPECT_EQ (e.getDragMidiButton().getBounds(), R (484, 532, 112, 28));
    EXPECT_EQ (e.getLaneStatusLabel().getText(), "KEYS / VOCALS");

    e.showCaptureResult ("FIT SCORE 80 / 100 / ACCEPTED / 3 instruments ready / keys play the capture");
    EXPECT_EQ (e.getProgressLabel().getBounds(), R (878, 371, 420, 24)); // kept inside the drop panel
    // The reopened notice takes the row at 532. The lane line moves up by 36 px to 496 and the
    // drop panel shrinks by 44 px, from 330 to 286.
    EXPECT_EQ (e.getDropPanelBounds().getHeight(), 286);
    EXPECT_EQ (e.getSummaryLabel().getBounds(), R (54, 532, 504, 28));
    EXPECT_EQ (e.getOkButton().getBounds(), R (564, 534, 48, 24));
    EXPECT_EQ (e.getLaneStatusLabel().getBounds().getY(), 496);
    EXPECT_TRUE (e.getSummaryLabel().getText().startsWith ("Playing: VOCALS / "));
}

TEST (RavikEditorLayout, ExtremeSizesGiveNoNegativeRectangles)
{
    // Both modes and all six tabs are tried at each size, since either choice changes which
    // controls are placed.
    for (const bool simple : { true, false })
        for (const auto size : { juce::Point<int> (1200, 700), juce::Point<int> (1900, 1100) })
        {
            EditorRig rig (simple, size.x, size.y);
            rig.publishLanes ({ "A", "B" });
            rig.editor->showCaptureResult ("done");
            for (int tab = 0; tab < 6; ++tab)
            {
                rig.editor->selectTab (tab);
                for (auto* child : rig.editor->getChildren())
                {
                    EXPECT_GE (child->getWidth(), 0);
                    EXPECT_GE (child->getHeight(), 0);
                }
                EXPECT_GE (rig.editor->getPageBounds().getHeight(), 0);
            }
            // The side margins stay at 54 px, so the page is 1200 - 108 = 1092 wide, and its
            // height is still the 348 px of the default window.
            if (! simple && size.x == 1200)
                EXPECT_EQ (rig.editor->getPageBounds(), R (54, 158, 1092, 348));
        }
}

TEST (RavikEditorLayout, DecorationGivesWayBelowTheDefaultHeight)
{
    // Turning the bands into a list lets one comparison cover all seven and lets the loop below
    // compare them by index.
    const auto heights = [] (const RavikEditor::FrameBands& b) {
        return std::vector<int> { b.header, b.modeRow, b.tabRow, b.gapAbovePage, b.gapBelowPage, b.keyboard, b.bottomBar };
    };
    // Full bands from the default height up, in both modes (Simple has the taller bottom bar).
    for (const int height : { RavikEditor::defaultHeight, 950, RavikEditor::maxHeight })
    {
        EXPECT_EQ (heights (RavikEditor::frameBandsFor (height, false)), (std::vector<int> { 96, 48, 34, 8, 8, 64, 64 }));
        EXPECT_EQ (heights (RavikEditor::frameBandsFor (height, true)), (std::vector<int> { 96, 48, 34, 8, 8, 64, 68 }));
    }
    // At the minimum the bands have given up the whole 100 px, none below what its contents need.
    EXPECT_EQ (heights (RavikEditor::frameBandsFor (RavikEditor::minHeight, false)), (std::vector<int> { 52, 38, 30, 4, 4, 44, 50 }));
    // Full bands add up to 322 px and the smallest to 222, which is the 100 px lost between 800
    // and 700. The header's 44 px of content is also the height of the meters and A/B controls at
    // this size.
    EXPECT_EQ (RavikEditor::frameBandsFor (RavikEditor::minHeight, false).headerContent(), 44);

    // Between, each band only shrinks as the window does, and the Pro page keeps its height.
    EditorRig rig (false);
    auto& e = *rig.editor;
    auto previous = heights (RavikEditor::frameBandsFor (RavikEditor::defaultHeight, false));
    // Steps of 7 px from 800 end at 702, so the minimum itself is set separately after the loop.
    for (int height = RavikEditor::defaultHeight; height >= RavikEditor::minHeight; height -= 7)
    {
        const auto now = heights (RavikEditor::frameBandsFor (height, false));
        for (size_t i = 0; i < now.size(); ++i)
            EXPECT_LE (now[i], previous[i]) << height << " " << i;
        previous = now;

        // Resizing the live editor checks the real layout as well as the band calculation.
        e.setSize (RavikEditor::minWidth, height);
        EXPECT_EQ (e.getPageBounds().getHeight(), 348) << height;
    }

    // The frame at the minimum size: every control keeps at least 24 px, the keyboard 40 px keys,
    // the meters their bars and the VU meter its proportions.
    e.setSize (RavikEditor::minWidth, RavikEditor::minHeight);
    // The sum again starts at 34: 52 + 38 + 30 + 4 more puts the page at 158.
    EXPECT_EQ (e.getPageBounds(), R (54, 158, 1092, 348));
    EXPECT_EQ (e.getSynthMeter().getBounds(), R (1066, 38, 30, 44));
    EXPECT_EQ (e.getAbControls().getBounds(), R (622, 38, 430, 44));
    EXPECT_EQ (e.getPresetBar().getBounds(), R (44, 88, 962, 34));
    EXPECT_EQ (e.getTabButton (0).getBounds(), R (57, 127, 144, 24));
    EXPECT_EQ (e.getKeyboard().getBounds(), R (54, 512, 1092, 40));
    EXPECT_EQ (e.getKeysButton().getBounds(), R (44, 564, 56, 30));
    EXPECT_EQ (e.getVuMeter().getBounds(), R (1066, 560, 90, 38));
}

TEST (RavikEditorLayout, LayoutRowSharesTheWidthAndSkipsEmptySlots)
{
    juce::Component a, b, c;
    // An empty slot still takes its share: the cells start at 10, 36, 62 and 88, and the one at 36
    // stays blank.
    ravik_editor::layoutRow ({ 10, 20, 100, 30 }, { &a, nullptr, &b, &c }, 4);
    // cell = (100 - 12) / 4 = 22
    EXPECT_EQ (a.getBounds(), R (10, 20, 22, 30));
    EXPECT_EQ (b.getBounds(), R (62, 20, 22, 30));
    EXPECT_EQ (c.getBounds(), R (88, 20, 22, 30));

    // The gap of 20 exceeds the width of 10, so the cell width would be (10 - 20) / 2 = -5 without
    // the limit at 0.
    ravik_editor::layoutRow ({ 0, 0, 10, 10 }, { &a, &b }, 20); // no room: every size stays at 0
    EXPECT_EQ (a.getWidth(), 0);
    EXPECT_EQ (b.getWidth(), 0);
}

TEST (RavikEditorLayout, SimpleAfterACaptureStaysInsideTheScreenAndShowsTheDropPanel)
{
    for (const auto size : { juce::Point<int> (1200, 700), juce::Point<int> (1360, 800), juce::Point<int> (1900, 1100) })
    {
        EditorRig rig (true, size.x, size.y);
        rig.publishLanes ({ "LEAD", "BASS", "MID REGISTER" });
        auto& e = *rig.editor;
        e.markSongCaptureStarted();
        e.showCaptureResult ("FIT SCORE 82 / 100 / ACCEPTED / 3 instruments ready / keys play the capture");

        // The screen panel of the frame: 30 px in from the sides.
        const R screen (30, 34, size.x - 60, size.y - 130);
        // The casts give the braced list a single element type, which could not be deduced from
        // pointers to different component classes.
        for (auto* c : { (juce::Component*) &e.getProgressLabel(), (juce::Component*) &e.getLaneStatusLabel(),
                         (juce::Component*) &e.getPrevLaneButton(), (juce::Component*) &e.getNextLaneButton(),
                         (juce::Component*) &e.getDragMidiButton(), (juce::Component*) &e.getSummaryLabel(),
                         (juce::Component*) &e.getOkButton() })
        {
            // A hidden control may hold old or empty bounds, so being inside the screen would
            // prove nothing for it.
            ASSERT_TRUE (c->isVisible());
            EXPECT_TRUE (screen.contains (c->getBounds())) << size.x << " " << c->getBounds().toString();
        }
        EXPECT_TRUE (e.getDropPanelBounds().contains (e.getProgressLabel().getBounds())) << size.x;
        EXPECT_LE (e.getDropPanelBounds().getBottom(), e.getLaneStatusLabel().getY()) << size.x;

        // No black hole over the lane line: the drop panel is drawn (its corner mark shows).
        juce::Image shot (juce::Image::ARGB, size.x, size.y, true);
        {
            // The Graphics object ends with this block, so the drawing is finished before a pixel
            // is read.
            juce::Graphics g (shot);
            e.paintEntireComponent (g, true);
        }
        // The sample lies 10 px in from the panel's top left corner. Children are painted too, so
        // a component covering the mark would also make the check fail.
        const auto mark = shot.getPixelAt (e.getDropPanelBounds().getX() + 10, e.getDropPanelBounds().getY() + 10);
        EXPECT_GT (mark.getGreen(), 100) << size.x;
    }
}

TEST (RavikEditorLayout, KeysAnswerAgainWhenTheSongChooserCloses)
{
    EditorRig rig (false);
    auto& e = *rig.editor;
    // JUCE gives keyboard focus only to components that are showing, so the editor must be on the
    // desktop first.
    OnDesktop shown (e);
    juce::TextButton elsewhere; // stands for the dialog that had the keyboard
    e.addAndMakeVisible (elsewhere);
    elsewhere.setBounds (0, 0, 40, 30);
    elsewhere.setWantsKeyboardFocus (true);
    elsewhere.grabKeyboardFocus();
    // The argument false leaves out focused children. The button is a child of the editor, so true
    // would count its focus as the editor's.
    ASSERT_FALSE (e.hasKeyboardFocus (false));

    // An empty file means that nothing was chosen, and the focus has to come back in that case
    // too.
    e.songChosen (juce::File()); // the chooser's completion, cancelled
    EXPECT_TRUE (e.hasKeyboardFocus (false));
    e.removeChildComponent (&elsewhere);
}
