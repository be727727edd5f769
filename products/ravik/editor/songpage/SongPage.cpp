// Song workspace of the editor: play and follow controls, lanes (choice, mute, solo), stem
// levels, note editing, MIDI drag, WAV export, and lane sounds swapped with the front panel.

#include "SongPage.h"

#include "RavikPalette.h"

namespace
{
    using Palette = RavikPalette;

    // Text for the tooltips only; no key is bound here.
    juce::String undoShortcut (bool redo)
    {
       #if JUCE_MAC
        return redo ? "Cmd+Shift+Z" : "Cmd+Z";
       #else
        return redo ? "Ctrl+Shift+Z" : "Ctrl+Z";
       #endif
    }
}

// Builds a button and hands its ownership to songMain. The returned pointer is only a view and
// stays valid as long as songMain keeps the button.
juce::TextButton* SongPage::addSongButton (const juce::String& text, const juce::String& tooltip,
                                              std::function<void()> onClick, bool toggles)
{
    auto button = std::make_unique<juce::TextButton> (text);
    auto* raw = button.get();
    // A toggling button flips its state before onClick runs, so a handler that reads
    // getToggleState gets the new state.
    raw->setClickingTogglesState (toggles);
    raw->setColour (juce::TextButton::buttonColourId, Palette::background);
    raw->setColour (juce::TextButton::buttonOnColourId, Palette::accent.withAlpha ((juce::uint8) 217));
    raw->setColour (juce::TextButton::textColourOffId, Palette::accent.brighter (0.2f));
    raw->setTooltip (tooltip);
    raw->onClick = std::move (onClick);
    addAndMakeVisible (*raw);
    songMain.push_back (std::move (button));
    return raw;
}

// Makes a 0..1 level slider owned by songMain. The initial value is set silently, before the
// callback is attached, so building the page never writes a level back to the engine.
juce::Slider* SongPage::addLevelSlider (const juce::String& tooltip, double initial, std::function<void (float)> onChange)
{
    auto slider = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    auto* raw = slider.get();
    raw->setRange (0.0, 1.0, 0.01);
    raw->setValue (initial, juce::dontSendNotification);
    raw->setColour (juce::Slider::trackColourId, Palette::accent.withAlpha ((juce::uint8) 153));
    raw->setTooltip (tooltip);
    // The raw pointer cannot outlive its target here, since the slider itself owns this callback.
    raw->onValueChange = [raw, onChange = std::move (onChange)] { onChange ((float) raw->getValue()); };
    addAndMakeVisible (*raw);
    songMain.push_back (std::move (slider));
    return raw;
}

// Looks the caption up among the buttons made by addSongButton; the MIDI drag button is not in the
// list.
juce::TextButton* SongPage::getSongButton (const juce::String& caption) noexcept
{
    return ravik_editor::buttonWithCaption ({ playButton, followHostButton, muteButton, soloButton, renderButton, undoButton,
                                              redoButton, quantButton, editPatchButton, saveToLaneButton },
                                            caption);
}

SongPage::SongPage (RavikProcessor& processorToEdit, Host& hostToUse) : processor (processorToEdit), host (hostToUse)
{
    // The page itself ignores the mouse, so clicks between the controls reach what lies behind it,
    // while the controls still receive theirs.
    setInterceptsMouseClicks (false, true);
    buildSongPage();
}

SongPage::~SongPage() = default;

juce::Label* SongPage::addSectionLabel (PageList& list, const juce::String& text, juce::Colour colour, float fontHeight)
{
    return ravik_editor::addSectionLabel (*this, list, text, colour, fontHeight);
}

