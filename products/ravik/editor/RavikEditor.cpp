/*
 * Builds the plugin's editor window, wires its controls to the processor and keeps them in step
 * with the capture engine, the song lanes and the parameters. Simple mode shows a drop panel with
 * progress and result lines; Pro mode shows a tab row over one page at a time. Events change flags
 * such as simpleMode, currentTab and resultShown; updateVisibility turns these into visible
 * controls, and resized must follow it because the layout gives space according to what is
 * visible. A timer polls progress, fit, engine and voices, while the change callback decides how a
 * capture ended. Painting goes through two cached images, a backdrop and a scene copied from it.
 */
#include "CaptureStatusView.h"
#include "RavikEditor.h"

#include "ArtColours.h"
#include "HeroArt.h"
#include "NeonPainters.h"
#include "ProductLogo.h"
#include "SongFileReader.h"

#include <cmath>

namespace
{

using Palette = RavikEditor::Palette;

// The position of a name is its tab index: the constructor labels button i with entry i and gives
// that button selectTab (i), so this order must stay in step with the tab constants used in
// getPage.
const juce::StringArray tabNames { "SYNTH", "MOD", "FX", "INSTRUMENT", "CAPTURE", "SONG" };

/** Alpha replaced by a fraction, rounded to the nearest byte. */
juce::Colour alpha (juce::Colour colour, float fraction)
{
    return art::withAlphaFraction (colour, fraction);
}

juce::Font boldFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}

// Text gets the same colour in the on and off states, so toggling does not change it. The "on"
// fill is left alone here; buttons that need one, such as KEYS, set buttonOnColourId themselves
// after this call.
void styleButton (juce::TextButton& button, juce::Colour fill, juce::Colour text)
{
    button.setColour (juce::TextButton::buttonColourId, fill);
    button.setColour (juce::TextButton::textColourOffId, text);
    button.setColour (juce::TextButton::textColourOnId, text);
}

/** A box of the given size centred in a cell (its size kept even when the cell is smaller). */
juce::Rectangle<int> boxIn (juce::Rectangle<int> cell, int w, int h)
{
    // A box wider than its cell gets a negative offset and overhangs both sides equally: a box of
    // 30 in a cell of 20 at x 0 starts at -5 and ends at 25.
    return { cell.getX() + (cell.getWidth() - w) / 2, cell.getY() + (cell.getHeight() - h) / 2, w, h };
}

/** A box of the given size centred on a point. */
juce::Rectangle<int> boxAt (int cx, int cy, int w, int h)
{
    // The halves are integer divisions, so an odd size puts its extra pixel on the right or
    // bottom: width 25 around x 100 covers 88 to 113.
    return { cx - w / 2, cy - h / 2, w, h };
}

// An index outside the table is clamped to its nearest end, so -1 reads WAVETABLE and 9 reads
// SAMPLE rather than reading past the array.
juce::String engineName (int engine)
{
    static const char* const names[] = { "WAVETABLE", "PLUCK", "HAMMER", "SAMPLE" };
    return names[juce::jlimit (0, 3, engine)];
}

} // namespace

