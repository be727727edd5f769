/*
 * Tests the plug-in editor from outside: which controls each view shows, the text it builds from
 * engine values, how hit packs load, key handling, and opening and closing while audio runs. Live
 * editors come from EditorRig or, in the lifetime test, straight from a processor. The usual path
 * is to write a value into the engine or call an editor method, then read the result back from a
 * component, a parameter or the stored preset name. Pure text rules are checked through static
 * functions with tables of cases. Hit pack tests share one-based menu numbers, so the pack order
 * checked here underlies them too.
 */
#include "Dabro4TrackEditorRig.h"

#include <thread>

using dabro_editor_test::EditorRig;
using dabro_editor_test::pumpMessages;
using dabro_editor_test::setNormalised;

TEST (Dabro4TrackEditorViews, VisibilityAndCaptionsFollowTheView)
{
    EditorRig rig (true);
    auto& e = *rig.editor;

    // The first pass checks the view as constructed, with no switch made. The return to the simple
    // view at the end catches anything that PRO changes and the way back fails to restore.
    for (bool simple : { true, false, true })
    {
        if (simple != e.isSimpleView())
            rig.switchTo (simple);

        const bool pro = ! simple;
        EXPECT_EQ (e.getHeroDial().isVisible(), simple);
        for (int i = 0; i < e.getNumKnobs(); ++i)
            EXPECT_EQ (e.getKnob (i).isVisible(), pro) << i;
        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 &e.getTubes(), &e.getInKnob(), &e.getOutKnob(), &e.getInMeter(), &e.getOutMeter(), &e.getVuMeter(),
                 &e.getSaturationBox(), &e.getSaturationLabel(), &e.getSyncBox(), &e.getSyncLabel(), &e.getHitPackButton() })
            EXPECT_EQ (c->isVisible(), pro) << c->getName();
        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 &e.getHitButton(), &e.getSubButton(), &e.getGrTrace(), &e.getModeToggle() })
            EXPECT_TRUE (c->isVisible());

        EXPECT_EQ (e.getHitButton().getCaption(), simple ? "HIT" : "MAKE IT HIT");
        EXPECT_EQ (e.getSubButton().getCaption(), simple ? "808" : "SUB");
        EXPECT_EQ (e.getSubButton().getDisplayText(), simple ? "SOLO" : "<120 Hz");
        EXPECT_EQ (e.getSoloText(), simple ? "SOLO" : "<120 Hz");
        EXPECT_EQ (e.getPresetBrowser().compact, simple);
        EXPECT_EQ (e.getAbControls().matchButton.isVisible(), pro);
        EXPECT_EQ (e.getAbControls().hqButton.isVisible(), pro);
        EXPECT_TRUE (e.getAbControls().abButton.isVisible());
        EXPECT_FALSE (e.getPresetBrowser().saveButton.isVisible());
        // Only PRO has a fixed receipt. In the simple view the text follows the engine's levels,
        // so there is no constant to compare with here.
        if (pro)
            EXPECT_EQ (e.getHeroDial().getReceipt(), "PRODUCER TONE");
    }
}

TEST (Dabro4TrackEditorViews, StarAndRandomNeedAWideFullBar)
{
    EditorRig rig (false);
    auto& browser = rig.editor->getPresetBrowser();
    // The visibility checks below only mean something on a bar at least 720 wide, so a narrower
    // default layout stops the test here instead of giving misleading failures.
    ASSERT_GE (browser.getWidth(), 720);
    EXPECT_TRUE (browser.favButton.isVisible()) << "shown from the first PRO layout on";
    EXPECT_TRUE (browser.rndButton.isVisible());

    rig.switchTo (true);
    EXPECT_FALSE (browser.favButton.isVisible());
    EXPECT_FALSE (browser.rndButton.isVisible());

    rig.switchTo (false);
    // Being in PRO is not enough: at the editor's minimum size the bar drops under 720 and both
    // buttons have to go, although the view is the one that showed them before.
    rig.editor->setSize (Dabro4TrackEditor::minWidth, Dabro4TrackEditor::minHeight);
    ASSERT_LT (browser.getWidth(), 720);
    EXPECT_FALSE (browser.favButton.isVisible());
    EXPECT_FALSE (browser.rndButton.isVisible());
}

