/*
 * Drives the Ravik editor directly: the tests call its key, timer and change-message handlers by
 * hand and read the outcome back from its getters, the processor's parameters and the engine. An
 * EditorRig made with false starts in Pro mode, with true in Simple mode. Since handlers are
 * called directly, a test that writes engine or capture fields must also call the handler that
 * refreshes the display before it checks a label. The settings object outlives the single editors,
 * so the size test removes its keys again at the end.
 */
#include "EditorTestSupport.h"

using namespace ravik_test;

namespace
{

// JUCE's commandModifier is Ctrl on Windows and Linux and Cmd on macOS, so the same press works on
// each. The text character is left at 0, which means a shortcut built here has to be recognised by
// its key code.
juce::KeyPress ctrl (int code, bool shift = false)
{
    auto mods = juce::ModifierKeys::commandModifier | (shift ? juce::ModifierKeys::shiftModifier : 0);
    return juce::KeyPress (code, juce::ModifierKeys (mods), 0);
}

// The key code and the typed character are separate because the lane keys are tested by character
// alone: they pass code 0 with ',' or '.'.
juce::KeyPress plain (int code, juce::juce_wchar character = 0, int mods = 0)
{
    return juce::KeyPress (code, juce::ModifierKeys (mods), character);
}

/** Counts what a host hears of one parameter. */
struct HostListener : juce::AudioProcessorListener
{
    // The parameter index is ignored, so a change of another parameter would count as well. An
    // expected count of 1 thus also shows that nothing else was reported.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
    int changes = 0, begins = 0, ends = 0;
};

} // namespace

TEST (RavikEditorFrame, WindowSizeComesFromTheSettingsFileClampedAndIsWrittenOnClose)
{
    auto& settings = RavikEditor::editorSettings();
    // The file has to lie under the temporary home, or a test run would read and overwrite the
    // settings of the user who runs it.
    EXPECT_TRUE (settings.getFile().isAChildOf (TemporaryHome::home().getChildFile ("Quorlane")));
    EXPECT_EQ (settings.getFile().getFileName(), "Quorlane Ravik.settings");

    // With both keys gone, the first editor falls back on its default size of 1360 x 800.
    settings.removeValue ("editorWidth");
    settings.removeValue ("editorHeight");
    {
        RavikProcessor processor;
        RavikEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), 1360);
        EXPECT_EQ (editor.getHeight(), 800);
    }

    // One value lies below its range and one above, so both ends of the clamp are tried: width 900
    // becomes 1200 and height 2000 becomes 1100.
    settings.setValue ("editorWidth", 900);
    settings.setValue ("editorHeight", 2000);
    {
        RavikProcessor processor;
        RavikEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), 1200);
        EXPECT_EQ (editor.getHeight(), 1100);
        // This size is within the limits, so it is stored unchanged when the editor is destroyed
        // at the closing brace. The editor is declared after the processor and therefore goes
        // first.
        editor.setSize (1500, 900);
    }

    // Written at once, not after the file's save delay.
    juce::PropertiesFile reread (settings.getFile(), juce::PropertiesFile::Options());
    // The second PropertiesFile loads from disk, so it sees only what has reached the file and not
    // values still held in memory by the first.
    EXPECT_EQ (reread.getIntValue ("editorWidth"), 1500);
    EXPECT_EQ (reread.getIntValue ("editorHeight"), 900);
    // Later editors in the same process read these keys too, and the layout tests count on the
    // default size. Saving takes the keys off the disk as well.
    settings.removeValue ("editorWidth");
    settings.removeValue ("editorHeight");
    settings.saveIfNeeded();
}