//==============================================================================
RavikEditor::RavikEditor (RavikProcessor& processorToEdit)
    : nui::FittedEditor (processorToEdit), processor (processorToEdit)
{
    auto& state = processor.apvts;

    setLookAndFeel (&lookAndFeel);
    setTitle ("Quorlane Ravik");
    setDescription ("Instrument capture, synthesis, and editable MIDI workstation.");

    logo = nui::productLogo();

    synthMeter.setTitle ("Synth input level");
    synthMeter.setSource ([this] { return processor.engine.mixPeakLevel(); });
    outputMeter.setTitle ("Plugin output level");
    outputMeter.setSource ([this] { return processor.engine.outputPeakLevel(); });
    addAndMakeVisible (synthMeter);
    addAndMakeVisible (outputMeter);

    presetBar = std::make_unique<nui::PresetBrowser> (state, "Ravik", Palette::accent,
                                                      RavikProcessor::makeFactoryPresets(), &processor.stateLock);
    // The preset bar is built before the SHAPE dial, so the callback has to allow for a dial that
    // does not exist yet.
    presetBar->onPresetChanged = [this] {
        if (shapeDial != nullptr)
            shapeDial->rebaseTargets();
    };
    presetBar->setTitle ("Preset browser");
    addAndMakeVisible (*presetBar);

    abControls = std::make_unique<nui::AbControls> (state, "bypass", "match", Palette::accent);
    abControls->addHqToggle (state, "hq");
    abControls->hqButton.setTooltip ("HQ = oversampled (cleaner, more CPU). Off = Eco (lighter CPU).");
    abControls->readout.setSources (
        [this] { return processor.engine.shortTermLoudness(); },
        [this] { return processor.engine.truePeakDb(); },
        [this] { return processor.engine.correlationReading(); });
    abControls->setTitle ("A/B, bypass, quality, and metering");
    addAndMakeVisible (*abControls);

    shapeDial = std::make_unique<nui::HeroDial> (state, "SHAPE", "TONE + SIZE + AIR  /  ONE KNOB", Palette::accent,
                                                 std::vector<nui::HeroDial::Target> { { "cutoff", 1800.0f, 14000.0f },
                                                                                      { "aDetune", 12.0f, 30.0f },
                                                                                      { "rvbMix", 8.0f, 26.0f },
                                                                                      { "aWidth", 40.0f, 85.0f } });
    shapeDial->setTitle ("Shape macro");
    addAndMakeVisible (*shapeDial);

    modeSwitch = std::make_unique<nui::ModeToggle> (state, "simple", Palette::accent);
    // Visibility is settled before the layout: resized gives the LOW FIT button, the voice line
    // and the capture controls room according to isVisible, so the reverse order would place them
    // by the old mode.
    modeSwitch->onModeChanged = [this] (bool simple) {
        simpleMode = simple;
        updateVisibility();
        resized();
        repaint();
    };
    modeSwitch->setTitle ("Simple or Pro mode");
    addAndMakeVisible (*modeSwitch);
    // The stored mode is read directly here, since onModeChanged only reports later changes and
    // the constructor needs the flag for its first visibility pass and layout.
    simpleMode = modeSwitch->isSimple();

    forceButton.setText ("LOW FIT");
    forceButton.onClick = [this] { toggleLowFitOverride(); };
    addAndMakeVisible (forceButton);

    styleButton (loadSongButton, alpha (Palette::accent, 0.28f), Palette::accent.brighter (0.45f));
    loadSongButton.setColour (juce::TextButton::buttonOnColourId, alpha (Palette::accent, 0.48f));
    loadSongButton.setTooltip ("Choose a song. Ravik separates it, copies every playable instrument, and builds editable MIDI.");
    loadSongButton.setDescription ("Choose or drop a song to build editable instrument and MIDI lanes.");
    loadSongButton.onClick = [this] { chooseSongFile(); };
    addAndMakeVisible (loadSongButton);

    progressLabel.setJustificationType (juce::Justification::centred);
    progressLabel.setFont (juce::Font (13.0f));
    progressLabel.setColour (juce::Label::textColourId, Palette::textBright);
    progressLabel.setText ("Finding instruments...", juce::dontSendNotification);
    // Added hidden, like the other controls that belong to a running or finished capture;
    // updateVisibility and updateLaneStatus decide later when they appear.
    addChildComponent (progressLabel);

    // The bar keeps a reference to progressValue and reads it on its own timer, so writing that
    // member is enough to move the bar, and the member has to outlive it.
    progressBar = std::make_unique<juce::ProgressBar> (progressValue);
    progressBar->setColour (juce::ProgressBar::foregroundColourId, Palette::accent);
    addChildComponent (*progressBar);

    styleButton (cancelButton, Palette::background, Palette::dimText);
    cancelButton.onClick = [this] { cancelCapture(); };
    addChildComponent (cancelButton);

    summaryLabel.setJustificationType (juce::Justification::centredLeft);
    summaryLabel.setFont (juce::Font (11.0f));
    summaryLabel.setColour (juce::Label::textColourId, Palette::dimText);
    summaryLabel.setColour (juce::Label::backgroundColourId, alpha (Palette::background, 0.9f));
    addChildComponent (summaryLabel);

    styleButton (okButton, Palette::panelFill, Palette::accent.brighter (0.2f));
    okButton.onClick = [this] { closeNotice(); };
    addChildComponent (okButton);

    laneStatusLabel.setJustificationType (juce::Justification::centred);
    laneStatusLabel.setFont (boldFont (11.0f));
    laneStatusLabel.setColour (juce::Label::textColourId, Palette::accent.brighter (0.25f));
    laneStatusLabel.setColour (juce::Label::backgroundColourId, alpha (Palette::background, 0.95f));
    addChildComponent (laneStatusLabel);

    styleButton (prevLaneButton, Palette::panelFill, Palette::accent.brighter (0.2f));
    styleButton (nextLaneButton, Palette::panelFill, Palette::accent.brighter (0.2f));
    prevLaneButton.setTooltip ("Play previous captured instrument");
    nextLaneButton.setTooltip ("Play next captured instrument");
    // Stepping stops at the first lane instead of wrapping. updateLaneStatus then passes the new
    // lane to the engine and to the drag button and refreshes the arrows.
    prevLaneButton.onClick = [this] {
        if (laneIndex > 0)
        {
            --laneIndex;
            updateLaneStatus();
        }
    };
    // The lane count is taken from the engine at the moment of the click, as the song may have
    // been replaced since the button was last enabled.
    nextLaneButton.onClick = [this] {
        const auto song = processor.engine.songSnapshot();
        if (song != nullptr && laneIndex + 1 < (int) song->lanes.size())
        {
            ++laneIndex;
            updateLaneStatus();
        }
    };
    addChildComponent (prevLaneButton);
    addChildComponent (nextLaneButton);

    dragMidiButton = std::make_unique<MidiDragButton> (processor);
    styleButton (*dragMidiButton, Palette::background, Palette::amber.brighter (0.2f));
    dragMidiButton->setTooltip ("Drag the playing instrument's MIDI into your DAW. Shift-drag exports every instrument as its own named track.");
    addChildComponent (*dragMidiButton);

    // Tab shortcuts use the command key, which is Ctrl everywhere but on a Mac.
   #if JUCE_MAC
    const juce::String shortcutPrefix = "Command-";
   #else
    const juce::String shortcutPrefix = "Ctrl-";
   #endif
    for (int i = 0; i < tabCount; ++i)
    {
        auto button = std::make_unique<juce::TextButton> (tabNames[i]);
        button->setClickingTogglesState (false);
        styleButton (*button, Palette::background, Palette::dimText);
        button->setDescription ("Open the " + tabNames[i] + " workspace. " + shortcutPrefix + juce::String (i + 1)
                                + " also opens it.");
        // The tab index is captured by value; a captured reference would refer to a loop variable
        // that is gone by the time the button is clicked.
        button->onClick = [this, i] { selectTab (i); };
        addAndMakeVisible (*button);
        tabButtons[(size_t) i] = std::move (button);
    }

    tagline.setText ("COPY ANY INSTRUMENT", juce::dontSendNotification);
    tagline.setFont (boldFont (12.0f));
    tagline.setColour (juce::Label::textColourId, Palette::dimText);
    tagline.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (tagline);

    vuMeter = std::make_unique<nui::VuMeter> (Palette::accent);
    vuMeter->source = [this] { return processor.engine.outputPeakLevel(); };
    addAndMakeVisible (*vuMeter);

    keyboard = std::make_unique<juce::MidiKeyboardComponent> (processor.keyboardState,
                                                               juce::MidiKeyboardComponent::horizontalKeyboard);
    // Notes 24 to 103 hold 47 white keys: six full octaves of 7, plus the five from 96 to 103.
    // resized divides the keyboard width by that same 47, so the two have to change together.
    keyboard->setAvailableRange (24, 103);
    keyboard->setOctaveForMiddleC (4);
    keyboard->setColour (juce::MidiKeyboardComponent::whiteNoteColourId, juce::Colour (0xFFD9E0E6));
    keyboard->setColour (juce::MidiKeyboardComponent::blackNoteColourId, juce::Colour (0xFF10161C));
    keyboard->setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, juce::Colour (0x66000000));
    keyboard->setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, alpha (Palette::accent, 0.75f));
    keyboard->setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, alpha (Palette::accent, 0.3f));
    keyboard->setColour (juce::MidiKeyboardComponent::shadowColourId, juce::Colours::transparentBlack);
    keyboard->setTitle ("Playable MIDI keyboard");
    addAndMakeVisible (*keyboard);

    keysButton.setClickingTogglesState (true);
    keysButton.setToggleState (true, juce::dontSendNotification);
    styleButton (keysButton, Palette::background, Palette::dimText);
    keysButton.setColour (juce::TextButton::buttonOnColourId, alpha (Palette::accent, 0.45f));
    keysButton.setTooltip ("Show/hide the on-screen keyboard.");
    keysButton.setDescription ("Show or hide the playable MIDI keyboard.");
    // The button has already toggled itself when onClick runs, so its state is the wanted one. The
    // layout is redone because a hidden keyboard hands its band to the page or the drop panel.
    keysButton.onClick = [this] {
        keyboardShown = keysButton.getToggleState();
        keyboard->setVisible (keyboardShown);
        resized();
        repaint();
    };
    addAndMakeVisible (keysButton);

    voiceLine.setFont (boldFont (10.5f));
    voiceLine.setColour (juce::Label::textColourId, Palette::dimText);
    voiceLine.setJustificationType (juce::Justification::centredLeft);
    voiceLine.setTitle ("Current voice status");
    addAndMakeVisible (voiceLine);

    // The Pro pages, shown one at a time by the tab row.
    synthPage.onEditOnInstrument = [this] { selectTab (instrumentTab); };
    // Every page becomes a hidden child here, and updateVisibility later shows the one for the
    // current tab in Pro mode. Pages are therefore kept for the life of the editor and not rebuilt
    // on a tab change.
    for (int tab = 0; tab < tabCount; ++tab)
        addChildComponent (getPage (tab));

    // The capture engine belongs to the processor and can outlive this editor, so the destructor
    // has to take this registration back.
    processor.captureEngine.addChangeListener (this);
    startTimer (timerIntervalMs);

    // A capture started by an earlier editor is followed to its end as if this one started it.
    if (ravik::capture::isCaptureWorking (processor.captureEngine.captureState()) && processor.captureEngine.busy.load())
    {
        simpleCaptureRunning = simpleMode;
        awaitingSongCapture = true;
        songCaptureStarted = true;
        // Taking the count now means that changeListenerCallback presents this capture once the
        // count moves on, and does not present one that had already finished before the window
        // opened.
        seenFinishedCaptures = processor.captureEngine.finishedCaptureCount();
    }

    // Created after the other children so that it lies above them; JUCE draws later siblings on
    // top. Until this point the pointer is null, which resized allows for.
    bypassVeil = std::make_unique<nui::BypassVeil> (state, "bypass");
    addChildComponent (*bypassVeil);

    // Without keyboard focus the editor would not receive the shortcuts handled in keyPressed.
    setWantsKeyboardFocus (true);

    // The saved tab is read under the state lock and used after the lock is released. selectTab
    // takes the same lock for its own write and clamps the index, so an out-of-range value in a
    // saved session still opens a page.
    int storedTab = 0;
    {
        const juce::ScopedLock sl (processor.stateLock);
        if (state.state.isValid())
            storedTab = (int) state.state.getProperty (uiTabProperty, 0);
    }
    // From here on the layout runs, and resized uses the meters, the bars and the mode switch
    // without null checks, so they all have to be built above this call.
    selectTab (storedTab);
    updateFitLabels();
    updateVisibility();
    voiceLine.setText (voiceLineText (processor.engine.activeVoiceCount(), lastEngine),
                       juce::dontSendNotification);

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);

    auto& settings = editorSettings();
    // The stored size is clamped before use, so a settings file with a size outside the limits, or
    // with none at all, still gives a window within them.
    const int width = juce::jlimit (minWidth, maxWidth, settings.getIntValue ("editorWidth", defaultWidth));
    const int height = juce::jlimit (minHeight, maxHeight, settings.getIntValue ("editorHeight", defaultHeight));
    setSize (width, height);

    baseBounds = { 0, 0, width, height };
    applyFitScale();
}

RavikEditor::~RavikEditor()
{
    releasePendingSynthNote();
    // Unregistered before the members go, as a change message arriving later would call into a
    // destroyed editor.
    processor.captureEngine.removeChangeListener (this);

    auto& settings = editorSettings();
    // The size is stored when the window closes and written at once if it changed, rather than
    // waiting for the one-second delayed save set in the options.
    settings.setValue ("editorWidth", getWidth());
    settings.setValue ("editorHeight", getHeight());
    settings.saveIfNeeded();

    // JUCE requires a look-and-feel to be detached from its components before it is destroyed, and
    // the one used here is owned by the editor.
    setLookAndFeel (nullptr);
}

juce::PropertiesFile& RavikEditor::editorSettings()
{
    // A function-local static: the options are built once, on the first call, and every editor in
    // the process shares the same settings object, so one window's stored size is the next one's
    // starting size.
    static juce::PropertiesFile settings ([] {
        juce::PropertiesFile::Options options;
        options.applicationName = "Quorlane Ravik";
        options.filenameSuffix = "settings";
        options.folderName = "Quorlane";
        options.osxLibrarySubFolder = "Application Support";
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = 1000;
        options.processLock = nullptr;
        return options;
    }());
    return settings;
}