TEST (Dabro4TrackEditorViews, KnobRowRunsFromAccentToSecondaryWithTheSubGlow)
{
    EditorRig rig (false);
    // Asked for directly first, because the loop would pass without reaching index 4 if the row
    // ever had fewer than five knobs.
    EXPECT_TRUE (rig.editor->getKnob (4).hasActivitySource());
    for (int i = 0; i < rig.editor->getNumKnobs(); ++i)
        EXPECT_EQ (rig.editor->getKnob (i).hasActivitySource(), i == 4) << i;
    EXPECT_EQ (rig.editor->getGrTrace().title, "HIT SHAPE");
    ASSERT_EQ (rig.editor->getGrTrace().traces.size(), 2u);
    EXPECT_TRUE (rig.editor->getGrTrace().traces[0].inverted);
    EXPECT_FALSE (rig.editor->getGrTrace().traces[1].inverted);
    EXPECT_EQ (rig.editor->getHeroDial().getTargets().size(), 6u);
}

//==============================================================================
TEST (Dabro4TrackEditorStatus, EdgeCases)
{
    struct Case
    {
        // The fields stand in the argument order of statusLine. The first three choose between
        // kick and snare, boost and punch fill the middle part, and gain is a linear factor shown
        // in dB.
        float kick, snare, balance, boost, punch, gain;
        const char* expected;
    };
    // The rows sit on the edges of the rules. Both levels at 0.08 count as silence, and 0.081 on
    // either one is a signal. With kick 0.2 and snare 0.5, balance 0.12 leaves the louder snare
    // named, while 0.13 turns it to kick. A boost of 0.05 reads as off even with punch at 40, and
    // a punch of 0.5 drops the ms part, while 40.5 rounds to 41ms. Gain 0.851 is 20 * log10
    // (0.851) = -1.4 dB, gain 1 adds no LIM part, and gain 0 stops at -60.0 rather than minus
    // infinity.
    const Case cases[] = {
        { 0.08f, 0.08f, 0.0f, 3.0f, 40.0f, 0.5f, "PLAY BEAT FOR KICK / SNARE" },
        { 0.081f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, "KICK / KNOCK OFF" },
        { 0.0f, 0.081f, 0.0f, 0.0f, 0.0f, 1.0f, "SNARE / KNOCK OFF" },
        { 0.2f, 0.5f, 0.13f, 0.0f, 0.0f, 1.0f, "KICK / KNOCK OFF" },
        { 0.2f, 0.5f, 0.12f, 0.0f, 0.0f, 1.0f, "SNARE / KNOCK OFF" },
        { 0.5f, 0.1f, 0.0f, 0.05f, 40.0f, 1.0f, "KICK / KNOCK OFF" },
        { 0.5f, 0.1f, 0.0f, 0.8f, 0.5f, 1.0f, "KICK PUNCH +0.8dB" },
        { 0.5f, 0.1f, 0.0f, 0.8f, 40.5f, 1.0f, "KICK PUNCH +0.8dB / 41ms" },
        { 0.5f, 0.1f, 0.0f, 0.0f, 0.0f, 0.96f, "KICK / KNOCK OFF / LIM -0.4" },
        { 0.5f, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f, "KICK / KNOCK OFF / LIM -60.0" },
        { 0.5f, 0.1f, 0.0f, 3.2f, 41.0f, 0.851f, "KICK PUNCH +3.2dB / 41ms / LIM -1.4" },
        { 0.1f, 0.6f, 0.0f, 0.0f, 0.0f, 1.0f, "SNARE / KNOCK OFF" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Dabro4TrackEditor::statusLine (c.kick, c.snare, c.balance, c.boost, c.punch, c.gain), c.expected);
}

TEST (Dabro4TrackEditorStatus, TimerWritesTheEnginesValuesInSimpleOnly)
{
    EditorRig rig (true);
    auto& engine = rig.processor.engine;
    engine.kickLevel = 0.6f;
    engine.snareLevel = 0.1f;
    engine.knockShaper.knockBoostDb = 3.2f;
    engine.knockShaper.punchMs = 41.0f;
    engine.limiter.minGain = 0.851f;
    // Called directly so that the result does not depend on when a timer fires.
    rig.editor->updateReadouts();
    EXPECT_EQ (rig.editor->getHeroDial().getReceipt(), "KICK PUNCH +3.2dB / 41ms / LIM -1.4");

    rig.switchTo (false);
    // The engine still holds the kick values from above, so this shows that the update leaves the
    // receipt alone in PRO, not merely that it had nothing to write.
    rig.editor->updateReadouts();
    EXPECT_EQ (rig.editor->getHeroDial().getReceipt(), "PRODUCER TONE");
}

TEST (Dabro4TrackEditorSubReadout, NotesAndTexts)
{
    struct Case
    {
        float hz;
        bool simple;
        const char* expected;
    };
    // No pitch and 20 Hz both give the idle text, and 27.5 Hz is the lowest pitch here that gets a
    // note. Others go to the nearest note: 100 Hz is named G2, which lies at 98 Hz. 61.74 and
    // 65.41 Hz are neighbours across the octave change, B1 to C2. 46.25 is exactly halfway between
    // two decimals and has to come out as 46.3.
    const Case cases[] = {
        { 0.0f, true, "SOLO" },         { 20.0f, true, "SOLO" },           { 20.0f, false, "<120 Hz" },
        { 27.5f, true, "SOLO A0" },     { 100.0f, true, "SOLO G2" },        { 100.0f, false, "100.0 Hz  G2" },
        { 55.0f, true, "SOLO A1" },     { 55.0f, false, "55.0 Hz  A1" },   { 61.74f, true, "SOLO B1" },  { 46.25f, false, "46.3 Hz  F#1" },
        { 65.41f, true, "SOLO C2" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Dabro4TrackEditor::subReadoutText (c.hz, c.simple), c.expected) << c.hz;
}

TEST (Dabro4TrackEditorSubReadout, UnchangedTextIsNotSetAgainAndAViewSwitchResetsIt)
{
    EditorRig rig (true);
    auto& e = *rig.editor;
    rig.processor.engine.subPitchHz = 55.0f;
    e.updateSubReadout();
    EXPECT_EQ (e.getSubButton().getDisplayText(), "SOLO A1");
    // A baseline taken after the first real change, so earlier updates during set-up do not
    // matter; two more calls at the same pitch must add nothing to it.
    const int updates = e.getSubTextUpdates();
    e.updateSubReadout();
    e.updateSubReadout();
    EXPECT_EQ (e.getSubTextUpdates(), updates);

    // The engine still reports 55 Hz, yet the switch itself puts the idle text back. The next
    // update must therefore write the note again, now in PRO form, and not skip it as unchanged.
    rig.switchTo (false);
    EXPECT_EQ (e.getSubButton().getDisplayText(), "<120 Hz");
    e.updateSubReadout();
    EXPECT_EQ (e.getSubButton().getDisplayText(), "55.0 Hz  A1");
}

//==============================================================================
TEST (Dabro4TrackEditorHitPacks, MenuOrderAndItemText)
{
    // The order is part of the contract, since a pack is loaded by its place in this list. Moving
    // an entry changes which pack a menu number means.
    const char* const expected[] = { "Hit Pocket", "808 Pocket", "Trap Snap", "Indie Kick", "Dabro Drums", "Rage Drums",
                                     "Transformer Punch", "444 Bounce", "Tape Shells", "Boom Bap Dust", "Trap Hats Snap" };
    const auto list = Dabro4TrackEditor::makeHitPackList();
    ASSERT_EQ (list.size(), std::size (expected));
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ (list[i]->name, expected[i]);
        EXPECT_EQ (Dabro4TrackEditor::hitPackItemText (*list[i]), list[i]->name + "  /  " + list[i]->tag);
    }
    // The elements are pointers, so equality compares addresses: a second call has to refer to the
    // same pack objects, not to equal copies.
    EXPECT_EQ (Dabro4TrackEditor::makeHitPackList(), list) << "the list points into one copy made once";
}

namespace
{

// Returns the one-based number that the menu and loadHitPack use, so "Trap Hats Snap", last of
// eleven, gives 11. An unknown name gives 0, which loadHitPack ignores, so a misspelt name shows
// up only in the checks that follow.
int packIndex (const juce::String& name)
{
    const auto list = Dabro4TrackEditor::makeHitPackList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->name == name)
            return (int) i + 1;
    return 0;
}

// Unlike packIndex this is zero-based and counts only the presets the current search leaves
// visible, as selectPreset expects. The same preset can therefore have another index after
// filtering, or -1.
int visibleIndex (nui::PresetBrowser& browser, const juce::String& name)
{
    for (size_t i = 0; i < browser.visiblePresets.size(); ++i)
        if (browser.visiblePresets[i].name == name)
            return (int) i;
    return -1;
}

// Reads the plain value and not the normalised 0 to 1 one, so the tests can compare it with whole
// numbers such as 8.0f. The parameter must exist, as the pointer is used unchecked.
float syncIndex (Dabro4TrackProcessor& p)
{
    return p.apvts.getRawParameterValue ("sync")->load();
}

juce::String storedPresetName (Dabro4TrackProcessor& p)
{
    return p.apvts.state.getProperty ("presetName").toString();
}

} // namespace