TEST (RavikEditorFrame, StoredTabOpensClampedAndTravelsWithTheState)
{
    struct Case
    {
        juce::var stored;
        int expected;
    };
    // Index 9 is past the last tab and becomes 5, -3 becomes 0, text that is no number reads as 0,
    // and the valid index 2 is kept.
    for (const auto& c : { Case { 9, 5 }, Case { -3, 0 }, Case { "INSTRUMENT", 0 }, Case { 2, 2 } })
    {
        RavikProcessor processor;
        // The property must be set before the editor is built, because the constructor is what
        // reads it.
        processor.apvts.state.setProperty (RavikEditor::uiTabProperty, c.stored, nullptr);
        RavikEditor editor (processor);
        EXPECT_EQ (editor.getCurrentTab(), c.expected) << c.stored.toString();
        // The corrected index is also written back, so a state saved afterwards no longer holds
        // the bad value.
        EXPECT_EQ ((int) processor.apvts.state.getProperty (RavikEditor::uiTabProperty), c.expected);
    }

    juce::MemoryBlock saved;
    {
        RavikProcessor processor;
        RavikEditor editor (processor);
        editor.selectTab (4);
        processor.getStateInformation (saved);
    }
    RavikProcessor restored;
    // The state is restored before an editor exists, so tab 4 can only come from the saved data.
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    RavikEditor editor (restored);
    EXPECT_EQ (editor.getCurrentTab(), 4);
}

TEST (RavikEditorFrame, TabShortcutsCycleAndJump)
{
    EditorRig rig (false);
    auto& e = *rig.editor;

    // The cycle wraps both ways: backwards from tab 0 to tab 5, then forwards from 5 to 0.
    EXPECT_TRUE (e.keyPressed (ctrl (juce::KeyPress::tabKey, true)));
    EXPECT_EQ (e.getCurrentTab(), 5);
    EXPECT_TRUE (e.keyPressed (ctrl (juce::KeyPress::tabKey)));
    EXPECT_EQ (e.getCurrentTab(), 0);
    // Digits count from one while tab indices count from zero, so '4' opens index 3.
    EXPECT_TRUE (e.keyPressed (ctrl ('4')));
    EXPECT_EQ (e.getCurrentTab(), 3);

    // The lit tab follows, the others go dark.
    EXPECT_EQ (e.getTabButton (3).findColour (juce::TextButton::buttonColourId),
               RavikEditor::Palette::accent.withAlpha ((juce::uint8) 76));
    EXPECT_EQ (e.getTabButton (0).findColour (juce::TextButton::buttonColourId), RavikEditor::Palette::background);
    EXPECT_TRUE (e.getTabButton (2).getDescription().contains ("Ctrl-3"));
}

TEST (RavikEditorFrame, LaneKeysStepOnlyInsideThePublishedSong)
{
    EditorRig rig (false);
    auto& e = *rig.editor;
    const auto left = plain (juce::KeyPress::leftKey), right = plain (juce::KeyPress::rightKey);

    // With no song there is nothing to step through. Returning false leaves the key unused, so
    // JUCE can offer it to other components.
    EXPECT_FALSE (e.keyPressed (left));
    EXPECT_FALSE (e.keyPressed (right));

    // Publishing lanes selects none of them: the index is still -1, from where only a step to the
    // right is possible.
    rig.publishLanes ({ "A", "B" });
    EXPECT_FALSE (e.keyPressed (left));           // lane -1
    EXPECT_TRUE (e.keyPressed (right));           // -1 -> 0
    EXPECT_EQ (e.getLaneIndex(), 0);
    // Comma and full stop step like the arrow keys, and '<' and '>' do the same. At either end the
    // key is refused rather than wrapped round, unlike the tab cycle.
    EXPECT_FALSE (e.keyPressed (plain (0, ','))); // at lane 0
    EXPECT_TRUE (e.keyPressed (plain (0, '.')));
    EXPECT_EQ (e.getLaneIndex(), 1);
    EXPECT_FALSE (e.keyPressed (plain (0, '>'))); // last lane
    EXPECT_TRUE (e.keyPressed (plain (0, '<')));
    EXPECT_EQ (e.getLaneIndex(), 0);
}