// Creates every control once, with starting values read from the engine. Some handlers can reach
// controls that are made further down, which is why they test for null before using them.
void SongPage::buildSongPage()
{
    auto& engine = processor.engine;

    pianoRoll = std::make_unique<ravik::PianoRoll> (processor, Palette::accent);
    // Each song the roll publishes makes the page reread the lane list, the tempo and the button
    // states.
    pianoRoll->onChange = [this] { refreshSongPage(); };
    addAndMakeVisible (*pianoRoll);

    playButton = addSongButton ("PLAY", "Play the song view (space bar works too).", [this] {
        processor.engine.setPlaying (! processor.engine.isPlaying());
        // Updates the caption at once instead of waiting for the next refreshFromTimer.
        updatePlayButton();
    }, false);
    followHostButton = addSongButton ("FOLLOW HOST", "Chase the DAW playhead in musical time (song BPM / PPQ). Bars stay aligned even when host tempo differs from the capture.",
                                      [this] { processor.engine.setFollowHost (followHostButton->getToggleState()); }, true);
    // A reopened editor shows what the engine does now, not the defaults.
    followHostButton->setToggleState (engine.followsHost(), juce::dontSendNotification);

    {
        auto combo = std::make_unique<juce::ComboBox>();
        laneSelector = combo.get();
        laneSelector->setTextWhenNothingSelected ("(lane)");
        laneSelector->setTooltip ("Active lane for editing, mute/solo and MIDI export.");
        // Runs on the user's choice only: refreshSongPage refills the list without notification,
        // so the call to it below does not come back here.
        laneSelector->onChange = [this] {
            const int k = laneSelector->getSelectedItemIndex();
            if (pianoRoll != nullptr)
                pianoRoll->setActiveLane (k);
            if (songDragButton != nullptr)
                songDragButton->setLane (k);
            refreshSongPage();
            updateLaneStatus();
        };
        addAndMakeVisible (*laneSelector);
        songMain.push_back (std::move (combo));
    }

    muteButton = addSongButton ("MUTE", "Mute the active lane.", [this] { toggleLaneBit (*muteButton, false); }, true);
    soloButton = addSongButton ("SOLO", "Solo the active lane.", [this] { toggleLaneBit (*soloButton, true); }, true);
    songTitleLabel = addSectionLabel (songMain, "SONG - edit every captured note and hear it inside the original track", Palette::accent, 11.0f);
    mixMinusLabel = addSectionLabel (songMain, "MIX-MINUS", Palette::dimText, 9.5f);
    // The engine takes both stem levels in one call, so each slider passes the other level on as
    // the engine currently has it. Sending a constant instead would reset the other slider's
    // level.
    mixMinusSlider = addLevelSlider ("Original song minus the captured stem - your synth take sits in its place.",
                                     (double) engine.mixMinusLevel(),
                                     [this] (float v) { processor.engine.setStemGains (v, processor.engine.fullMixLevel()); });
    stemLabel = addSectionLabel (songMain, "STEM", Palette::dimText, 9.5f);
    stemSlider = addLevelSlider ("Audition the isolated stem against your synth take.", (double) engine.fullMixLevel(),
                                 [this] (float v) { processor.engine.setStemGains (processor.engine.mixMinusLevel(), v); });

    {
        auto drag = std::make_unique<MidiDragButton> (processor);
        songDragButton = drag.get();
        songDragButton->setButtonText ("DRAG MIDI");
        songDragButton->setColour (juce::TextButton::buttonColourId, Palette::background);
        songDragButton->setColour (juce::TextButton::textColourOffId, Palette::amber.brighter (0.2f));
        songDragButton->setTooltip ("Drag into your DAW for the active lane. Shift-drag exports every instrument as a separate named MIDI track.");
        addAndMakeVisible (*songDragButton);
        songMain.push_back (std::move (drag));
    }

    renderButton = addSongButton ("RENDER", "Render the active lane to WAV. Hold Shift to render the full rearranged song.",
                                  [this] { renderSongOrLane(); }, false);
    bpmLabel = addSectionLabel (songMain, "120 BPM GRID", Palette::dimText, 10.0f);
    undoButton = addSongButton (juce::String (juce::CharPointer_UTF8 ("\xe2\x86\xb6")), "Undo the last note edit (" + undoShortcut (false) + ").",
                                [this] { if (pianoRoll != nullptr) pianoRoll->undo(); }, false);
    // The caption is a symbol, so the title supplies the words that screen readers announce.
    undoButton->setTitle ("Undo note edit");
    redoButton = addSongButton (juce::String (juce::CharPointer_UTF8 ("\xe2\x86\xb7")), "Redo (" + undoShortcut (true) + ").",
                                [this] { if (pianoRoll != nullptr) pianoRoll->redo(); }, false);
    redoButton->setTitle ("Redo note edit");
    quantButton = addSongButton ("QUANT", "Snap the active lane's note starts to the 16th grid (Q).",
                                 [this] { if (pianoRoll != nullptr) pianoRoll->quantiseActiveLane(); }, false);
    editPatchButton = addSongButton ("EDIT PATCH", "Load this lane's captured instrument onto the front panel (SYNTH / INSTRUMENT tabs) so you can tweak it.",
                                     [this] { editLanePatch(); }, false);
    saveToLaneButton = addSongButton ("SAVE TO LANE", "Write the current front-panel patch back into this lane, so the lane plays your tweaked sound.",
                                      [this] { saveLanePatch(); }, false);
    saveToLaneButton->setColour (juce::TextButton::textColourOffId, Palette::amber.brighter (0.2f));
}