TEST (Dabro4TrackEditorHitPacks, PackWritesSyncWhileTheBrowserLeavesIt)
{
    EditorRig rig (false);
    auto& e = *rig.editor;

    e.loadHitPack (packIndex ("Trap Hats Snap"));
    EXPECT_EQ (syncIndex (rig.processor), 8.0f);
    e.loadHitPack (packIndex ("Transformer Punch"));
    EXPECT_EQ (syncIndex (rig.processor), 3.0f);
    EXPECT_EQ (storedPresetName (rig.processor), "Transformer Punch");
    EXPECT_EQ (e.getHitPackButton().getDisplayText(), "LOADED");
    EXPECT_TRUE (e.getHitPackButton().isFlashing());

    // Puts sync back to 8 first. The pack "Transformer Punch" has just been seen to write 3, so a
    // sync still at 8 after choosing the preset of that name in the browser proves that this route
    // leaves it alone.
    e.loadHitPack (packIndex ("Trap Hats Snap"));
    auto& browser = e.getPresetBrowser();
    browser.selectPreset (visibleIndex (browser, "Transformer Punch"));
    EXPECT_EQ (syncIndex (rig.processor), 8.0f);

    // The valid numbers are 1 to 11, so these are the values just outside both ends and a negative
    // one. Loading by mistake would change the stored name.
    for (int outOfRange : { 0, -1, 12 })
        e.loadHitPack (outOfRange);
    EXPECT_EQ (storedPresetName (rig.processor), "Transformer Punch");
}

