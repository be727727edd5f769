// What the Loud editor does: the views, the status readout, the air packs and the bypass key.

#include "LoudEditorFixture.h"

#include "ApplyPreset.h"

namespace
{
// One row of the visibility table. The child is fetched by a function, not stored as a reference,
// so the table can be built before an editor exists and serve the separate editor of each view.
struct Visibility
{
    const char* what;
    std::function<juce::Component& (QuorlaneLoudEditor&)> pick;
    // The expected visible flag in each view. Both false means that the child stays hidden
    // whichever view the editor opens in.
    bool inSimple, inPro;
};

// Returns a reference into the caller's vector, so that vector must outlive the result. If several
// presets share the name, the first one wins.
const Preset& factoryPreset (const std::vector<Preset>& presets, const juce::String& name)
{
    for (const auto& p : presets)
        if (p.name == name)
            return p;
    // There is no preset to refer to here. Throwing ends the test as a failure instead of letting
    // it go on with a dangling reference.
    throw std::runtime_error ("no such preset");
}
} // namespace

// isVisible() reports a component's own flag and takes no account of its parents. That is why
// boxes nested in the preset browser can be checked one by one, and why the editor need not be on
// the desktop.
TEST (LoudEditorViews, EachViewShowsItsChildren)
{
    const std::vector<Visibility> table {
        { "heroDial", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getHeroDial(); }, true, false },
        { "knob 0", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getKnob (0); }, false, true },
        { "knob 8", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getKnob (8); }, false, true },
        { "tubes", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getTubes(); }, false, true },
        { "voicingLabel", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getVoicingLabel(); }, false, true },
        { "voicingBox", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getVoicingBox(); }, false, true },
        { "airPackButton", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getAirPackButton(); }, true, true },
        { "grTrace", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getGrTrace(); }, true, true },
        { "presetBrowser", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getPresetBrowser(); }, true, true },
        { "search", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getPresetBrowser().searchBox; }, false, true },
        { "tag filter", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getPresetBrowser().tagFilter; }, false, true },
        { "more", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getPresetBrowser().moreButton; }, false, true },
        { "SAVE", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getPresetBrowser().saveButton; }, false, false },
        { "DEL", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getPresetBrowser().delButton; }, false, false },
        { "EXP", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getPresetBrowser().expButton; }, false, false },
        { "abControls", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getAbControls(); }, true, true },
        { "A/B", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getAbControls().abButton; }, true, true },
        { "MATCH", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getAbControls().matchButton; }, false, true },
        { "HQ", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getAbControls().hqButton; }, false, true },
        { "monitor", [] (QuorlaneLoudEditor& e) -> juce::Component& { return *e.getAbControls().monitorCombo; }, false, true },
        { "loudness readout", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getAbControls().readout; }, false, true },
        { "spectrum", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getSpectrum(); }, false, true },
        { "inMeter", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getInMeter(); }, false, true },
        { "outMeter", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getOutMeter(); }, false, true },
        { "vuMeter", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getVuMeter(); }, false, true },
        { "busReadout", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getBusReadout(); }, true, false },
        { "veil", [] (QuorlaneLoudEditor& e) -> juce::Component& { return e.getVeil(); }, false, false },
    };

    for (bool simple : { true, false })
    {
        // A new editor for each view checks the state it opens in, not the state left behind by
        // switching. The switch has its own test below.
        LoudEditorFixture fx (simple);
        for (const auto& row : table)
            EXPECT_EQ (row.pick (*fx.editor).isVisible(), simple ? row.inSimple : row.inPro)
                << row.what << (simple ? " in Simple" : " in Pro");
    }
}

// Drives the toggle's callback directly, where true means Simple, and goes there and back. A
// switch must change both the visible flags and the bounds, so each direction checks some of each.
TEST (LoudEditorViews, TheModeSwitchChangesViewAndLayout)
{
    LoudEditorFixture fx (true);
    auto& toggle = fx.editor->getModeToggle();
    // Calling an empty std::function throws, so the test stops here if the editor has not hooked
    // itself up to the toggle.
    ASSERT_TRUE (toggle.onModeChanged);

    toggle.onModeChanged (false);
    EXPECT_FALSE (fx.editor->isSimpleView());
    EXPECT_TRUE (fx.editor->getKnob (0).isVisible());
    // Each view leaves the other view's areas empty. A switch that changed visibility without a
    // new layout would still have the Simple caption area filled in here.
    EXPECT_FALSE (fx.editor->getKnobPanelArea().isEmpty());
    EXPECT_TRUE (fx.editor->getSimpleCaptionArea().isEmpty());
    // The bar is 900 px wide by now, so the favourite star and RND come back.
    EXPECT_TRUE (fx.editor->getPresetBrowser().favButton.isVisible());
    EXPECT_TRUE (fx.editor->getPresetBrowser().rndButton.isVisible());

    toggle.onModeChanged (true);
    EXPECT_TRUE (fx.editor->getHeroDial().isVisible());
    EXPECT_FALSE (fx.editor->getPresetBrowser().favButton.isVisible());
    // This is the Simple placement at 1140 x 660. In Pro the same button sits at 804, 496 with
    // size 128 x 44, so old bounds would show up here.
    EXPECT_EQ (fx.editor->getAirPackButton().getBounds(), juce::Rectangle<int> (652, 498, 160, 52));
}