// Flips the selected lane's bit in the engine's mute or solo mask, where bit k belongs to lane k.
void SongPage::toggleLaneBit (juce::TextButton& button, bool solo)
{
    const int k = laneSelector != nullptr ? laneSelector->getSelectedItemIndex() : -1;
    // The masks hold 64 bits, and shifting by 64 or more is undefined, so lanes past index 63 have
    // no mute or solo.
    if (k < 0 || k > 63)
        return;
    auto& engine = processor.engine;
    const uint64_t bit = uint64_t (1) << k;
    // XOR changes one lane and keeps the rest: for lane 1 a mask of 0101 becomes 0111, and a
    // second click gives 0101 again.
    const uint64_t mask = (solo ? engine.laneSolos() : engine.laneMutes()) ^ bit;
    if (solo)
        engine.setLaneSolos (mask);
    else
        engine.setLaneMutes (mask);
    // The click has already flipped the button by itself. Setting it from the mask makes it show
    // the engine's state even if the two had drifted apart.
    button.setToggleState ((mask & bit) != 0, juce::dontSendNotification);
}

void SongPage::updatePlayButton()
{
    if (playButton == nullptr)
        return;
    const auto& engine = processor.engine;
    // A running host counts as playing only while the engine follows it. With follow off and the
    // engine stopped, the button reads PLAY whatever the host does.
    const bool playing = engine.isPlaying() || (engine.followsHost() && engine.isHostPlaying());
    const juce::String caption = playing ? "STOP" : "PLAY";
    if (playButton->getButtonText() != caption)
        playButton->setButtonText (caption);
}

// A nameless lane is shown by its one-based number, so index 2 reads LANE 3. The PATCH mark means
// the lane carries an instrument, which is also what enables EDIT PATCH.
juce::String SongPage::laneItemText (const ravik::SongLane& lane, int index)
{
    // Every lane is listed, so that item i + 1 is always lane i.
    auto text = lane.name.isNotEmpty() ? lane.name : "LANE " + juce::String (index + 1);
    if (lane.instrument != nullptr)
        text << "  " << juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")) << " PATCH";
    return text;
}

// Rebuilds the lane list from the published song, then sets everything that depends on the
// selected lane. It runs after roll edits, lane changes and patch loads or saves, so it must keep
// the selection and must not trigger the selector's own handler.
void SongPage::refreshSongPage()
{
    if (laneSelector == nullptr)
        return;

    // Everything below reads this one snapshot, so the lane count, names and instruments belong to
    // the same song.
    const auto song = processor.engine.songSnapshot();
    // Read before the list is cleared, which loses the selection. With nothing selected the index
    // is -1 and becomes 0, so the first lane is picked once a song has lanes.
    const int before = juce::jmax (laneSelector->getSelectedItemIndex(), 0);
    laneSelector->clear (juce::dontSendNotification);
    const int n = song != nullptr ? (int) song->lanes.size() : 0;
    for (int i = 0; i < n; ++i)
        laneSelector->addItem (laneItemText (song->lanes[(size_t) i], i), i + 1);
    // A shorter song moves the selection to its last lane: index 5 in a song of three lanes
    // becomes 2.
    if (n > 0)
        laneSelector->setSelectedItemIndex (juce::jmin (before, n - 1), juce::dontSendNotification);
    if (song != nullptr)
        bpmLabel->setText (juce::String (song->tempo, 1) + " BPM GRID", juce::dontSendNotification);

    // Item ids are lane index + 1 because a combo box reserves 0 for no selection; an empty list
    // therefore gives k = -1.
    const int k = laneSelector->getSelectedId() - 1;
    if (k >= 0)
    {
        const auto& engine = processor.engine;
        // The k <= 63 test comes first so that the shift is never out of range; lanes beyond it
        // show as neither muted nor soloed.
        muteButton->setToggleState (k <= 63 && ((engine.laneMutes() >> k) & 1) != 0, juce::dontSendNotification);
        soloButton->setToggleState (k <= 63 && ((engine.laneSolos() >> k) & 1) != 0, juce::dontSendNotification);
        songDragButton->setLane (k);
    }

    const bool valid = song != nullptr && k >= 0 && k < n;
    editPatchButton->setEnabled (valid && song->lanes[(size_t) k].instrument != nullptr);
    // Saving is offered only for the lane whose patch was last loaded with EDIT PATCH, the same
    // rule saveLanePatch checks again.
    saveToLaneButton->setEnabled (valid && k == host.getEditedLane());

    if (pianoRoll != nullptr)
        pianoRoll->setActiveLane (k);
}