TEST (RavikEditorFrame, SpacePlaysOnlyOnTheSongTabWithoutModifiers)
{
    EditorRig rig (false);
    auto& e = *rig.editor;
    const auto space = plain (juce::KeyPress::spaceKey, ' ');

    EXPECT_FALSE (e.keyPressed (space));
    e.selectTab (5);
    // The shifted press must be refused and also leave the engine stopped, hence the second check.
    EXPECT_FALSE (e.keyPressed (plain (juce::KeyPress::spaceKey, ' ', juce::ModifierKeys::shiftModifier)));
    EXPECT_FALSE (rig.processor.engine.isPlaying());
    EXPECT_TRUE (e.keyPressed (space));
    EXPECT_TRUE (rig.processor.engine.isPlaying());
    EXPECT_TRUE (e.keyPressed (space));
    EXPECT_FALSE (rig.processor.engine.isPlaying());
}

TEST (RavikEditorFrame, BFlipsBypassAsOneHostGesture)
{
    EditorRig rig (false);
    HostListener host;
    rig.processor.addListener (&host);
    auto* bypass = rig.processor.apvts.getParameter ("bypass");

    for (const bool startOn : { false, true })
    {
        // Setting the start value notifies the listener too, so the counters are cleared only
        // after this call.
        bypass->setValueNotifyingHost (startOn ? 1.0f : 0.0f);
        host.changes = host.begins = host.ends = 0;
        EXPECT_TRUE (rig.editor->keyPressed (plain ('B', 'b')));
        // Bypass is read as a switch with its threshold at 0.5, and each pass must end on the side
        // opposite to where it started.
        EXPECT_EQ (bypass->getValue() > 0.5f, ! startOn);
        // One begin, one change and one end let a host record the key press as a single automation
        // edit.
        EXPECT_EQ (host.begins, 1);
        EXPECT_EQ (host.ends, 1);
        EXPECT_EQ (host.changes, 1);
    }
    // The listener is destroyed before the rig, so it must be detached while it still exists.
    rig.processor.removeListener (&host);
}

TEST (RavikEditorFrame, ProgressLineDuringASimpleCapture)
{
    // The progress is rounded to whole percent, 0.426 giving 43%, and a negative score means none
    // is known yet and shows as "--".
    EXPECT_EQ (RavikEditor::progressLine ("Reading your song...", "Finding instruments...", 0.426f, -1),
               "Reading your song... / 43% / FIT SCORE -- / 100");
    EXPECT_TRUE (RavikEditor::progressLine ("x", "", 0.5f, 71).endsWith (" / FIT SCORE 71 / 100"));

    EditorRig rig (true);
    auto& capture = rig.processor.captureEngine;
    rig.editor->markSongCaptureStarted();
    // The capture is only made to look busy by setting its fields, so no audio is read and the
    // progress stays at exactly 25%.
    capture.busy = true;
    capture.progress = 0.25f;
    rig.editor->timerCallback();
    EXPECT_EQ (rig.editor->getProgressLabel().getText(), "Finding instruments... / 25% / FIT SCORE -- / 100");
    // The timer writes its text with trailing dots and the change message without them, so the two
    // expected strings tell which handler wrote the label last.
    rig.editor->changeListenerCallback (&capture);
    EXPECT_EQ (rig.editor->getProgressLabel().getText(), "Finding instruments / 25% / FIT SCORE -- / 100");
    EXPECT_TRUE (rig.editor->getCancelButton().isEnabled());
    capture.busy = false;
}