//==============================================================================
RavikEditor::FrameBands RavikEditor::frameBandsFor (int windowHeight, bool simple) noexcept
{
    FrameBands bands;
    // The full height of the bar before anything is taken off; it is the one band that differs
    // between the modes. At the minimum height it has given 14, leaving 54 in Simple and 50 in
    // Pro.
    bands.bottomBar = simple ? 68 : 64;

    // What each band may give up at the minimum height. Together they give the 100 px between
    // the default and the minimum height, so the page (and the Simple drop panel) keeps its
    // default height down to the minimum. They give in turn, the header first and the keyboard
    // and bottom bar last, so each band only ever shrinks as the window does.
    struct Give { int* band; int most; };
    const Give gives[] = { { &bands.header, 44 }, { &bands.modeRow, 10 }, { &bands.tabRow, 4 },
                           { &bands.gapAbovePage, 4 }, { &bands.gapBelowPage, 4 }, { &bands.keyboard, 20 },
                           { &bands.bottomBar, 14 } };

    // The shortfall against the default height is limited to 0 to 100, so a taller window takes
    // nothing from the bands. A window 60 px short takes 44 from the header, 10 from the mode row,
    // 4 from the tab row and the last 2 from the gap above the page; the keyboard and bottom bar
    // stay whole.
    int toGive = juce::jlimit (0, defaultHeight - minHeight, defaultHeight - windowHeight);
    for (const auto& give : gives)
    {
        // A band gives its own maximum or what is still owed, whichever is less; once the debt is
        // zero, the remaining bands give nothing.
        const int given = juce::jmin (give.most, toGive);
        *give.band -= given;
        toGive -= given;
    }
    return bands;
}

// The single way to change tabs, used by the tab buttons, the shortcuts and the constructor. It
// clamps the index, stores it in the plugin state so that it returns with the session, recolours
// the row, and then redoes visibility, layout and painting in that order.
void RavikEditor::selectTab (int tab)
{
    currentTab = juce::jlimit (0, tabCount - 1, tab);

    {
        // Under the processor's state lock: a host may save or replace the tree on its own thread.
        const juce::ScopedLock sl (processor.stateLock);
        // The tree is taken by reference so that the property lands in the live state, and the
        // null undo manager keeps tab changes out of the undo history. An invalid tree is skipped.
        if (auto& tree = processor.apvts.state; tree.isValid())
            tree.setProperty (uiTabProperty, currentTab, nullptr);
    }

    for (int i = 0; i < tabCount; ++i)
    {
        auto& button = *tabButtons[(size_t) i];
        if (i == currentTab)
            styleButton (button, alpha (Palette::accent, 0.3f), Palette::accent.brighter (0.4f));
        else
            styleButton (button, Palette::background, Palette::dimText);
    }

    updateVisibility();
    resized();
    repaint();
}

// The index is clamped first, so the default branch stands for the last tab and not for bad input;
// a negative index gives the first page.
juce::Component& RavikEditor::getPage (int tab) noexcept
{
    switch (juce::jlimit (0, tabCount - 1, tab))
    {
        case synthTab:      return synthPage;
        case modTab:        return modPage;
        case fxTab:         return fxPage;
        case instrumentTab: return instrumentPage;
        case captureTab:    return capturePage;
        default:            return songPage;
    }
}

// Reads the raw parameter value, which holds the engine number itself and not a 0 to 1 position. A
// missing parameter counts as engine 0.
int RavikEditor::engineIndex() const
{
    if (auto* value = processor.apvts.getRawParameterValue ("engine"))
        return (int) value->load();
    return 0;
}

// Both tests use one snapshot, so a song swapped in between them cannot turn a valid pointer into
// an empty one.
bool RavikEditor::hasSongLanes() const
{
    const auto song = processor.engine.songSnapshot();
    return song != nullptr && ! song->lanes.empty();
}

// Derives what is on show from the flags, the capture engine and the song. It moves and sizes
// nothing, so callers follow it with resized when space changes hands.
void RavikEditor::updateVisibility()
{
    auto& capture = processor.captureEngine;
    const bool S = simpleMode;
    const bool P = ! S;
    const int T = currentTab;
    // Either the engine being busy or the editor's own flag counts as running, which keeps the
    // load button hidden and the progress bar shown for as long as one of them holds.
    const bool R = capture.busy.load() || simpleCaptureRunning;
    const bool L = hasSongLanes() && laneIndex >= 0;
    const int E = engineIndex();
    // Recording the engine here is what stops timerCallback from running this method again on its
    // next tick for the same change.
    lastEngine = E;

    // The SHAPE dial has no place in this frame's layout: it stays built and rebased, but hidden,
    // rather than on show at no size.
    shapeDial->setVisible (false);
    presetBar->setCompact (S);
    abControls->setCompact (S);

    // In Simple mode the override button appears once a song was refused (build state 1) or while
    // the override is already on, so that it can be turned off again; a result on show hides it.
    // In Pro mode it belongs to the CAPTURE tab.
    const bool forceShown = (S && ! resultShown
                             && (capture.songBuildState.load() == 1 || capture.lowFitOverride.load()))
                            || (P && T == captureTab);
    forceButton.setVisible (forceShown);

    loadSongButton.setVisible (S && ! R && ! resultShown);
    // One label carries three kinds of text: live progress, the result line and the failure line.
    // Any of them keeps it visible in Simple mode.
    progressLabel.setVisible (S && (R || resultShown || failureLineShown));
    progressBar->setVisible (S && R);
    cancelButton.setVisible (S && R);
    summaryLabel.setVisible (S && summaryShown);
    okButton.setVisible (S && summaryShown);

    voiceLine.setVisible (P);
    tagline.setVisible (P);
    synthMeter.setVisible (P);
    outputMeter.setVisible (P);
    for (auto& button : tabButtons)
        button->setVisible (P);

    vuMeter->setVisible (P || L);

    // Simple mode without lanes has nothing to play, so the keyboard is switched off and not
    // merely hidden: it stays closed after a change to Pro until KEYS is pressed. The toggle
    // changes without notification, as its onClick would start a layout in the middle of this
    // pass.
    if (S && ! L)
    {
        keyboardShown = false;
        keysButton.setToggleState (false, juce::dontSendNotification);
    }
    keyboard->setVisible (keyboardShown && (P || L));
    keysButton.setVisible (P || L);

    // Runs after the shared visibility is set, since it has the last word on the lane label, the
    // arrows and the drag button, and hides them all when there is no lane.
    updateLaneStatus();
    pollOnlyWhileShown();

    synthPage.setEngine (E);
    for (int tab = 0; tab < tabCount; ++tab)
    {
        // A page is refreshed just before it becomes visible, so it does not appear with old
        // contents; pages that stay hidden are not refreshed here.
        const bool shown = P && T == tab;
        if (shown && tab == captureTab)
            capturePage.refreshCapturePage();
        if (shown && tab == songTab)
        {
            songPage.getPianoRoll()->reload (false);
            songPage.refreshSongPage();
        }
        getPage (tab).setVisible (shown);
    }
}

// Called by updateVisibility once these widgets have their visible flags and by resized once they
// have their bounds. A new widget with a timer of its own needs a line here to stop while hidden.
void RavikEditor::pollOnlyWhileShown()
{
    // Hidden header widgets would keep polling and stepping their animations for nothing; their
    // timers run only while they can be seen.
    nui::runWhileShown (synthMeter, synthMeter, nui::LevelMeter::pollIntervalMs);
    nui::runWhileShown (outputMeter, outputMeter, nui::LevelMeter::pollIntervalMs);
    nui::runWhileShown (*vuMeter, *vuMeter, nui::VuMeter::stepIntervalMs);
    nui::runWhileShown (*shapeDial, *shapeDial, nui::HeroDial::timerIntervalMs);
    nui::runWhileShown (abControls->readout, abControls->readout, nui::MeterReadout::timerIntervalMs);
    nui::runWhileShown (forceButton, forceButton, nui::MacroButton::timerIntervalMs);
}

// The host's transport counts only while the engine follows the host; otherwise a playing host
// would make the lane line claim that a stopped song is playing.
bool RavikEditor::songIsPlaying() const
{
    const auto& engine = processor.engine;
    return engine.isPlaying() || (engine.followsHost() && engine.isHostPlaying());
}