TEST (LoudEditorViews, BusReadoutLetsClicksThrough)
{
    LoudEditorFixture fx (true);
    // getComponentAt() finds nothing in an invisible component, and the fixture does not show the
    // editor itself.
    fx.editor->setVisible (true);
    auto& bus = fx.editor->getBusReadout();
    // Bounds are relative to the parent, so this point is already in the editor's coordinates, as
    // getComponentAt() expects.
    const auto centre = bus.getBounds().getCentre();

    auto* hit = fx.editor->getComponentAt (centre);
    EXPECT_NE (hit, &bus);
    EXPECT_FALSE (bus.isParentOf (hit));
    // The strictest of the three checks: it also rules out a null result and any sibling lying
    // under the readout. The click must land on the editor itself.
    EXPECT_EQ (hit, fx.editor.get());
}

//==============================================================================
struct ReadoutCase
{
    const char* what;
    // Filled by position: input level, air amount from 0 to 1, bus gain reduction in dB, loudness
    // in LUFS, true peak and ceiling. Reordering the fields of StatusReadings would change what
    // every row means.
    QuorlaneLoudEditor::StatusReadings readings;
    const char* receipt;
    const char* bus;
};

// Runs in the Simple view because the Pro view leaves the receipt untouched. One editor serves all
// rows, so a text left over from the row before would fail the next one.
TEST (LoudEditorReadout, ReceiptAndBusTextFollowTheEngine)
{
    const float ceiling = -1.0f;
    // The rows sit on both sides of each limit. An input of 0.004 already counts as signal. With a
    // ceiling of -1.0, a peak of -0.9 passes and -0.8 is over. Being over the ceiling outranks
    // being quiet, as the -20 LUFS row shows. Exactly -14 LUFS passes, while -14.05 is quiet. A
    // reading of -70 stands for no value yet: its part is left out, and so is the verdict, which
    // needs both loudness and peak.
    const std::vector<ReadoutCase> table {
        { "below the input gate", { 0.0039f, 0.42f, -3.4f, -13.2f, -1.0f, ceiling }, "PLAY VOCAL TO SEE AIR + BUS GR", "BUS GR" },
        { "at the input gate", { 0.004f, 0.42f, -3.4f, -13.2f, -1.0f, ceiling }, "AIR 42% / -13.2 LUFS / TP -1.0 / RADIO PASS", "GR -3.4 dB" },
        { "exactly 0.1 dB over the ceiling", { 0.5f, 1.0f, 0.0f, -10.0f, ceiling + 0.1f, ceiling }, "AIR 100% / -10.0 LUFS / TP -0.9 / RADIO PASS", "GR 0.0 dB" },
        { "over the ceiling", { 0.5f, 1.0f, 0.0f, -10.0f, -0.8f, ceiling }, "AIR 100% / -10.0 LUFS / TP -0.8 / OVER CEIL", "GR 0.0 dB" },
        { "over the ceiling and quiet", { 0.5f, 1.0f, 0.0f, -20.0f, 0.5f, ceiling }, "AIR 100% / -20.0 LUFS / TP 0.5 / OVER CEIL", "GR 0.0 dB" },
        { "exactly -14 LUFS", { 0.5f, 0.0f, -1.26f, -14.0f, -3.0f, ceiling }, "AIR 0% / -14.0 LUFS / TP -3.0 / RADIO PASS", "GR -1.3 dB" },
        { "quiet", { 0.5f, 0.555f, -12.0f, -14.05f, -3.0f, ceiling }, "AIR 56% / -14.1 LUFS / TP -3.0 / RADIO QUIET", "GR -12.0 dB" },
        { "no true peak yet", { 0.5f, 0.5f, 0.0f, -12.0f, -70.0f, ceiling }, "AIR 50% / -12.0 LUFS", "GR 0.0 dB" },
        { "no loudness yet", { 0.5f, 0.5f, 0.0f, -70.0f, -2.0f, ceiling }, "AIR 50% / TP -2.0", "GR 0.0 dB" },
    };

    LoudEditorFixture fx (true);
    for (const auto& row : table)
    {
        // The fixture's readings source returns this member when the editor asks for it, so it has
        // to be set before tick().
        fx.readings = row.readings;
        fx.editor->tick();
        EXPECT_EQ (fx.editor->getHeroDial().getReceipt(), juce::String (row.receipt)) << row.what;
        EXPECT_EQ (fx.editor->getBusReadout().getDisplayText(), juce::String (row.bus)) << row.what;
    }
}