TEST (RavikEditorFrame, EndOfASimpleCaptureWithoutASong)
{
    struct Case
    {
        const char* status;
        bool ends;
        bool writesLine;
    };
    // The end is read from the capture's state: a cancelled capture, one still running whose
    // status merely reads like an end, and a failed one.
    for (const auto& c : { Case { "Capture cancelled.", true, false },
                           Case { "Instruments ready.", false, false },
                           Case { "Couldn't read that file.", true, true } })
    {
        EditorRig rig (true);
        auto& capture = rig.processor.captureEngine;
        auto& e = *rig.editor;
        e.markSongCaptureStarted();
        // The change message writes the progress line first; an end must leave that alone.
        const auto before = RavikEditor::progressLine (c.status, "Finding instruments", 0.0f, -1);
        // In the running case captureSong is not called, so no end is recorded in the capture
        // although the status text sounds like one.
        if (c.ends)
        {
            // A request set before the call makes the capture end as cancelled. Without it, the
            // missing file makes the capture fail.
            capture.cancelRequested = c.writesLine ? false : true;
            capture.captureSong ("/nonexistent/song.wav");
            // The request is withdrawn before the editor hears of the end, so the editor cannot
            // tell a cancel from this flag.
            capture.cancelRequested = false;
        }
        {
            // The status string is shared and guarded by the capture's lock, which this block
            // releases before the handler is called.
            const juce::ScopedLock sl (capture.lock);
            // In the two ending cases the engine must have produced the text itself. The
            // assignment that follows changes the status only in the running case.
            ASSERT_TRUE (! c.ends || capture.status == c.status) << capture.status;
            capture.status = c.status;
        }
        e.changeListenerCallback (&capture);

        EXPECT_EQ (! e.isSimpleCaptureRunning(), c.ends) << c.status;
        EXPECT_EQ (e.getLoadSongButton().isVisible(), c.ends) << c.status;
        if (c.writesLine)
        {
            // The failure line stays on show next to LOAD SONG until the next capture starts.
            EXPECT_EQ (e.getProgressLabel().getText(), c.status);
            EXPECT_TRUE (e.getProgressLabel().isVisible());
            // Marking a new capture as started and reporting it busy must replace the old failure
            // line.
            e.markSongCaptureStarted();
            capture.busy = true;
            e.changeListenerCallback (&capture);
            capture.busy = false;
            EXPECT_NE (e.getProgressLabel().getText(), c.status);
        }
        else if (c.ends)
        {
            // A cancel writes no line of its own: the label keeps the progress text but is hidden.
            EXPECT_EQ (e.getProgressLabel().getText(), before);
            EXPECT_FALSE (e.getProgressLabel().isVisible());
        }
    }
}

TEST (RavikEditorFrame, VoiceLineAndEngineSwitch)
{
    // The middle dot is two bytes in UTF-8, and juce::String takes such text only through
    // CharPointer_UTF8, as a plain char pointer is expected to be ASCII.
    EXPECT_EQ (RavikEditor::voiceLineText (5, 1), juce::String (juce::CharPointer_UTF8 ("5/32 VOICES  \xc2\xb7  PLUCK ENGINE")));
    // Engine index 9 is past the named engines and falls back to the sample engine's name.
    EXPECT_TRUE (RavikEditor::voiceLineText (0, 9).endsWith ("SAMPLE ENGINE"));

    EditorRig rig (false);
    auto& e = *rig.editor;
    EXPECT_FALSE (shownInEditor (e, e.getSynthPage().getEditOnInstrumentButton()));

    auto* engine = rig.processor.apvts.getParameter ("engine");
    // setValueNotifyingHost expects a value from 0 to 1, so engine number 1 is converted through
    // the parameter's own range first.
    engine->setValueNotifyingHost (engine->convertTo0to1 (1.0f));
    // Held notes through the processor give sounding voices (how many depends on the patch's
    // voice mode); the line shows the engine's count.
    rig.processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer notes;
    // The five notes are 60, 62, 64, 66 and 68, all at the first sample of the block.
    for (int n = 0; n < 5; ++n)
        notes.addEvent (juce::MidiMessage::noteOn (1, 60 + 2 * n, 0.8f), 0);
    // The notes start voices only when the block is processed, so the timer, which updates the
    // line, is called after it.
    rig.processor.processBlock (block, notes);
    e.timerCallback();
    EXPECT_TRUE (shownInEditor (e, e.getSynthPage().getEditOnInstrumentButton()));
    EXPECT_EQ (inEditor (e, e.getSynthPage().getEditOnInstrumentButton()), juce::Rectangle<int> (540, 325, 280, 34)); // centred on the oscillator panels
    EXPECT_EQ (e.getLastEngine(), 1);
    const int sounding = rig.processor.engine.activeVoiceCount();
    EXPECT_GT (sounding, 0);
    EXPECT_TRUE (e.getVoiceLine().getText().startsWith (juce::String (sounding) + "/32 VOICES"));
    EXPECT_TRUE (e.getVoiceLine().getText().endsWith ("PLUCK ENGINE"));

    e.selectTab (1);
    EXPECT_FALSE (shownInEditor (e, e.getSynthPage().getEditOnInstrumentButton()));
}