// Settles which lane is current and passes it on to the engine, the lane label, the notice and the
// drag button. It works from one song snapshot throughout, so the lane count and the lane name
// come from the same song.
void RavikEditor::updateLaneStatus()
{
    const auto song = processor.engine.songSnapshot();
    const int n = song != nullptr ? (int) song->lanes.size() : 0;

    // Pro mode picks its lane with the SONG page's lane selector.
    int a = -1;
    if (n >= 1 && simpleMode)
    {
        // A shorter song pulls the index back into range: index 5 with 3 lanes becomes 2.
        a = juce::jlimit (0, n - 1, laneIndex);
        laneIndex = a;
    }
    else if (n >= 1)
    {
        // Combo box ids start at 1 and 0 means nothing is selected, so subtracting 1 gives the
        // lane or -1, and -1 falls back to the first lane. Copying the result into laneIndex keeps
        // the same lane when the mode changes.
        a = songPage.getLaneSelector()->getSelectedId() - 1;
        if (a < 0 || a >= n)
            a = 0;
        laneIndex = a;
    }

    // Placed before the early return so that the engine is also told when there is no lane, with
    // -1.
    processor.engine.setKeyboardLane (a);

    if (a < 0)
    {
        laneStatusLabel.setVisible (false);
        prevLaneButton.setVisible (false);
        nextLaneButton.setVisible (false);
        dragMidiButton->setVisible (false);
        return;
    }

    // A lane of 0 or more implies at least one lane, so the snapshot cannot be null here. A
    // nameless lane is numbered from 1: lane 0 reads LANE 1.
    auto name = song->lanes[(size_t) a].name;
    if (name.isEmpty())
        name = "LANE " + juce::String (a + 1);

    // The play state behind the text is remembered so that timerCallback can tell when the label
    // is out of date and rebuild it only then.
    laneLineShowsPlaying = songIsPlaying();
    laneStatusLabel.setText (ravik::CaptureStatusView::laneStatusText (name, laneLineShowsPlaying), juce::dontSendNotification);
    // The notice names the lane too, so it has to follow each lane change. Its arrow characters go
    // through CharPointer_UTF8 because a juce::String built from a plain literal expects ASCII.
    if (summaryShown && simpleMode)
        summaryLabel.setText ("Playing: " + name + " / " + juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x90 \xe2\x86\x92"))
                                  + " to switch / drag the MIDI into your DAW",
                              juce::dontSendNotification);

    dragMidiButton->setLane (a);
    dragMidiButton->setVisible (simpleMode);
    laneStatusLabel.setVisible (simpleMode);
    prevLaneButton.setVisible (simpleMode && n > 1);
    nextLaneButton.setVisible (simpleMode && n > 1);
    // With several lanes the arrow at an end of the list is disabled but stays in place, so the
    // row does not shift while stepping.
    prevLaneButton.setEnabled (a != 0);
    nextLaneButton.setEnabled (a + 1 < n);
}

juce::String RavikEditor::fitResultText() const
{
    const auto& capture = processor.captureEngine;
    const int score = capture.fitScore.load();
    const juce::String s = score < 0 ? juce::String ("--") : juce::String (score);
    const juce::String warning = capture.lowFitOverride.load() ? " / WARNING / LOW FIT OVERRIDE" : "";

    // Build state 2 reads as accepted and 1 as refused. A score of 87 in state 2 gives "FIT SCORE
    // 87 / 100 / ACCEPTED". With any other state and no score yet the result is empty even when
    // the override is on, and an empty text is not painted.
    switch (capture.songBuildState.load())
    {
        case 2:  return "FIT SCORE " + s + " / 100 / ACCEPTED" + warning;
        case 1:  return "FIT SCORE " + s + " / 100 / REFUSED" + warning;
        default: return score < 0 ? juce::String() : "FIT " + s + " / 100" + warning;
    }
}

void RavikEditor::updateFitLabels()
{
    // fitText is painted and not held by a component, so whoever calls this has to repaint when it
    // changed. It is also part of the scene key, which is how the cached image learns of the
    // change.
    fitText = fitResultText();
    forceButton.setText (processor.captureEngine.lowFitOverride.load() ? "OVERRIDE" : "LOW FIT");
}

// Flips the override and rebuilds the fit text, which gains or loses its warning ending; the
// repaint is needed because that text is drawn straight onto the editor.
void RavikEditor::toggleLowFitOverride()
{
    const bool on = ! processor.captureEngine.lowFitOverride.load();
    processor.captureEngine.lowFitOverride.store (on);
    forceButton.setText (on ? "OVERRIDE" : "LOW FIT");
    forceButton.flash (on ? "OVERRIDE ON" : "OVERRIDE OFF", 1800);
    updateFitLabels();
    repaint();
}

// Takes down the notice and the result line together. With summaryShown cleared, the layout gives
// the drop panel back the 44 px that the notice had taken.
void RavikEditor::closeNotice()
{
    summaryShown = false;
    summaryLabel.setVisible (false);
    okButton.setVisible (false);
    resultShown = false;
    progressLabel.setVisible (false);
    resized();
}

// Resets the editor for a new song capture. The finish count is noted so that only a finish after
// this point is presented, and the mode decides whether the Simple progress display follows the
// run.
void RavikEditor::markSongCaptureStarted()
{
    simpleCaptureRunning = simpleMode;
    awaitingSongCapture = true;
    songCaptureStarted = true;
    seenFinishedCaptures = processor.captureEngine.finishedCaptureCount();
    failureLineShown = false;
    resultShown = false;
    // The old verdict is cleared before updateFitLabels runs, or the previous song's ACCEPTED or
    // REFUSED would still be on show during the new capture.
    processor.captureEngine.songBuildState.store (0);
    progressLabel.setText ("Finding instruments...", juce::dontSendNotification);
    updateFitLabels();
    updateVisibility();
    resized();
    repaint();
}

// The flags are set before the helpers run: updateLaneStatus writes the "Playing" notice only when
// summaryShown is set, and updateVisibility shows the keyboard only when keyboardShown is. Lane 0
// is chosen so that a new song starts at its first instrument in Simple mode.
void RavikEditor::showCaptureResult (const juce::String& resultLine)
{
    simpleCaptureRunning = false;
    progressLabel.setText (resultLine, juce::dontSendNotification);
    resultShown = true;
    summaryShown = true;
    keyboardShown = true;
    keysButton.setToggleState (true, juce::dontSendNotification);
    laneIndex = 0;
    updateLaneStatus();
    updateVisibility();
    resized();
    repaint();
}

//==============================================================================
juce::String RavikEditor::progressLine (const juce::String& status, const juce::String& emptyStatus, float progress,
                                        int fitScore)
{
    // An empty status falls back to the caller's text and a negative score shows dashes: progress
    // 0.42 with no status and no score gives "Finding instruments... / 42% / FIT SCORE -- / 100".
    return (status.isNotEmpty() ? status : emptyStatus) + " / " + juce::String (juce::roundToInt (progress * 100.0f))
           + "%" + (fitScore < 0 ? juce::String (" / FIT SCORE -- / 100") : " / FIT SCORE " + juce::String (fitScore) + " / 100");
}

juce::String RavikEditor::voiceLineText (int activeVoices, int engine)
{
    // Five voices on engine 1 start the line with "5/32 VOICES" and end it with "PLUCK ENGINE".
    // The 32 is fixed text and is not read from the engine.
    return juce::String (activeVoices) + "/32 VOICES  " + juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")) + "  "
           + engineName (engine) + " ENGINE";
}

// Polls what changes without a message to the editor. Most texts are compared with what is on show
// before they are set, so an idle editor does not repaint itself at every tick.
void RavikEditor::timerCallback()
{
    auto& capture = processor.captureEngine;
    // Progress and busy are each read once, so the bar, the text and the capture page agree within
    // a tick even when the capture moves on meanwhile.
    const float progress = capture.progress.load();
    progressValue = (double) progress;
    const bool busy = capture.busy.load();

    // The lane line says whether the song plays, and the transport can start or stop from outside
    // the editor, so a difference from the remembered state triggers a rebuild.
    if (laneStatusLabel.isVisible() && songIsPlaying() != laneLineShowsPlaying)
        updateLaneStatus();
    songPage.refreshFromTimer();
    capturePage.refreshFromTimer (progress, busy);
    fxPage.refreshFromTimer();

    if (simpleCaptureRunning && busy)
    {
        juce::String status;
        {
            // The status string is shared with the capture, so it is copied under the lock, which
            // is released again before any component is touched.
            const juce::ScopedLock sl (capture.lock);
            status = capture.status;
        }
        const auto line = progressLine (status, "Finding instruments...", progress, capture.fitScore.load());
        if (line != progressLabel.getText())
            progressLabel.setText (line, juce::dontSendNotification);

        // Only the panel is repainted, not the whole window. The 8 px margin takes in the panel's
        // dark surround, which reaches 5 px beyond its bounds.
        if (simpleMode && dropPanelBounds.getWidth() > 0 && dropPanelBounds.getHeight() > 0)
            repaint (dropPanelBounds.expanded (8));
    }

    if (cancelButton.isVisible())
        cancelButton.setEnabled (busy);

    // The score, the verdict and the override can change during a capture; the repaint happens
    // only when the resulting text differs.
    const auto previousFit = fitText;
    updateFitLabels();
    if (fitText != previousFit)
        repaint();

    const int engine = engineIndex();
    instrumentPage.setEngine (engine);
    // The engine can change through a preset or host automation as well as the editor.
    // updateVisibility stores the new index in lastEngine, so this branch runs once per change.
    if (engine != lastEngine)
    {
        updateVisibility();
        resized();
        repaint();
    }

    const auto voices = voiceLineText (processor.engine.activeVoiceCount(), engine);
    if (voices != voiceLine.getText())
        voiceLine.setText (voices, juce::dontSendNotification);

    synthPage.updateSubLine();
}