TEST (Dabro4TrackEditorHitPacks, PackHiddenBySearchStillLoadsAndIsNamed)
{
    EditorRig rig (false);
    auto& e = *rig.editor;
    auto& browser = e.getPresetBrowser();

    e.loadHitPack (packIndex ("Hit Pocket"));
    ASSERT_EQ (storedPresetName (rig.processor), "Hit Pocket");

    browser.searchBox.setText ("zzz-nothing", juce::sendNotification);
    // Lets a posted text change reach the browser before its filtered list is read.
    pumpMessages();
    ASSERT_TRUE (browser.visiblePresets.empty());

    const auto list = Dabro4TrackEditor::makeHitPackList();
    // Back from the one-based menu number to a vector index.
    const auto& pack = *list[(size_t) packIndex ("Trap Hats Snap") - 1];
    e.loadHitPack (packIndex ("Trap Hats Snap"));

    for (const auto& value : pack.values)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (rig.processor.apvts.getParameter (value.id));
        ASSERT_NE (p, nullptr) << value.id;
        // Compared in the parameter's own units. The pack's value is snapped first because a
        // stepped parameter can only hold a legal value, and the tolerance covers the trip through
        // the 0 to 1 range.
        EXPECT_NEAR (p->convertFrom0to1 (p->getValue()), p->getNormalisableRange().snapToLegalValue (value.value), 1.0e-3f)
            << value.id;
    }
    EXPECT_EQ (e.getHitPackButton().getDisplayText(), "LOADED");
    EXPECT_EQ (storedPresetName (rig.processor), "Trap Hats Snap");
    // Loading must not clear the user's search to make the pack visible. With no matching row
    // nothing can be selected, so the name has to come from the stored state.
    EXPECT_EQ (browser.searchBox.getText(), "zzz-nothing");
    EXPECT_EQ (browser.selectedPreset(), nullptr);
}

TEST (Dabro4TrackEditorHitPacks, ButtonShowsThePackNameAfterTheFlash)
{
    EditorRig rig (false);
    rig.editor->loadHitPack (packIndex ("Hit Pocket"));
    // Long enough for the "LOADED" flash to end. The button then shows the name in capitals, cut
    // to fit: "Hit Pocket" becomes the eight characters "HIT POCK".
    pumpMessages (1950);
    EXPECT_EQ (rig.editor->getHitPackButton().getDisplayText(), "HIT POCK");
}