TEST (RavikEditorFrame, VisibilityFollowsTheMode)
{
    EditorRig rig (false);
    auto& e = *rig.editor;
    EXPECT_TRUE (e.getTabButton (0).isVisible());
    EXPECT_TRUE (e.getKeyboard().isVisible());
    EXPECT_FALSE (e.getShapeDial().isVisible()); // the layout gives it no place: hidden, not shown at no size
    EXPECT_FALSE (e.getLoadSongButton().isVisible());

    // The same editor is switched over and later back, so widgets must both disappear and return
    // without the editor being rebuilt.
    rig.setSimple (true);
    EXPECT_TRUE (e.isSimpleMode());
    EXPECT_FALSE (e.getTabButton (0).isVisible());
    EXPECT_FALSE (e.getShapeDial().isVisible());
    EXPECT_TRUE (e.getLoadSongButton().isVisible());
    EXPECT_FALSE (e.getKeyboard().isVisible()); // no lane selected: keyboard and KEYS go
    EXPECT_FALSE (e.getKeysButton().isVisible());
    EXPECT_FALSE (e.getKeysButton().getToggleState());
    EXPECT_FALSE (e.getVuMeter().isVisible());
    // Simple mode keeps the A/B button and drops MATCH, in line with the layout tests, where these
    // controls are 52 px wide in Simple and 430 px in Pro.
    EXPECT_FALSE (e.getAbControls().matchButton.isVisible());
    EXPECT_TRUE (e.getAbControls().abButton.isVisible());

    // Hidden meters stop polling; shown again, they resume.
    EXPECT_FALSE (e.getVuMeter().isTimerRunning());
    EXPECT_FALSE (e.getSynthMeter().isTimerRunning());
    EXPECT_FALSE (e.getAbControls().readout.isTimerRunning());

    rig.setSimple (false);
    EXPECT_TRUE (e.getTabButton (5).isVisible());
    EXPECT_TRUE (e.getAbControls().hqButton.isVisible());
    EXPECT_TRUE (e.getVuMeter().isTimerRunning());
    EXPECT_TRUE (e.getOutputMeter().isTimerRunning());
    EXPECT_TRUE (e.getAbControls().readout.isTimerRunning());
    EXPECT_FALSE (e.getShapeDial().isTimerRunning()); // shown but given no place on screen
}