// Runs on the message thread when the capture engine reports a change, and has two jobs: to
// present a finished song capture once, in either mode, and to keep the Simple progress display
// going until the run has ended.
void RavikEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto& capture = processor.captureEngine;
    capturePage.refreshCapturePage();
    const bool busy = capture.busy.load();

    juce::String status;
    int instrumentCount = 0;
    {
        // The status and the instrument count are read under one lock so that they describe the
        // same moment.
        const juce::ScopedLock sl (capture.lock);
        status = capture.status;
        instrumentCount = (int) capture.instruments.size();
    }

    // A capture that is running again takes the previous failure line off the screen.
    if (busy)
        failureLineShown = false;

    // A song capture that ended is presented once, when the engine is idle again; the engine
    // itself made its song.
    const int finished = capture.finishedCaptureCount();
    // All three conditions are needed: the editor is waiting for a song, the engine is idle, and
    // the finish count has moved. Change messages also arrive during a run, and without the count
    // an idle engine that had not started yet would look finished.
    if (awaitingSongCapture && ! busy && finished != seenFinishedCaptures)
    {
        // Both markers are updated before the result is presented, so a further change message
        // finds nothing left to present. A capture that failed, was cancelled or found nothing
        // falls through to the Simple handling below.
        seenFinishedCaptures = finished;
        awaitingSongCapture = false;
        if (capture.captureState() == ravik::capture::CaptureState::done && instrumentCount > 0)
        {
            showFinishedCapture();
            return;
        }
    }

    if (simpleCaptureRunning)
    {
        const float progress = capture.progress.load();
        progressValue = (double) progress;
        progressLabel.setText (progressLine (status, "Finding instruments", progress, capture.fitScore.load()),
                               juce::dontSendNotification);
        // Repeated on every message because the verdict may have changed along with the progress,
        // and with it the LOW FIT button and the space it takes.
        updateFitLabels();
        updateVisibility();
        resized();
    }

    if (! simpleCaptureRunning || busy)
        return;

    const auto state = capture.captureState();
    const bool cancelled = state == ravik::capture::CaptureState::cancelled;
    // A capture that finished with no instruments is treated as a failure. One that finished with
    // instruments is not an ending here, as the branch above presents it.
    const bool ended = state == ravik::capture::CaptureState::failed || cancelled
                       || (state == ravik::capture::CaptureState::done && instrumentCount == 0);
    if (! ended)
        return;

    simpleCaptureRunning = false;
    // A cancelled capture goes back to the idle panel without an error line, since the user asked
    // for it. The engine's own status is preferred as the message, with the general hint used when
    // it is empty.
    if (instrumentCount == 0 && ! cancelled)
    {
        progressLabel.setText (status.isNotEmpty() ? status
                                                   : juce::String ("Couldn't find instruments. Try a clearer song or Advanced Models in Pro."),
                               juce::dontSendNotification);
        progressLabel.setVisible (true);
        // Without this flag the updateVisibility call below would hide the label again, since
        // neither a run nor a result is on show any more.
        failureLineShown = true;
    }

    updateVisibility();
    resized();
    repaint();
}

//==============================================================================
void RavikEditor::stepLane (int delta)
{
    // The index is not checked here; keyPressed, which calls this for the arrow and comma keys,
    // makes sure beforehand that the neighbouring lane exists.
    laneIndex += delta;
    // In Pro mode the SONG page's selector is the lane: the keys move it, and it moves the rest.
    if (! simpleMode)
    {
        // The page is refreshed first so that the selector lists the current lanes. The
        // notification is synchronous so that its listeners have acted before updateLaneStatus
        // reads the selection back; without the selector being moved, that read would undo the
        // step.
        songPage.refreshSongPage();
        auto& laneSelector = *songPage.getLaneSelector();
        if (laneIndex >= 0 && laneIndex < laneSelector.getNumItems())
            laneSelector.setSelectedItemIndex (laneIndex, juce::sendNotificationSync);
    }
    updateLaneStatus();
    resized();
}

// Returns true only for keys it acted on. Other keys, including a lane step at the end of the
// list, return false and so pass on to the parent and possibly the host.
bool RavikEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();
    const auto character = key.getTextCharacter();

    if (mods.isCommandDown() && code == juce::KeyPress::tabKey)
    {
        // Adding 5 modulo the six tabs is one step back without a negative number: from tab 3, 8
        // modulo 6 is 2, and from tab 0 it wraps to 5. Without Shift, tab 5 wraps to 0.
        selectTab ((currentTab + (mods.isShiftDown() ? 5 : 1)) % tabCount);
        return true;
    }

    if (mods.isCommandDown() && code >= '1' && code <= '6')
    {
        // The digit characters are consecutive, so '3' minus '1' is index 2, the FX tab.
        selectTab (code - '1');
        return true;
    }

    const auto song = processor.engine.songSnapshot();
    const int lanes = song != nullptr ? (int) song->lanes.size() : 0;

    // The text character is tested besides the key code so that the comma key works with or
    // without Shift on layouts where Shift turns it into '<'.
    if (code == juce::KeyPress::leftKey || character == ',' || character == '<')
    {
        if (lanes > 0 && laneIndex > 0)
        {
            stepLane (-1);
            return true;
        }
        return false;
    }

    if (code == juce::KeyPress::rightKey || character == '.' || character == '>')
    {
        if (lanes > 0 && laneIndex + 1 < lanes)
        {
            stepLane (1);
            return true;
        }
        return false;
    }

    // The key code is used only when the event carries no text character. Command and Alt are
    // excluded so that shortcuts such as Ctrl-B are left to others.
    if ((character == 'b' || character == 'B' || (character == 0 && code == 'B')) && ! mods.isCommandDown()
        && ! mods.isAltDown())
    {
        auto* bypass = processor.apvts.getParameter ("bypass");
        if (bypass == nullptr)
            return false;

        // getValue gives the normalised value, so a switch sits at 0 or 1 and 0.5 divides the two.
        // The write is wrapped in begin and end gesture calls so that a host records it as one
        // touch.
        const float next = bypass->getValue() > 0.5f ? 0.0f : 1.0f;
        bypass->beginChangeGesture();
        bypass->setValueNotifyingHost (next);
        bypass->endChangeGesture();
        return true;
    }

    // Space is taken on the SONG tab only and without modifiers; elsewhere it is left for the
    // host, which often uses it for its own transport.
    if (code == juce::KeyPress::spaceKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isCommandDown()
        && ! mods.isAltDown() && currentTab == songTab)
    {
        processor.engine.setPlaying (! processor.engine.isPlaying());
        songPage.updatePlayButton();
        return true;
    }

    return false;
}

//==============================================================================
bool RavikEditor::isSongFileName (const juce::String& fileName)
{
    return ravik::audioio::SongFileReader::hasReadableExtension (fileName);
}

bool RavikEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // filesDropped asks firstSongFile again, so accepting a drag and choosing the file to load
    // follow the same rule.
    return firstSongFile (files).isNotEmpty();
}

void RavikEditor::filesDropped (const juce::StringArray& files, int, int)
{
    const auto song = firstSongFile (files);
    if (song.isNotEmpty())
        loadSong (juce::File (song));
}