TEST (Dabro4TrackEditorHitPacks, MenuItemsAndAResultAfterTheEditorIsGone)
{
    const auto menu = Dabro4TrackEditor::makeHitPackMenu();
    juce::StringArray texts;
    int headers = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
        {
            ++headers;
            EXPECT_EQ (item.text, "HIT PACKS");
            continue;
        }
        // Checked before the text is added, so the IDs must run 1, 2, 3 without gaps and without
        // counting the header. That keeps them equal to what packIndex returns.
        EXPECT_EQ (item.itemID, texts.size() + 1);
        EXPECT_TRUE (item.isEnabled);
        EXPECT_FALSE (item.isTicked);
        texts.add (item.text);
    }
    EXPECT_EQ (headers, 1);
    ASSERT_EQ (texts.size(), 11);
    EXPECT_EQ (texts[6], "Transformer Punch  /  Drums");

    // A result delivered after the editor went (as the framework does after dismissing the menu
    // of a deleted target) must not reach it: the pack would otherwise be loaded through freed
    // memory.
    EditorRig rig (false);
    const auto before = storedPresetName (rig.processor);
    auto handler = rig.editor->makeHitPackMenuHandler();
    rig.editor.reset();
    // 0 is what a menu gives when it is dismissed without a choice; the next call is a real
    // choice. Both come after the editor is destroyed, so the handler must notice that by itself.
    handler (0);
    handler (packIndex ("Trap Hats Snap"));
    EXPECT_EQ (storedPresetName (rig.processor), before);
    // 8 is the sync value this pack writes, so the check also rules out a load that changed
    // parameters but not the name.
    EXPECT_NE (syncIndex (rig.processor), 8.0f);

    // The counter-check: with a living editor the same choice does load, so the silence above was
    // not a handler that never does anything.
    rig.editor = std::make_unique<Dabro4TrackEditor> (rig.processor);
    rig.editor->makeHitPackMenuHandler() (packIndex ("Trap Hats Snap"));
    EXPECT_EQ (storedPresetName (rig.processor), "Trap Hats Snap");
}

//==============================================================================
TEST (Dabro4TrackEditorKeys, BTogglesBypassAndOtherKeysPassOn)
{
    EditorRig rig (false);
    auto& bypass = *rig.processor.apvts.getParameter ("bypass");
    const juce::KeyPress keys[] = { juce::KeyPress ('B'), juce::KeyPress ('b'),
                                    juce::KeyPress ('b', juce::ModifierKeys::ctrlModifier, 0) };
    // Bypass starts off, so the three presses must give 1, 0, 1. The last key shows that holding
    // ctrl does not stop the toggle.
    float expected = 1.0f;
    for (const auto& key : keys)
    {
        EXPECT_TRUE (rig.editor->keyPressed (key));
        EXPECT_EQ (bypass.getValue(), expected);
        expected = 1.0f - expected;
    }
    // A false result marks the key as not used, so it can travel on, for example a space bar meant
    // for the host's transport.
    EXPECT_FALSE (rig.editor->keyPressed (juce::KeyPress ('n')));
    EXPECT_FALSE (rig.editor->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
}

//==============================================================================
TEST (Dabro4TrackEditorLifetime, OpensAndClosesFiftyTimesWhilePlaying)
{
    Dabro4TrackProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    // Must be done before the thread starts, since that thread calls processBlock at once.
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels() + 2, 256);
        juce::MidiBuffer midi;
        juce::Random rng (7);
        while (running.load())
        {
            // Refilled for each block because processing works in place. The noise stays within
            // -0.15 to 0.15, and the fixed seed repeats the same random sequence in each run.
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, 0.3f * (rng.nextFloat() - 0.5f));
            // Refers to the same samples without copying and offers only as many channels as the
            // processor has inputs, leaving the two extra ones out.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), processor.getTotalNumInputChannels(), 256);
            processor.processBlock (view, midi);
        }
    });

    for (int i = 0; i < 50; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (dynamic_cast<Dabro4TrackEditor*> (editor.get()), nullptr);
        // Widths cycle through 1320, 1360, 1400, 1440 and 1480, so successive editors are laid out
        // at different sizes.
        editor->setSize (1320 + (i % 5) * 40, 720);
        // Gives the open editor a short spell of message handling while the audio thread is still
        // running, so that the two overlap before it is destroyed.
        pumpMessages (5);
        editor.reset();
    }

    // The order matters: the thread uses the processor by reference, so it has to be told to stop
    // and be joined before the resources are released.
    running = false;
    audio.join();
    processor.releaseResources();
}