// Keeps only letters, digits, dash and underscore, so separators in a lane name cannot alter the
// path. "Bass 1/A" gives ravik-Bass1A.wav; a name with nothing left falls back to its number, such
// as ravik-LANE1.wav for lane 0.
juce::String SongPage::renderFileName (const juce::String& laneName, int lane, bool wholeSong)
{
    auto base = wholeSong ? juce::String ("song")
                          : laneName.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_");
    if (base.isEmpty())
        base = "LANE" + juce::String (lane + 1);
    return "ravik-" + base + ".wav";
}

// Chooses what to render and asks for a file; the rendering itself starts in onRenderFileChosen.
void SongPage::renderSongOrLane()
{
    // The click handler receives no mouse event, so the Shift key is read directly from the
    // keyboard.
    const bool wholeSong = juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown();
    const int k = (wholeSong || laneSelector == nullptr) ? -1 : laneSelector->getSelectedId() - 1;
    const auto song = processor.engine.songSnapshot();
    // The full song travels on as lane -1, but a missing selection gives -1 too. Requiring Shift
    // or a lane inside the song keeps the second case from rendering everything.
    const bool canRender = song != nullptr && ! song->lanes.empty() && (wholeSong || (k >= 0 && k < (int) song->lanes.size()));

    if (! canRender)
    {
        showMessage (juce::MessageBoxIconType::WarningIcon, "Nothing to render",
                     wholeSong ? "No song to render." : "No active song lane to render.");
        return;
    }

    const auto name = renderFileName (wholeSong ? juce::String() : song->lanes[(size_t) k].name, k, wholeSong);
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    // Without a known desktop folder the suggestion is an empty file, not a name relative to
    // nowhere.
    suggestedRenderFile = desktop.getFullPathName().isNotEmpty() ? desktop.getChildFile (name) : juce::File();
    const juce::String title = wholeSong ? "Render full song as WAV" : "Render lane as WAV";

    // When this hook is set it replaces the file dialog and receives the title, the suggested file
    // and the lane, with -1 for the full song.
    if (onRenderDialog)
    {
        onRenderDialog (title, suggestedRenderFile, k);
        return;
    }

    // Held in a member because the dialog is asynchronous and the chooser must outlive this
    // function.
    renderChooser = std::make_unique<juce::FileChooser> (title, suggestedRenderFile, "*.wav", true);
    // The page may be deleted while the dialog is open; the pointer then turns null and the result
    // is dropped.
    juce::Component::SafePointer<SongPage> safeThis (this);
    // The dialog warns before an existing file: a second render would otherwise replace the
    // first for good.
    renderChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::warnAboutOverwriting,
                                [safeThis, k] (const juce::FileChooser& chooser) {
                                    if (safeThis == nullptr)
                                        return;
                                    ravik_editor::returnKeyboardFocusToEditor (*safeThis);
                                    safeThis->onRenderFileChosen (chooser.getResult(), k);
                                });
}

void SongPage::onRenderFileChosen (const juce::File& chosen, int lane)
{
    // A cancelled dialog returns an empty file.
    if (chosen.getFullPathName().isEmpty())
        return;
    // The result may arrive after the page has gone, so the callback holds no plain pointer to it.
    juce::Component::SafePointer<SongPage> safeThis (this);
    processor.renderSongToFile (lane, chosen, [safeThis] (bool ok, const juce::String& message) {
        if (safeThis != nullptr)
            safeThis->showMessage (ok ? juce::MessageBoxIconType::InfoIcon : juce::MessageBoxIconType::WarningIcon,
                                   "Quorlane Ravik", message);
    });
}