//==============================================================================
void RavikEditor::resized()
{
    // Bands are cut from one rectangle in a fixed order: header and mode row from the top, bottom
    // bar and keyboard from the bottom. What remains goes to layoutSimple or layoutPro, so a new
    // band has to be cut before that hand-over.
    const int W = getWidth(), H = getHeight();
    const bool S = simpleMode;

    if (bypassVeil != nullptr)
        bypassVeil->setBounds (0, 0, W, H);

    // The frame leaves 30 px at each side, 34 above and 96 below (130 in all). The limits at 0
    // keep a tiny or unsized window from producing negative sizes.
    juce::Rectangle<int> area (30, 34, juce::jmax (0, W - 60), juce::jmax (0, H - 130));
    const auto bands = frameBandsFor (H, S);

    auto header = area.removeFromTop (bands.header).reduced (14, bands.headerMargin());
    header.removeFromLeft (444); // the painted logo and title

    if (! S)
    {
        auto meters = header.removeFromRight (90);
        synthMeter.setBounds (meters.removeFromLeft (30));
        meters.removeFromLeft (10);
        outputMeter.setBounds (meters.removeFromLeft (30));
        header.removeFromRight (14);
    }

    // The control is centred at its full width even when the cell is narrower. When 40 px or less
    // remain, it keeps its last bounds.
    if (header.getWidth() > 40)
    {
        const int s = S ? 52 : 430;
        const auto cell = header.removeFromRight (juce::jmin (header.getWidth(), s));
        abControls->setBounds (boxIn (cell, s, S ? 28 : 44));
    }

    auto modeRow = area.removeFromTop (bands.modeRow).reduced (14, 2);
    modeSwitch->setBounds (boxIn (modeRow.removeFromRight (140), 140, 30));
    modeRow.removeFromRight (10);
    // A visible LOW FIT button takes 108 px with its gap and the preset bar gets the rest, so a
    // change in its visibility only shows properly after another layout.
    if (forceButton.isVisible())
    {
        forceButton.setBounds (modeRow.removeFromRight (100));
        modeRow.removeFromRight (8);
    }
    presetBar->setBounds (modeRow);
    presetBar->setCompact (S); // the star and RND depend on the bar's new width

    auto bottomBar = area.removeFromBottom (bands.bottomBar).reduced (14, 6);
    // The meter's face keeps its proportions (124 x 52 at full size) when the bar gets lower.
    const int vuWidth = juce::jmin (bottomBar.getWidth() / 4, 124, bottomBar.getHeight() * 124 / 52);
    vuMeter->setBounds (bottomBar.removeFromRight (vuWidth));
    bottomBar.removeFromRight (14);
    keysButton.setBounds (boxIn (bottomBar.removeFromLeft (56), 56, juce::jmin (30, bottomBar.getHeight())));
    bottomBar.removeFromLeft (10);
    // In Simple mode the voice line is hidden and takes no space, so the rectangle for the tagline
    // starts right after the KEYS button.
    if (voiceLine.isVisible())
        voiceLine.setBounds (bottomBar.removeFromLeft (210));
    tagline.setBounds (bottomBar);

    // A closed keyboard cuts nothing, which leaves its band to the page or the drop panel.
    if (keyboard != nullptr && keyboardShown)
    {
        const auto keys = area.removeFromBottom (bands.keyboard).reduced (24, 2);
        keyboard->setBounds (keys);
        // Key width is that of a white key, and 47 of them fill the row. Below 8 px the keys stop
        // shrinking, and the component shows part of its range instead.
        keyboard->setKeyWidth (juce::jmax ((float) keys.getWidth() / 47.0f, 8.0f));
    }

    const int contentWidth = juce::jmax (0, W - 60);
    if (S)
        layoutSimple (area, contentWidth);
    else
        layoutPro (area, contentWidth, bands);

    pollOnlyWhileShown();
}

void RavikEditor::layoutSimple (juce::Rectangle<int> rest, int contentWidth)
{
    const bool lanes = hasSongLanes();
    // Content begins at x 30 and the panel at 54, so 24 px are kept free on each side, which makes
    // the 48.
    const int innerWidth = contentWidth - 48;

    // With lanes the lane line sits under the panel, not over its lower edge.
    dropPanelBounds = { 54, rest.getY() + 12, juce::jmax (0, innerWidth),
                        juce::jmax (0, rest.getHeight() - 24 - (summaryShown ? 44 : 0) - (lanes ? 40 : 0)) };

    // Without lanes the group sits in the middle of the window: half the content width plus the 30
    // px margin. With lanes it moves down by 56 and towards the right end.
    const int cy = rest.getY() + rest.getHeight() / 2 + (lanes ? 56 : 0);
    const int cx = lanes ? contentWidth - 150 : contentWidth / 2 + 30;

    loadSongButton.setBounds (boxAt (cx, cy, juce::jmin (contentWidth - 80, lanes ? 280 : 340), lanes ? 34 : 48));

    // The progress line, its bar and CANCEL stay inside the drop panel: with lanes they sit
    // towards its right end, where a centred box would run past the panel and the frame.
    const auto inPanel = [this] (juce::Rectangle<int> box) {
        // constrainedWithin moves a box back inside the panel and shrinks it only when it is
        // larger than the panel, so the controls keep their size whenever they fit.
        return box.constrainedWithin (dropPanelBounds.reduced (8, 0));
    };
    // The three rows are stacked around cy without touching: the label covers cy - 60 to cy - 36,
    // the bar cy - 28 to cy - 16, and CANCEL cy - 6 to cy + 22.
    if (progressLabel.isVisible())
        progressLabel.setBounds (inPanel (boxAt (cx, cy - 48, juce::jmin (innerWidth, 420), 24)));
    if (progressBar->isVisible())
        progressBar->setBounds (inPanel (boxAt (cx, cy - 22, juce::jmin (innerWidth, 320), 12)));
    if (cancelButton.isVisible())
        cancelButton.setBounds (inPanel (boxAt (cx, cy + 8, 100, 28)));

    // The lane line and the notice start where the drop panel does, inside the screen.
    const int left = dropPanelBounds.getX();
    if (summaryShown)
    {
        juce::Rectangle<int> notice (left, rest.getBottom() - 40, juce::jmin (innerWidth, 560), 28);
        // The last 56 px of the notice are kept for OK: at the full 560 the text gets 504,
        // followed by a gap of 4 and a button cell of 52.
        summaryLabel.setBounds (notice.removeFromLeft (juce::jmax (0, notice.getWidth() - 56)));
        okButton.setBounds (juce::Rectangle<int> (notice.getRight() - 52, notice.getY(), 52, notice.getHeight())
                                .reduced (2, 2));
    }

    if (laneStatusLabel.isVisible())
    {
        // With the notice open the lane row moves up and ends 48 px above the bottom, which leaves
        // 8 px before the notice begins at 40.
        juce::Rectangle<int> row (left, rest.getBottom() - (summaryShown ? 76 : 40), juce::jmin (innerWidth, 420), 28);
        // Placed before the arrows are cut from the row, as the button stands to the right of the
        // whole row and needs its full width.
        if (dragMidiButton->isVisible())
            dragMidiButton->setBounds (left + row.getWidth() + 10, row.getY(), 112, 28);
        // A hidden arrow cuts nothing, so a single lane gets the full 420 px for its label; with
        // both arrows it gets 420 less 64, or 356.
        if (prevLaneButton.isVisible())
        {
            prevLaneButton.setBounds (row.removeFromLeft (28).reduced (1, 1));
            row.removeFromLeft (4);
        }
        if (nextLaneButton.isVisible())
        {
            nextLaneButton.setBounds (row.removeFromRight (28).reduced (1, 1));
            row.removeFromRight (4);
        }
        laneStatusLabel.setBounds (row);
    }
}

void RavikEditor::layoutPro (juce::Rectangle<int> rest, int contentWidth, const FrameBands& bands)
{
    const int innerWidth = contentWidth - 48;
    const auto tabRow = rest.removeFromTop (bands.tabRow);

    const int n = (int) tabButtons.size();
    // Tabs share the width equally but stop at 150 px each: 720 px give 120 per tab, while 1000
    // would give 166 and are held to 150. The lower limit of 1 avoids a division by zero.
    const int cell = juce::jmin (juce::jmax (0, innerWidth) / juce::jmax (1, n), 150);
    int x = 54;
    int remaining = juce::jmax (0, innerWidth);
    for (auto& button : tabButtons)
    {
        const int w = juce::jmin (remaining, cell);
        // The vertical inset is 4 px at most and gets smaller in a low row so that the button
        // stays 24 px high: a row of 28 has an inset of 2.
        button->setBounds (juce::Rectangle<int> (x, tabRow.getY(), w, tabRow.getHeight()).reduced (3, juce::jmin (4, (tabRow.getHeight() - 24) / 2)));
        x += w;
        remaining -= w;
    }

    pageBounds = { 54, tabRow.getBottom() + bands.gapAbovePage, juce::jmax (0, innerWidth),
                   juce::jmax (0, rest.getHeight() - bands.gapAbovePage - bands.gapBelowPage) };

    // Only the page on show is laid out; the others are placed when their tab opens. The page
    // is laid out again at every frame layout, as its contents may have changed (the rack order).
    auto& page = getPage (currentTab);
    // Setting unchanged bounds does not make JUCE call resized, so the page is asked directly in
    // that case.
    if (page.getBounds() == pageBounds)
        page.resized();
    else
        page.setBounds (pageBounds);
}

//==============================================================================
void RavikEditor::setBackdropCaching (bool shouldCache)
{
    // Both images are dropped on either change of setting: the scene is built as a copy of the
    // backdrop, so neither may survive alone, and with caching off they would only hold memory.
    cacheBackdrop = shouldCache;
    backdropCache = {};
    sceneCache = {};
    repaint();
}