TEST (RavikEditorFrame, FitTextAndLowFitOverride)
{
    EditorRig rig (true);
    auto& capture = rig.processor.captureEngine;
    auto& e = *rig.editor;

    struct Case
    {
        int score, build;
        bool override_;
        const char* text;
    };
    // A score of -1 means none. Build state 0 gives the bare score or an empty text, 1 adds
    // REFUSED and 2 adds ACCEPTED, while the override appends its warning.
    for (const auto& c : { Case { -1, 0, false, "" }, Case { 64, 0, false, "FIT 64 / 100" },
                           Case { -1, 1, false, "FIT SCORE -- / 100 / REFUSED" },
                           Case { 88, 2, true, "FIT SCORE 88 / 100 / ACCEPTED / WARNING / LOW FIT OVERRIDE" } })
    {
        capture.fitScore = c.score;
        capture.songBuildState = c.build;
        capture.lowFitOverride = c.override_;
        EXPECT_EQ (e.fitResultText(), c.text);
    }

    capture.fitScore = 40;
    capture.songBuildState = 1;
    capture.lowFitOverride = false;
    // The fields were written without a change message, so the editor has to be told to look at
    // them again.
    e.updateVisibility();
    EXPECT_TRUE (e.getForceButton().isVisible()); // a refused song offers FORCE in Simple mode
    // The toggle flips the flag in the capture engine and refreshes the button and the fit text in
    // the same call.
    e.toggleLowFitOverride();
    EXPECT_TRUE (capture.lowFitOverride.load());
    EXPECT_EQ (e.getForceButton().getDisplayText(), "OVERRIDE ON");
    EXPECT_TRUE (e.getFitText().endsWith ("LOW FIT OVERRIDE"));
    e.toggleLowFitOverride();
    EXPECT_FALSE (capture.lowFitOverride.load());
}

TEST (RavikEditorFrame, SongFilesAreRecognisedAndDraggedSongsAccepted)
{
    EXPECT_TRUE (RavikEditor::isSongFileName ("SONG.WAV"));
    EXPECT_TRUE (RavikEditor::isSongFileName ("a.m4a"));
    EXPECT_TRUE (RavikEditor::isSongFileName ("a.ogg"));
    EXPECT_FALSE (RavikEditor::isSongFileName ("notes.txt"));
    // A bare "wav" has no extension and is refused, so the check is not a simple match on the last
    // letters.
    EXPECT_FALSE (RavikEditor::isSongFileName ("wav"));

    EditorRig rig (true);
    EXPECT_TRUE (rig.editor->isInterestedInFileDrag ({ "song.wav" }));
    EXPECT_FALSE (rig.editor->isInterestedInFileDrag ({ "notes.txt" }));
}

TEST (RavikEditorFrame, LaneButtonsSetTheKeyboardLane)
{
    EditorRig rig (true);
    // The middle lane has no name, so its status line falls back to the number counted from one,
    // "LANE 2".
    rig.publishLanes ({ "VOCALS", "", "KEYS" });
    auto& e = *rig.editor;
    e.showCaptureResult ("done");

    EXPECT_EQ (rig.processor.engine.keyboardLane(), 0);
    EXPECT_FALSE (e.getPrevLaneButton().isEnabled());
    // Calling onClick runs the handler at once, with no message loop and whether or not the button
    // is enabled.
    e.getNextLaneButton().onClick();
    EXPECT_EQ (rig.processor.engine.keyboardLane(), 1);
    // Stopped, the line says which lane the keys play; playing, that it plays.
    EXPECT_EQ (e.getLaneStatusLabel().getText(), "KEYS / LANE 2");
    rig.processor.engine.setPlaying (true);
    e.timerCallback();
    EXPECT_EQ (e.getLaneStatusLabel().getText(), "PLAYING / LANE 2");
    rig.processor.engine.setPlaying (false);
    e.timerCallback();
    EXPECT_EQ (e.getLaneStatusLabel().getText(), "KEYS / LANE 2");
    // The first call goes from lane 1 to the last lane, 2. The second runs the handler although
    // the button is now disabled, and must not step past the end.
    e.getNextLaneButton().onClick();
    e.getNextLaneButton().onClick();
    EXPECT_EQ (e.getLaneIndex(), 2);
    EXPECT_FALSE (e.getNextLaneButton().isEnabled());
    EXPECT_EQ (e.getDragMidiButton().getLane(), 2);

    rig.setSimple (false); // Pro plays the SONG page's lane, the first until one is chosen
    EXPECT_EQ (rig.processor.engine.keyboardLane(), 0);
    EXPECT_FALSE (e.getLaneStatusLabel().isVisible());
}