TEST (LoudEditorReadout, ProViewLeavesTheReadoutAlone)
{
    LoudEditorFixture fx (false);
    const auto before = fx.editor->getHeroDial().getReceipt();
    // In the Simple view these values would give "AIR 42% / -13.2 LUFS / TP -1.0 / RADIO PASS", so
    // an update that wrongly ran would be noticed.
    fx.readings = { 0.5f, 0.42f, -3.4f, -13.2f, -1.0f, -1.0f };
    fx.editor->tick();
    EXPECT_EQ (fx.editor->getHeroDial().getReceipt(), before);
}

//==============================================================================
TEST (LoudEditorAirPacks, ListHasFeaturedPacksThenTaggedOnes)
{
    const auto factory = QuorlaneLoudProcessor::makeFactoryPresets();
    const auto list = QuorlaneLoudEditor::makeAirPackList();
    ASSERT_FALSE (list.empty());

    // The order matters: these names lead the list in this sequence, wherever they stand among the
    // factory presets. A name without a factory preset is skipped.
    const juce::StringArray featured { "PRINT Pack", "STREAM Pack", "CLUB Pack", "Shine Pack", "Studio Pack",
                                       "Radio Ready", "Zaza Air", "Marvane Shine", "Angel Dust", "Chrome Halo" };
    juce::StringArray expected;
    for (const auto& name : featured)
        for (const auto& p : factory)
            if (p.name == name && ! expected.contains (name))
                expected.add (name);

    // Taken before the tagged presets are added, so it marks the index where the featured part
    // ends. The tag check below starts from it.
    const int featuredCount = expected.size();
    // The rest follows in factory order. A featured pack that also has one of these tags must not
    // appear twice.
    for (const auto& p : factory)
        if ((p.tag == "Air" || p.tag == "Bright" || p.tag == "Pack") && ! expected.contains (p.name))
            expected.add (p.name);

    juce::StringArray got;
    for (const auto* p : list)
        got.add (p->name);
    // Compares order as well as content, which matters because loadAirPack() picks a pack by its
    // position.
    EXPECT_EQ (got, expected);

    EXPECT_EQ (got[0], "PRINT Pack");
    // The expected list skips missing names, so it would still match if most featured presets were
    // renamed. This lower bound catches that.
    EXPECT_GE (featuredCount, 6);
    // Featured entries may have any tag ("Studio Pack" and "Radio Ready" are General ones).
    EXPECT_TRUE (got.contains ("Radio Ready"));
    for (int i = featuredCount; i < got.size(); ++i)
        EXPECT_TRUE (list[(size_t) i]->tag == "Air" || list[(size_t) i]->tag == "Bright" || list[(size_t) i]->tag == "Pack");

    // Pointers stay valid and equal from call to call.
    EXPECT_EQ (QuorlaneLoudEditor::makeAirPackList(), list);
}