void RavikEditor::paintBackdrop (juce::Graphics& g, int w, int h)
{
    const auto area = juce::Rectangle<int> (0, 0, w, h).toFloat();
    const auto scene = art::HeroScene::make (area, Palette::accent, Palette::violet, Palette::green);
    const auto style = art::heroStyle::ravik;
    // The hero band is the header: it gets shorter with the header at small window heights.
    const auto bands = frameBandsFor (h, simpleMode);
    const auto band = (float) bands.header;

    {
        // The base and vignette only show where the screen panel and the frame leave a gap; the
        // clip changes no pixel and saves most of their cost.
        juce::Graphics::ScopedSaveState saved (g);
        // The saved state ends with the block, so this clip does not carry over to the overlay and
        // the title, which are drawn outside it.
        g.reduceClipRegion (art::heroBaseVisibleRegion (area, style, band));
        if (! g.isClipEmpty())
        {
            art::paintRavikHeroArt (g, area, scene.primary, scene.secondary, scene.tertiary, scene.cx, scene.cy,
                                    scene.s, scene.hero);
            art::paintHeroVignette (g, area);
        }
    }
    {
        // The renderer leaves a trace of the base in the frame's last column; paint it there too.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (juce::Rectangle<int> (w - 1, 0, 1, h));
        if (! g.isClipEmpty())
        {
            art::paintRavikHeroArt (g, area, scene.primary, scene.secondary, scene.tertiary, scene.cx, scene.cy,
                                    scene.s, scene.hero);
            art::paintHeroVignette (g, area);
        }
    }

    // Drawn after the base so that the screen panel covers it, with the foreground next and the
    // logo and title last.
    art::paintHeroOverlay (g, area, style, band, Palette::accent, scene.cx, scene.cy, scene.s, scene.hero, false);
    art::paintHeroForeground (g, area, style, Palette::accent);

    // Header: logo badge and the glowing title.
    const int available = juce::jmax (0, w - 88);
    // The header is filled from the left with 44 px kept free at each side: a badge of up to 56, a
    // gap of up to 16, then a title of up to 380. Each takes only what is left, so a narrow window
    // shortens the title first.
    const int badgeWidth = juce::jmin (available, 56);
    const int top = 34 + bands.headerMargin(), height = bands.headerContent();
    nui::drawLogoBadge (g, logo, { 44, top, badgeWidth, height }, Palette::accent);
    int remaining = available - badgeWidth;
    const int gap = juce::jmin (remaining, 16);
    remaining -= gap;
    // A header too low for the subtitle under the title shows the title alone (the tagline in
    // the bottom bar says the same words).
    constexpr int titleBand = 42, titleWithSubtitle = 62;
    const bool withSubtitle = height >= titleWithSubtitle;
    // A header content of 62 px or more uses its full height for both lines. At 50 the title
    // stands alone in a band of 42, moved down by half of the spare 8 px.
    const juce::Rectangle<int> titleArea (44 + badgeWidth + gap, withSubtitle ? top : top + juce::jmax (0, height - titleBand) / 2,
                                          juce::jmin (remaining, 380), withSubtitle ? height : juce::jmin (height, titleBand));
    nui::drawGlowTitle (g, titleArea, "QUORLANE RAVIK", withSubtitle ? "COPY ANY INSTRUMENT" : "", Palette::accent,
                        Palette::cyan, Palette::violet);
}

void RavikEditor::paintContentShade (juce::Graphics& g, int w, int h)
{
    // The shade starts under the header (Pro: under the preset row) and ends over the bottom
    // bar (Pro: over the keyboard), wherever the bands have moved them.
    const auto bands = frameBandsFor (h, simpleMode);
    // A default-built set of bands gives the full heights that the Pro sums compare against. The
    // Simple sum writes its 68 out, as that is the bar height frameBandsFor starts from in Simple
    // mode.
    const FrameBands full;
    const int top = simpleMode ? 130 - bands.headerGiven()
                               : 168 - bands.headerGiven() - (full.modeRow - bands.modeRow);
    // Whatever the lower bands have given up comes off the margin, so the shade's lower end
    // follows them down: a Simple bar of 54 gives 40 less 14, or 26.
    const int margin = simpleMode ? 40 - (68 - bands.bottomBar)
                                  : 120 - (full.bottomBar - bands.bottomBar) - (full.keyboard - bands.keyboard);
    const juce::Rectangle<int> screen (30, 34, juce::jmax (0, w - 60), juce::jmax (0, h - 130));
    const auto shade = screen.getIntersection ({ 0, top, w, juce::jmax (0, h - top - margin) });
    if (shade.isEmpty())
        return;

    // The alpha byte is 0, so this colour is fully transparent. The same red, green and blue are
    // used at every stop, so only the opacity changes: clear up to 8 percent, 199 of 255 between
    // 22 and 78 percent, and clear again from 92.
    const juce::Colour ink (0x0004060a);
    juce::ColourGradient gradient (ink, 0.0f, (float) shade.getY(), ink, 0.0f, (float) shade.getBottom(), false);
    gradient.addColour (0.08, ink);
    gradient.addColour (0.22, ink.withAlpha ((juce::uint8) 199));
    gradient.addColour (0.78, ink.withAlpha ((juce::uint8) 199));
    gradient.addColour (0.92, ink);
    g.setGradientFill (gradient);
    g.fillRect (shade);
}

RavikEditor::SceneKey RavikEditor::currentSceneKey (float scale) const
{
    SceneKey key;
    key.width = getWidth();
    key.height = getHeight();
    key.scale = scale;
    key.simple = simpleMode;
    // While a Simple capture runs the hints stay out of the cached image, because the panel moves
    // with the progress and would force a new image at every step.
    key.hints = simpleMode && ! (simpleCaptureRunning && processor.captureEngine.busy.load());
    if (key.hints)
    {
        // Every value that the idle branch of paintSimpleHints reads has to be in the key, or the
        // cached scene would go on showing an old one. Without hints these fields keep their
        // defaults, so changes to them do not rebuild the image.
        key.dropPanel = dropPanelBounds;
        key.loadSongShown = loadSongButton.isVisible();
        key.loadSong = loadSongButton.getBounds();
        key.lanes = hasSongLanes();
        key.warning = resultShown && progressLabel.isVisible() && processor.captureEngine.lowFitOverride.load();
        key.progressLabel = progressLabel.getBounds();
        key.fitText = fitText;
    }
    return key;
}

bool RavikEditor::SceneKey::operator== (const SceneKey& other) const
{
    // A field added to the key has to be compared here too. The scale is a float and is compared
    // with a tolerance.
    return width == other.width && height == other.height && juce::approximatelyEqual (scale, other.scale)
           && simple == other.simple && hints == other.hints && dropPanel == other.dropPanel
           && loadSongShown == other.loadSongShown && loadSong == other.loadSong && lanes == other.lanes
           && warning == other.warning && progressLabel == other.progressLabel && fitText == other.fitText;
}

void RavikEditor::paintScene (juce::Graphics& g, int w, int h, bool withSimpleHints)
{
    // The shade goes under the hints, since drawn over them it would darken the panel and its
    // text.
    paintContentShade (g, w, h);
    if (withSimpleHints)
        paintSimpleHints (g);
}

void RavikEditor::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    if (! cacheBackdrop)
    {
        paintBackdrop (g, w, h);
        paintContentShade (g, w, h);
        if (simpleMode)
            paintSimpleHints (g);
        return;
    }

    // Two images: the backdrop, header and title (size only), and over it the content shade with,
    // in Simple mode while no capture runs, the idle drop panel and its hints. Drawn in the same
    // order as without the images, so at scale 1 every pixel is the same.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The images are made in device pixels: a width of 900 at scale 1.5 needs 1350. At least one
    // pixel is kept, because an image without area is not valid.
    const int iw = juce::jmax (1, juce::roundToInt ((float) w * scale));
    const int ih = juce::jmax (1, juce::roundToInt ((float) h * scale));
    const auto toImage = juce::AffineTransform::scale (scale);

    // The mode is not tested here: in frameBandsFor it changes only the bottom bar, while the
    // backdrop uses the header.
    if (! backdropCache.isValid() || backdropCache.getWidth() != iw || backdropCache.getHeight() != ih
        || ! juce::approximatelyEqual (backdropScale, scale))
    {
        backdropCache = juce::Image (juce::Image::ARGB, iw, ih, true);
        juce::Graphics cacheGraphics (backdropCache);
        cacheGraphics.addTransform (toImage);
        paintBackdrop (cacheGraphics, w, h);
        backdropScale = scale;
        // The old scene holds a copy of the old backdrop, so it has to be rebuilt even if its key
        // still matches.
        sceneCache = {};
    }

    const auto key = currentSceneKey (scale);
    if (! sceneCache.isValid() || ! (key == sceneKey))
    {
        // A juce::Image shares its pixels when assigned, so a real copy is needed; drawing the
        // scene on a shared one would leave the shade and hints in the backdrop for good.
        sceneCache = backdropCache.createCopy();
        juce::Graphics cacheGraphics (sceneCache);
        cacheGraphics.addTransform (toImage);
        paintScene (cacheGraphics, w, h, key.hints);
        sceneKey = key;
    }

    // Scale 1 is drawn without a transform. Otherwise the image is scaled by the inverse, which
    // cancels the context's own scale and lets one image pixel fall on one device pixel.
    if (juce::approximatelyEqual (scale, 1.0f))
        g.drawImageAt (sceneCache, 0, 0);
    else
        g.drawImageTransformed (sceneCache, juce::AffineTransform::scale (1.0f / scale));

    // With a capture running, the hints are drawn fresh over the cached scene on every paint, in
    // the same place in the order as in the uncached path.
    if (simpleMode && ! key.hints)
        paintSimpleHints (g);
}