// Copies the selected lane's instrument onto the front panel and marks that lane as the edited
// one. saveLanePatch is the way back and reads the same parameter ids, so a field added to one
// must be added to the other or a load and save would lose it.
void SongPage::editLanePatch()
{
    const auto song = processor.engine.songSnapshot();
    const int k = laneSelector != nullptr ? laneSelector->getSelectedId() - 1 : -1;
    if (song == nullptr || k < 0 || k >= (int) song->lanes.size() || song->lanes[(size_t) k].instrument == nullptr)
        return;
    // This reference points into the snapshot, so song has to stay in scope while li is used.
    const auto& li = *song->lanes[(size_t) k].instrument;

    setParameterValue ("engine", (float) li.kind);
    const std::pair<const char*, float> fields[] = {
        { "env1A", li.env1A }, { "env1D", li.env1D }, { "env1S", li.env1S }, { "env1R", li.env1R },
        { "env2A", li.env2A }, { "env2D", li.env2D }, { "env2S", li.env2S }, { "env2R", li.env2R },
        { "fltMode", (float) li.fltMode }, { "cutoff", li.cutoff }, { "res", li.res }, { "fltDrive", li.fltDrive },
        { "fltKey", li.fltKey }, { "fltEnv", li.fltEnv }, { "pkPos", li.pkPos }, { "pkHard", li.pkHard },
        { "pkDamp", li.pkDamp }, { "pkMute", li.pkMute }, { "hmHard", li.hmHard }, { "hmDetune", li.hmDetune },
        { "hmInharm", li.hmInharm }, { "hmUna", li.hmUna ? 1.0f : 0.0f },
    };
    for (const auto& [id, value] : fields)
        setParameterValue (id, value);

    if (li.table != nullptr)
    {
        // The table is handed over before the oscillator parameters select it. The index 5 set
        // here is the one saveLanePatch reads back from processor.tables.
        processor.setCapturedTable (li.table);
        setParameterValue ("aTable", 5.0f);
        setParameterValue ("aOn", 1.0f);
    }
    if (li.sampleSet != nullptr)
        processor.setSampleSet (li.sampleSet);

    // Must come before the refresh, which compares the edited lane with the selection to enable
    // SAVE TO LANE.
    host.setEditedLane (k);
    refreshSongPage();
}

// Builds a new instrument from the front panel and publishes a copy of the song with only that
// lane's instrument replaced.
void SongPage::saveLanePatch()
{
    const auto song = processor.engine.songSnapshot();
    const int k = laneSelector != nullptr ? laneSelector->getSelectedId() - 1 : -1;
    if (song == nullptr || k < 0 || k >= (int) song->lanes.size())
        return;
    // The panel holds one patch at a time. If lane 2 was loaded and lane 4 is now selected, saving
    // would put lane 2's sound into lane 4.
    if (k != host.getEditedLane())
    {
        showMessage (juce::MessageBoxIconType::InfoIcon, "Pick this lane first",
                     "Click EDIT PATCH on this lane before saving, so another lane's sound cannot overwrite it.");
        return;
    }

    // Parameters store a normalised 0..1 value, so it is converted back to the parameter's own
    // range. An id that does not exist, or is not a ranged parameter, reads as 0.
    const auto value = [this] (const char* id) {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.apvts.getParameter (id));
        return p != nullptr ? p->convertFrom0to1 (p->getValue()) : 0.0f;
    };
    auto li = std::make_shared<ravik::LaneInstrument>();
    li->kind = (int) value ("engine");
    li->env1A = value ("env1A"); li->env1D = value ("env1D"); li->env1S = value ("env1S"); li->env1R = value ("env1R");
    li->env2A = value ("env2A"); li->env2D = value ("env2D"); li->env2S = value ("env2S"); li->env2R = value ("env2R");
    li->fltMode = (int) value ("fltMode");
    li->cutoff = value ("cutoff"); li->res = value ("res"); li->fltDrive = value ("fltDrive");
    li->fltKey = value ("fltKey"); li->fltEnv = value ("fltEnv");
    li->pkPos = value ("pkPos"); li->pkHard = value ("pkHard"); li->pkDamp = value ("pkDamp"); li->pkMute = value ("pkMute");
    li->hmHard = value ("hmHard"); li->hmDetune = value ("hmDetune"); li->hmInharm = value ("hmInharm");
    li->hmUna = value ("hmUna") > 0.5f;
    li->table = processor.tables.get (5);
    li->sampleSet = processor.engine.sampleSetSnapshot();
    // posScan is not read from any panel parameter, so it is carried over from the old instrument.
    // This has to happen before li is moved into the song.
    if (const auto& previous = song->lanes[(size_t) k].instrument)
        li->posScan = previous->posScan;

    // The snapshot may still be in use elsewhere, so the change goes into a copy and is published
    // as a whole.
    auto copy = std::make_shared<ravik::Song> (*song);
    copy->lanes[(size_t) k].instrument = std::move (li);
    processor.setSong (std::move (copy));

    if (pianoRoll != nullptr)
        pianoRoll->reload (true);
    refreshSongPage();
}