TEST (LoudEditorAirPacks, LoadingAPackAppliesSelectsAndFlashes)
{
    LoudEditorFixture fx (false);
    const auto list = QuorlaneLoudEditor::makeAirPackList();
    // Has to stay a named local, since print refers to an element inside it.
    const auto factory = QuorlaneLoudProcessor::makeFactoryPresets();
    const auto& print = factoryPreset (factory, "PRINT Pack");

    // Narrow the bar's filter first: loading must still find the pack in the full list.
    auto& bar = fx.editor->getPresetBrowser();
    // The synchronous notification makes the bar react to the new filter before the pack is
    // loaded. A later one would not have narrowed the list in time.
    if (bar.tagFilter.getNumItems() > 2)
        bar.tagFilter.setSelectedItemIndex (bar.tagFilter.getNumItems() - 1, juce::sendNotificationSync);

    // If the pack were missing, this would equal the list's size, the load below would be out of
    // range and the checks after it would fail.
    const int index = (int) (std::find_if (list.begin(), list.end(), [] (const Preset* p) { return p->name == "PRINT Pack"; })
                             - list.begin());
    // Takes a menu result, which counts from 1 because a popup menu returns 0 when it is
    // dismissed. "PRINT Pack" is at index 0, so 1 is passed.
    fx.editor->loadAirPack (index + 1);

    EXPECT_TRUE (isPresetApplied (fx.processor.apvts, print));
    EXPECT_EQ (fx.processor.apvts.state.getProperty ("presetName").toString(), "PRINT Pack");
    // The pointer is dereferenced on the next line, so a missing selection has to end the test
    // here.
    ASSERT_NE (bar.selectedPreset(), nullptr);
    EXPECT_EQ (bar.selectedPreset()->name, "PRINT Pack");
    // Loading puts the filter back to all tags, so the selected pack can be seen in the bar
    // whatever was filtered before.
    EXPECT_EQ (bar.tagFilter.getSelectedId(), nui::PresetBrowser::allTagsId);

    auto& button = fx.editor->getAirPackButton();
    EXPECT_EQ (button.getDisplayText(), "LOADED");
    // 1800 ms of 33 ms steps: still flashing after 1782 ms, the name from 1815 ms on.
    for (int step = 0; step < 54; ++step)
        button.timerCallback();
    EXPECT_EQ (button.getDisplayText(), "LOADED");
    // Step 55 passes 1800 ms. The steps are called by hand and no message loop runs here, so the
    // real timer cannot add any. The button then shows the first eight characters in capitals:
    // "PRINT Pack" becomes "PRINT PA".
    button.timerCallback();
    EXPECT_EQ (button.getDisplayText(), "PRINT PA");
}

TEST (LoudEditorAirPacks, SamePackTwiceGivesTheSameState)
{
    LoudEditorFixture fx (true);
    fx.editor->loadAirPack (1);
    // The XML holds the whole state, properties such as presetName included, so anything that
    // differs from load to load would show up.
    const auto first = fx.processor.apvts.copyState().toXmlString();

    // Move a knob in between; the second load puts it back.
    fx.processor.apvts.getParameter ("mix")->setValueNotifyingHost (0.1f);
    fx.editor->loadAirPack (1);
    EXPECT_EQ (fx.processor.apvts.copyState().toXmlString(), first);
}

TEST (LoudEditorAirPacks, OutOfRangeResultsChangeNothing)
{
    LoudEditorFixture fx (true);
    const auto before = fx.processor.apvts.copyState().toXmlString();
    const int size = (int) QuorlaneLoudEditor::makeAirPackList().size();

    // 0 is what a dismissed menu returns. The last valid result equals size, so size + 1 is the
    // first one past the end.
    for (int r : { -1, 0, size + 1 })
        fx.editor->loadAirPack (r);

    EXPECT_EQ (fx.processor.apvts.copyState().toXmlString(), before);
    // The idle text shows that a rejected result does not start the flash either.
    EXPECT_EQ (fx.editor->getAirPackButton().getDisplayText(), "LOAD");
}

TEST (LoudEditorAirPacks, MenuClosedByTheEditorGoingAwayReachesNothing)
{
    // Declared before the editor so that it outlives it, and its state can still be read once the
    // editor is gone.
    QuorlaneLoudProcessor processor;
    auto editor = std::make_unique<QuorlaneLoudEditor> (processor);
    openWindow (*editor);

    const auto before = processor.apvts.copyState().toXmlString();
    editor->showAirPackMenu();
    // Gives the menu time to open. Otherwise the editor might go away before there is a menu to
    // close.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    editor.reset();
    // The menu reports its result through the message loop, so a late callback would arrive here,
    // after the editor has been destroyed. It must not touch the editor or load a pack.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    // Returns true if a menu was still open, so false means that the menu closed along with its
    // editor.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (processor.apvts.copyState().toXmlString(), before);
}

//==============================================================================
TEST (LoudEditorKeys, BTogglesBypass)
{
    LoudEditorFixture fx (true);
    // Points to the live atomic value, so each later load() sees the current state without a new
    // lookup.
    auto* bypass = fx.processor.apvts.getRawParameterValue ("bypass");
    ASSERT_NE (bypass, nullptr);
    const float before = bypass->load();

    EXPECT_TRUE (fx.editor->keyPressed (juce::KeyPress ('b')));
    EXPECT_NE (bypass->load(), before);
    EXPECT_TRUE (fx.editor->keyPressed (juce::KeyPress ('B')));
    EXPECT_EQ (bypass->load(), before);
    // Returning false leaves the key unused, so it can be passed on, for example to the host. Only
    // keys the editor acts on may return true.
    EXPECT_FALSE (fx.editor->keyPressed (juce::KeyPress ('x')));
}