void RavikEditor::paintSimpleHints (juce::Graphics& g)
{
    const auto& capture = processor.captureEngine;
    const bool running = simpleCaptureRunning && capture.busy.load();

    if (dropPanelBounds.getWidth() > 0 && dropPanelBounds.getHeight() > 0)
    {
        // Idle, the panel is drawn too once a song has lanes: the place where the next song
        // drops, rather than an empty black area over the lane line.
        if (running)
            paintSimplePanel (g, dropPanelBounds.toFloat(), (float) progressValue, true);
        else
            paintSimplePanel (g, dropPanelBounds.toFloat(), 0.0f, false);
    }

    // The load button is hidden while a capture runs or a result is shown, so its visibility
    // separates the idle hints from the result warning further down.
    if (loadSongButton.isVisible())
    {
        const auto b = loadSongButton.getBounds();
        // The glow reaches 56 px past the button at the sides and 64 above and below, which leaves
        // room for the heading above it and the fit line below.
        const juce::Rectangle<int> glow (b.getX() - 56, b.getY() - 64, juce::jmax (0, b.getWidth() + 112),
                                         juce::jmax (0, b.getHeight() + 128));
        if (glow.getWidth() > 80 && glow.getHeight() > 60)
        {
            g.setColour (alpha (Palette::accent, 0.07f));
            g.fillRoundedRectangle (glow.toFloat(), 16.0f);
            g.setColour (alpha (Palette::accent, 0.22f));
            g.drawRoundedRectangle (glow.toFloat().reduced (0.5f), 16.0f, 1.0f);
        }

        g.setColour (Palette::accent.brighter (0.35f));
        g.setFont (boldFont (13.0f));
        g.drawText ("DROP A SONG HERE", juce::Rectangle<int> (b.getX(), b.getY() - 44, b.getWidth(), 22),
                    juce::Justification::centred, false);

        if (fitText.isNotEmpty())
        {
            g.setColour (Palette::accent.brighter (0.15f));
            g.setFont (boldFont (12.0f));
            g.drawFittedText (fitText, { b.getX() - 100, b.getBottom() + 14, juce::jmax (0, b.getWidth() + 200), 18 },
                              juce::Justification::centred, 1);
        }
        // fitText already ends with the override warning when there is one, so the separate
        // warning below is left to the result view, where this text is not drawn.
        return;
    }

    if (resultShown && progressLabel.isVisible() && capture.lowFitOverride.load())
    {
        const auto b = progressLabel.getBounds();
        g.setColour (Palette::coral.brighter (0.1f));
        g.setFont (boldFont (10.5f));
        g.drawFittedText ("WARNING / LOW FIT OVERRIDE",
                          { b.getX() - 120, b.getBottom() + 8, juce::jmax (0, b.getWidth() + 240), 16 },
                          juce::Justification::centred, 1);
    }
}

void RavikEditor::showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text)
{
    // A callback, when set, takes the message in place of a window and receives the title and text
    // without the icon. The window itself is asynchronous, so this method returns before the user
    // has answered.
    if (onMessageBox)
    {
        onMessageBox (title, text);
        return;
    }
    juce::AlertWindow::showMessageBoxAsync (icon, title, text, "OK", this);
}

void RavikEditor::paintSimplePanel (juce::Graphics& g, juce::Rectangle<float> panel, float progress, bool running)
{
    const float x = panel.getX(), y = panel.getY(), pw = panel.getWidth(), ph = panel.getHeight();

    // The dark surround is drawn before the clip below is set, as it reaches 5 px beyond the panel
    // and would otherwise be cut off.
    const juce::Rectangle<float> backdrop (x - 5.0f, y - 5.0f, juce::jmax (0.0f, pw + 10.0f), juce::jmax (0.0f, ph + 10.0f));
    g.setColour (juce::Colour (0xff050909));
    g.fillRoundedRectangle (backdrop, 14.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 15));
    g.drawRoundedRectangle (backdrop, 14.0f, 1.0f);

    juce::Graphics::ScopedSaveState saved (g);
    juce::Path clip;
    clip.addRoundedRectangle (panel, 10.0f);
    // Everything from here to the end of the method stays within the rounded panel, including the
    // glow and the slanted bands, whose coordinates can run past its edges.
    g.reduceClipRegion (clip);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0d2226), x, y, juce::Colour (0xff060f12), x + pw, y + ph, false));
    g.fillRect (panel);

    // Fills a slanted band: z is its left edge along the bottom and b its width, both as fractions
    // of the panel width, and a is its opacity. In a panel of 1000 by 300, z 0.18 and b 0.07 cover
    // 180 to 250 at the bottom and 345 to 415 at the top.
    const auto band = [&] (float z, float b, float a) {
        juce::Path quad;
        quad.startNewSubPath (x + z * pw + 0.55f * ph, y);
        quad.lineTo (x + z * pw + 0.55f * ph + b * pw, y);
        quad.lineTo (x + z * pw + b * pw, y + ph);
        quad.lineTo (x + z * pw, y + ph);
        quad.closeSubPath();
        g.setColour (alpha (juce::Colours::white, a));
        g.fillPath (quad);
    };
    band (0.18f, 0.07f, 0.024f);
    band (0.31f, 0.025f, 0.018f);

    g.setColour (Palette::accent.withAlpha ((juce::uint8) 76));
    // Ruler marks every 16 px starting at 34, each fifth one longer, so long marks are 80 px
    // apart. The loop ends at the first mark that would come within 12 px of the far edge, so a
    // very small panel gets none.
    for (int k = 0;; ++k)
    {
        const float tickX = x + 34.0f + 16.0f * (float) k;
        if (tickX > x + pw - 12.0f)
            break;
        g.drawLine (tickX, y, tickX, y + (k % 5 == 0 ? 9.0f : 4.0f), 1.0f);
    }
    for (int k = 0;; ++k)
    {
        const float tickY = y + 34.0f + 16.0f * (float) k;
        if (tickY > y + ph - 12.0f)
            break;
        g.drawLine (x, tickY, x + (k % 5 == 0 ? 9.0f : 4.0f), tickY, 1.0f);
    }

    juce::Path corner;
    corner.addTriangle (x + 8.0f, y + 8.0f, x + 23.0f, y + 8.0f, x + 8.0f, y + 23.0f);
    g.setColour (Palette::accent.withAlpha ((juce::uint8) 166));
    g.fillPath (corner);

    // The marker travels between 26 px from the left and 26 px from the right: in a panel 852
    // wide, progress 0.5 puts it at 26 + 400, or 426. Clamping keeps it inside for values outside
    // 0 to 1.
    const float q = x + 26.0f + (pw - 52.0f) * juce::jlimit (0.0f, 1.0f, progress);
    if (running)
    {
        // The faint wash covers the part from the left edge to the marker, so it grows with the
        // progress.
        g.setColour (Palette::cyan.withAlpha ((juce::uint8) 13));
        g.fillRect (juce::Rectangle<float> (juce::jmin (q, x), y, juce::jmax (0.0f, q - x), ph));
    }
    const float glowWidth = running ? 70.0f : 34.0f;
    const float glowAlpha = running ? 0.3f : 0.14f;
    // A radial gradient: the second point sets the radius, so the glow has faded to nothing at
    // glowWidth from the marker. The rectangle filled next is exactly twice that wide, which
    // leaves no visible edge at its sides.
    g.setGradientFill (juce::ColourGradient (alpha (Palette::cyan, glowAlpha), q, y + ph / 2.0f,
                                             Palette::cyan.withAlpha ((juce::uint8) 0), q + glowWidth, y + ph / 2.0f, true));
    g.fillRect (juce::Rectangle<float> (q - glowWidth, y, 2.0f * glowWidth, ph));

    // The marker is a white line of 2 px with a cyan line of 1 px at each side and a gap of 1 px
    // between them, 6 px across and symmetrical around q.
    g.setColour (alpha (juce::Colours::white, running ? 0.85f : 0.4f));
    g.fillRect (juce::Rectangle<float> (q - 1.0f, y, 2.0f, ph));
    g.setColour (alpha (Palette::cyan, running ? 0.9f : 0.5f));
    g.fillRect (juce::Rectangle<float> (q - 3.0f, y, 1.0f, ph));
    g.fillRect (juce::Rectangle<float> (q + 2.0f, y, 1.0f, ph));

    // The border comes last so that the glow, the marks and the marker do not run over it.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 153));
    g.drawRoundedRectangle (panel.reduced (0.5f), 10.0f, 2.0f);
}