// Slices the page from the top: title, two control rows and the gaps take 88 pixels, and the roll
// gets the rest. A page 500 high leaves it 412.
void SongPage::layoutSongPage (juce::Rectangle<int> page)
{
    if (laneSelector == nullptr)
        return;

    auto area = page;
    songTitleLabel->setBounds (area.removeFromTop (16));
    area.removeFromTop (2);

    auto row = area.removeFromTop (32);
    // Cuts the next cell from the left of the current row. Widths and gaps are limited to what is
    // left, so on a narrow page the last controls shrink to nothing instead of overlapping. The
    // row is captured by reference, so the same helper fills the second row after it is
    // reassigned.
    const auto put = [&row] (juce::Component* c, int width, int height, int dy, int gapAfter) {
        auto cell = row.removeFromLeft (juce::jmin (width, row.getWidth()));
        c->setBounds (cell.getX(), cell.getY() + dy, cell.getWidth(), height);
        row.removeFromLeft (juce::jmin (gapAfter, row.getWidth()));
    };
    put (playButton, 66, 28, 0, 6);
    put (followHostButton, 96, 28, 0, 16);
    put (laneSelector, 150, 26, 1, 6);
    put (muteButton, 52, 28, 0, 4);
    put (soloButton, 52, 28, 0, 16);
    put (undoButton, 34, 28, 0, 4);
    put (redoButton, 34, 28, 0, 4);
    put (quantButton, 62, 28, 0, 0);

    area.removeFromTop (2);
    row = area.removeFromTop (28);
    // The right-hand buttons are cut off first, so they keep their full width when the row gets
    // tight.
    const auto right = row.removeFromRight (104);
    renderButton->setBounds (right.getX(), right.getY() + 2, right.getWidth(), 24);
    row.removeFromRight (6);
    const auto dragCell = row.removeFromRight (94);
    songDragButton->setBounds (dragCell.getX(), dragCell.getY() + 2, dragCell.getWidth(), 24);

    put (editPatchButton, 100, 24, 2, 6);
    put (saveToLaneButton, 112, 24, 2, 16);
    put (mixMinusLabel, 62, 28, 0, 0);
    // The slider widths depend on what the earlier cells left over, so the order of these calls
    // matters. On a page 900 wide, 400 pixels remain here and the slider gets 100; the stem slider
    // then finds 256 and gets 85.
    put (mixMinusSlider, juce::jmin (row.getWidth() / 4, 140), 28, 0, 10);
    put (stemLabel, 34, 28, 0, 0);
    put (stemSlider, juce::jmin (row.getWidth() / 3, 140), 28, 0, 12);
    put (bpmLabel, 86, 28, 0, 0);

    area.removeFromTop (8);
    pianoRoll->setBounds (area);
}

void SongPage::resized()
{
    layoutSongPage (getLocalBounds());
}

// Meant to be called repeatedly: the host can start or stop, and the roll can gain or lose undo
// steps, without any handler on this page being told.
void SongPage::refreshFromTimer()
{
    updatePlayButton();
    if (pianoRoll != nullptr && undoButton != nullptr)
    {
        undoButton->setEnabled (! pianoRoll->getUndoStack().empty());
        redoButton->setEnabled (! pianoRoll->getRedoStack().empty());
    }
}
