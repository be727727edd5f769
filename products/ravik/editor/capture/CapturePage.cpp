// The CAPTURE page: the manual control room of a capture (song, stems, transcription, fitting,
// audition) and the optional model installs.

#include "CapturePage.h"

#include "CaptureStatusView.h"
#include "RavikPalette.h"

namespace
{
    using Palette = RavikPalette;

    // Parallel tables: entry i of both, and slot i in importSeparatorModelSet(), mean the same
    // stem. The loops over them have the count 4 written in, so a change in length has to be made
    // there too.
    const char* const separatorIds[] = { "sep-vocals", "sep-drums", "sep-bass", "sep-other" };
    const char* const separatorKeywords[] = { "vocal", "drum", "bass", "other" };
}

// captureMain takes ownership of the button and the returned pointer only observes it. The pointer
// survives later growth of captureMain, because that moves the unique_ptrs and not the buttons
// they own. The tooltip doubles as the accessibility description.
juce::TextButton* CapturePage::addCaptureButton (const juce::String& text, const juce::String& tooltip,
                                                 std::function<void()> onClick)
{
    auto button = std::make_unique<juce::TextButton> (text);
    auto* raw = button.get();
    raw->setColour (juce::TextButton::buttonColourId, Palette::background);
    raw->setColour (juce::TextButton::textColourOffId, Palette::accent.brighter (0.2f));
    raw->setTooltip (tooltip);
    raw->setDescription (tooltip);
    raw->onClick = std::move (onClick);
    addAndMakeVisible (*raw);
    captureMain.push_back (std::move (button));
    return raw;
}

// Searches the main buttons only; the per-model buttons and the stem set import button are not
// candidates. The caption of advancedButton changes in setAdvancedModelsShown(), so the text it
// shows depends on whether the model rows are open.
juce::TextButton* CapturePage::getCaptureButton (const juce::String& caption) noexcept
{
    return ravik_editor::buttonWithCaption ({ captureLoadButton, rebuildButton, captureCancelButton, advancedButton, transcribeButton, fitButton,
                                              applyFitButton, sendToSongButton, playRealButton, playSynthButton, refitButton },
                                            caption);
}

CapturePage::CapturePage (RavikProcessor& processorToEdit, Host& hostToUse) : processor (processorToEdit), host (hostToUse)
{
    // The page itself lets clicks through to whatever lies behind it, while its child controls
    // still receive theirs.
    setInterceptsMouseClicks (false, true);
    buildCapturePage();
}

CapturePage::~CapturePage() = default;

juce::Label* CapturePage::addSectionLabel (PageList& list, const juce::String& text, juce::Colour colour, float fontHeight)
{
    return ravik_editor::addSectionLabel (*this, list, text, colour, fontHeight);
}

// Creates every control once and wires it to the engine or the model manager. Later calls only
// update, show or move these controls, so the raw pointers set here stay valid as long as the page
// keeps its lists.
void CapturePage::buildCapturePage()
{
    auto& capture = processor.captureEngine;

    ravik_editor::styleSectionLabel (titleLabel, "CAPTURE - pull an instrument out of a song", Palette::accent, 12.0f);
    addAndMakeVisible (titleLabel);
    captureLoadButton = addCaptureButton ("LOAD SONG", "Drop or pick a song. Ravik finds instruments, builds playable versions, and opens editable MIDI.",
                                          [this] { chooseSongFile(); });
    rebuildButton = addCaptureButton ("REBUILD SONG", "Rebuild the song from the latest capture.", [this] { rebuildSongFromCapture(); });
    rebuildButton->setColour (juce::TextButton::textColourOffId, Palette::amber.brighter (0.2f));
    captureCancelButton = addCaptureButton ("CANCEL", "Stop the current capture.", [this] { cancelCapture(); });
    advancedButton = addCaptureButton ("ADVANCED MODELS", "Show or hide optional neural model installs.",
                                       [this] { setAdvancedModelsShown (! advancedModelsShown); });

    {
        auto combo = std::make_unique<juce::ComboBox>();
        stemSelector = combo.get();
        stemSelector->setTextWhenNothingSelected ("(no stems yet)");
        stemSelector->setTooltip ("Override the auto-picked stem, then TRANSCRIBE to re-run on it.");
        stemSelector->setTitle ("Captured stem");
        stemSelector->setDescription ("Choose which separated stem to transcribe and fit.");
        addAndMakeVisible (*stemSelector);
        captureMain.push_back (std::move (combo));
    }

    transcribeButton = addCaptureButton ("TRANSCRIBE", "Detect the notes played in the selected stem.", [this, &capture] {
        // The selection is read at the click and copied into the job, so a change in the selector
        // while the job runs does not affect it. The job captures the engine and the index, not
        // the page.
        const int stem = stemSelector->getSelectedItemIndex();
        capture.runJob ([&capture, stem] { capture.transcribeJob (stem); });
    });
    fitButton = addCaptureButton ("FIT INSTRUMENT", "Analyse the notes and auto-build the closest patch.", [this, &capture] {
        const int stem = stemSelector->getSelectedItemIndex();
        capture.runJob ([&capture, stem] { capture.fitJob (stem); });
    });
    applyFitButton = addCaptureButton ("APPLY FIT", "Load the modeled engine on the front panel. Song lanes keep sampled zones for fidelity.",
                                       [this] { applyFit(); });
    sendToSongButton = addCaptureButton ("SEND TO SONG", "Open this stem's instruments in the song view.", [this] { sendStemToSong(); });

    captureStatusLabel = addSectionLabel (captureMain, "Load a song to begin.", Palette::dimText, 11.0f);
    captureStatusLabel->setTitle ("Capture status");
    fitLabel = addSectionLabel (captureMain, {}, Palette::accent, 11.0f);
    fitLabel->setTitle ("Instrument fit result");
    fitDetailLabel = addSectionLabel (captureMain, "REFINE - A/B the real note against your patch, tweak, RE-FIT:", Palette::violet, 10.5f);

    playRealButton = addCaptureButton ("PLAY REAL", "Play the strongest captured note straight from the stem.", [this] { playRealNote(); });
    playSynthButton = addCaptureButton ("PLAY SYNTH", "Play the same note through the current patch.", [this] { playSynthNote(); });
    refitButton = addCaptureButton ("RE-FIT", "Run the instrument fit again on the same notes (after edits or model installs).", [&capture] {
        // Unlike FIT INSTRUMENT, this takes the stem from the engine and not from the selector,
        // since the notes to fit again belong to that stem. The lock is held just for the read and
        // is released before runJob(). A negative index means no stem, and the click then does
        // nothing.
        int stem = -1;
        {
            const juce::ScopedLock sl (capture.lock);
            stem = capture.selectedStem;
        }
        if (stem >= 0)
            capture.runJob ([&capture, stem] { capture.fitJob (stem); });
    });

    // The bar keeps a reference to captureProgressValue and polls it, so refreshFromTimer() only
    // has to store a new number. The value has to outlive the bar.
    captureProgressBar = std::make_unique<juce::ProgressBar> (captureProgressValue);
    captureProgressBar->setColour (juce::ProgressBar::foregroundColourId, Palette::accent);
    captureProgressBar->setTitle ("Capture progress");
    addAndMakeVisible (*captureProgressBar);

    optionalModelsLabel = addSectionLabel (captureMain, "OPTIONAL MODELS", Palette::violet, 10.5f);

    importStemSetButton.setColour (juce::TextButton::buttonColourId, Palette::background);
    importStemSetButton.setColour (juce::TextButton::textColourOffId, Palette::violet.brighter (0.2f));
    importStemSetButton.setTooltip ("Select compatible vocals, drums, bass, and other ONNX files together.");
    importStemSetButton.setDescription ("Import a complete compatible four-stem separator model set.");
    // Added without being made visible; setAdvancedModelsShown() decides when it appears.
    addChildComponent (importStemSetButton);
    importStemSetButton.onClick = [this] {
        // The chooser is a member because launchAsync() returns at once and the object has to live
        // until the callback has run.
        modelChooser = std::make_unique<juce::FileChooser> ("Select vocals, drums, bass, and other ONNX models", juce::File(), "*.onnx", true);
        // The page may be deleted while the dialog is open. The SafePointer then turns null and
        // the callback leaves without touching the page.
        juce::Component::SafePointer<CapturePage> safeThis (this);
        modelChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                       | juce::FileBrowserComponent::canSelectMultipleItems,
                                   [safeThis] (const juce::FileChooser& chooser) {
                                       if (safeThis == nullptr)
                                           return;
                                       ravik_editor::returnKeyboardFocusToEditor (*safeThis);
                                       safeThis->importSeparatorModelSet (chooser.getResults());
                                   });
    };

    std::vector<ravik::capture::ModelInfo> models;
    {
        // The list is copied under the manager's lock, so no lock is held while the controls are
        // built.
        const juce::ScopedLock sl (processor.modelManager.lock);
        models = processor.modelManager.models;
    }
    // Each model adds exactly one label and one button, in list order. refreshModelRows() and
    // layoutCapturePage() pair them with each other and with the models by index alone, so the
    // three orders must stay the same.
    for (const auto& model : models)
    {
        auto label = std::make_unique<juce::Label>();
        label->setFont (juce::Font (10.5f));
        label->setColour (juce::Label::textColourId, Palette::dimText);
        // A starting text that tells only ready from not ready. The rows are hidden at first, and
        // refreshModelRows() fills in the detailed state before they are shown.
        label->setText (model.displayName + "  -  "
                            + (model.status == ravik::capture::ModelStatus::Ready ? "READY" : "not installed"),
                        juce::dontSendNotification);
        label->setTitle (model.displayName + " model status");
        addAndMakeVisible (*label);
        captureModelLabels.push_back (std::move (label));

        // A model with an address is downloaded; one without has to be picked from disk, so its
        // button opens a file chooser.
        const bool hasAddress = ! model.url.isEmpty();
        auto button = std::make_unique<juce::TextButton> (hasAddress ? "GET" : "IMPORT");
        button->setColour (juce::TextButton::buttonColourId, Palette::background);
        button->setColour (juce::TextButton::textColourOffId, Palette::violet.brighter (0.2f));
        button->setTitle ((hasAddress ? "Download " : "Import ") + model.displayName);
        button->setTooltip (hasAddress ? "Download from the model publisher's repository."
                                       : "Import a compatible .onnx export of this model.");
        // The id is copied because `model` refers into the local list, which is gone by the time
        // the button is clicked.
        const auto id = model.id;
        button->onClick = [this, id, hasAddress] {
            if (hasAddress)
            {
                processor.modelManager.startDownload (id);
                return;
            }
            modelChooser = std::make_unique<juce::FileChooser> ("Pick a .onnx model", juce::File(), "*.onnx", true);
            juce::Component::SafePointer<CapturePage> safeThis (this);
            modelChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                       [safeThis, id] (const juce::FileChooser& chooser) {
                                           if (safeThis == nullptr)
                                               return;
                                           ravik_editor::returnKeyboardFocusToEditor (*safeThis);
                                           const auto file = chooser.getResult();
                                           // A cancelled dialog gives an empty File, which fails
                                           // this test, so nothing is imported.
                                           if (file.existsAsFile())
                                               safeThis->processor.modelManager.importInBackground (id, file);
                                           safeThis->refreshCapturePage();
                                       });
        };
        addAndMakeVisible (*button);
        captureModelButtons.push_back (std::move (button));
    }

    // Has to come last: it hides the rows built above and runs a layout that uses all the
    // controls.
    setAdvancedModelsShown (false);
}

// Shows or hides the model rows. The flag is set first because the layout reads it, and resized()
// is called directly because the page's bounds have not changed and JUCE would not call it.
// optionalModelsLabel is not toggled here, as layoutCapturePage() does that itself.
void CapturePage::setAdvancedModelsShown (bool shown)
{
    advancedModelsShown = shown;
    if (advancedButton != nullptr)
        advancedButton->setButtonText (shown ? "HIDE MODELS" : "ADVANCED MODELS");
    const bool visible = shown;
    for (auto& c : captureModelButtons)
        c->setVisible (visible);
    for (auto& c : captureModelLabels)
        c->setVisible (visible);
    importStemSetButton.setVisible (visible);
    // Hidden rows are not kept current by the timer, so they are refreshed once here before the
    // user sees them.
    if (shown)
        refreshModelRows();
    resized();
}

// Returns the id of the first keyword found in the lower-cased name without its extension, or an
// empty string if none is found. "My_Drums.v2.onnx" becomes "my_drums.v2" and gives "sep-drums".
// Table order settles a name with two keywords: "bass-vocal.onnx" gives "sep-vocals".
juce::String CapturePage::separatorModelFor (const juce::File& file)
{
    // The name alone decides: a folder called "drums" must not make every file in it a drums model.
    auto name = file.getFileName();
    const int dot = name.lastIndexOfChar ('.');
    // A dot at position 0 is not taken as the start of an extension, so a name such as ".bass" is
    // not cut down to nothing.
    if (dot > 0)
        name = name.substring (0, dot);
    name = name.toLowerCase();
    for (int i = 0; i < 4; ++i)
        if (name.contains (separatorKeywords[i]))
            return separatorIds[i];
    return {};
}

// Sorts the chosen files into four slots by name, then imports all of them or none. Files without
// a keyword match no slot and are ignored, so five files with one stray still work.
void CapturePage::importSeparatorModelSet (const juce::Array<juce::File>& chosen)
{
    std::array<juce::File, 4> paths;
    for (const auto& file : chosen)
    {
        const auto id = separatorModelFor (file);
        for (int i = 0; i < 4; ++i)
            if (id == separatorIds[i])
                paths[(size_t) i] = file;   // a later file with the same keyword wins
    }

    // All slots are checked before the first import starts, so an incomplete choice leaves the
    // installed models as they were.
    for (const auto& path : paths)
        if (path.getFullPathName().isEmpty() || ! path.existsAsFile())
        {
            showMessage (juce::MessageBoxIconType::WarningIcon, "Need four models",
                         "Select four files whose names contain vocals, drums, bass, and other.");
            return;
        }

    // The imports only start here and finish in the background, hence a message that speaks of
    // validating and not of success.
    for (int i = 0; i < 4; ++i)
        processor.modelManager.importInBackground (separatorIds[i], paths[(size_t) i]);

    refreshCapturePage();
    showMessage (juce::MessageBoxIconType::InfoIcon, "Installing models",
                 "Validating in the background. Status will update when each file is ready.");
}

// Only the failure tone stands out in coral; every other tone shares the dim colour. The decision
// is left to CaptureStatusView, which gets both the state and the busy flag.
juce::Colour CapturePage::captureStatusColour (ravik::capture::CaptureState state, bool busy)
{
    return ravik::CaptureStatusView::statusTone (state, busy) == ravik::CaptureStatusView::Tone::failure
               ? Palette::coral.brighter (0.25f)
               : Palette::dimText;
}

// Builds the line from the parts that exist. A negative score means there is none, and the message
// stands alone. Score 82 with verdict 2 and message "Close match" gives "FIT 82/100 / ACCEPTED -
// Close match"; a verdict other than 1 or 2 adds no word.
juce::String CapturePage::fitDetailText (int score, int verdict, const juce::String& message)
{
    if (score < 0)
        return message;
    auto text = "FIT " + juce::String (score) + "/100";
    if (verdict == 1)
        text << " / REFUSED";
    else if (verdict == 2)
        text << " / ACCEPTED";
    if (message.isNotEmpty())
        text << " - " << message;
    return text;
}

// Brings the page in line with the engine: rebuilds the stem list, takes a snapshot of the
// engine's state, then sets buttons and labels from it. Changes to the selector are made without
// notification, so they trigger no change callbacks.
void CapturePage::refreshCapturePage()
{
    auto& capture = processor.captureEngine;
    if (stemSelector == nullptr)
        return;

    // Read before clear(), which drops the selection.
    const int previous = stemSelector->getSelectedItemIndex();
    const auto names = capture.stemNames();
    stemSelector->clear (juce::dontSendNotification);
    int listed = 0;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
        {
            // ComboBox reserves id 0 for "nothing selected", so the ids start at 1.
            stemSelector->addItem (names[i], (int) i + 1);
            ++listed;
        }
    // Restores the earlier choice within the new list: with two stems, an earlier index 3 becomes
    // 1, and -1 (nothing selected) becomes 0.
    if (listed > 0)
        stemSelector->setSelectedItemIndex (juce::jmin (juce::jmax (previous, 0), listed - 1), juce::dontSendNotification);

    const bool busy = capture.busy.load();
    int stems = 0;
    bool hasNotes = false;
    ravik::capture::CaptureResult result;
    juce::String status;
    int selected = -1;
    {
        // One lock covers all five reads, so they describe the same moment. They are copied out so
        // that no control is touched while the lock is held.
        const juce::ScopedLock sl (capture.lock);
        stems = (int) capture.stems.size();
        hasNotes = ! capture.notes.empty();
        result = capture.result;
        status = capture.status;
        selected = capture.selectedStem;
    }
    const auto instruments = capture.copyInstruments();

    const int k = stemSelector->getSelectedItemIndex();
    // The chosen stem counts as fitted if the engine's current result is for it and is ok, or if
    // one of the captured instruments from that stem has an ok result. Without a selection k is -1
    // and neither test can pass.
    bool fitted = k >= 0 && k == selected && result.ok;
    for (const auto& instrument : instruments)
        fitted = fitted || (k >= 0 && instrument.stemIndex == k && instrument.result.ok);

    captureLoadButton->setEnabled (! busy);
    rebuildButton->setEnabled (! busy && ! instruments.empty());
    transcribeButton->setEnabled (! busy && stems > 0);
    fitButton->setEnabled (! busy && stems > 0);
    applyFitButton->setEnabled (! busy && fitted);
    sendToSongButton->setEnabled (! busy && fitted);
    for (auto* b : { playRealButton, playSynthButton, refitButton })
        b->setEnabled (! busy && hasNotes);

    captureStatusLabel->setText (status, juce::dontSendNotification);
    captureStatusLabel->setColour (juce::Label::textColourId, captureStatusColour (capture.captureState(), busy));

    fitLabel->setText (fitDetailText (capture.fitScore.load(), capture.songBuildState.load(), result.ok ? result.message : juce::String()),
                       juce::dontSendNotification);
    updateFitLabels();

    // A stem the user picked stays picked until the engine itself switches to a different one.
    if (selected >= 0 && selected != lastSyncedStem && selected < stemSelector->getNumItems())
    {
        // Remembering the engine's choice is what protects the user's. If the engine selects 2 and
        // the user then picks 0, the next refresh still sees 2 on both sides and leaves 0 alone.
        // An index beyond the list is not recorded, so a later refresh with more stems can still
        // follow it.
        lastSyncedStem = selected;
        stemSelector->setSelectedItemIndex (selected, juce::dontSendNotification);
    }
}

// Updates the text and state of the existing rows; it never adds or removes any. The manager is
// refreshed first, then its list is copied under the lock.
void CapturePage::refreshModelRows()
{
    auto& manager = processor.modelManager;
    manager.refresh();
    std::vector<ravik::capture::ModelInfo> models;
    {
        const juce::ScopedLock sl (manager.lock);
        models = manager.models;
    }
    const bool runtime = ravik::capture::ModelManager::isRuntimeAvailable();
    // The smallest of the three counts bounds the loop, so a model list that has grown or shrunk
    // since the rows were built cannot index past an end.
    const size_t rows = juce::jmin (models.size(), captureModelButtons.size(), captureModelLabels.size());
    for (size_t i = 0; i < rows; ++i)
    {
        const auto& m = models[i];
        juce::String state;
        switch (m.status)
        {
            case 1: state = "DOWNLOADING..."; break;
            case 2: state = "IMPORTING..."; break;
            case 3: state = "READY"; break;
            case 4: state = "FAILED: " + m.error; break;
            // Whether the ONNX runtime is available matters only for models in none of the states
            // above; it changes the hint, not the button.
            default: state = runtime ? "not installed" : "needs ONNX runtime build"; break;
        }
        if (auto* label = dynamic_cast<juce::Label*> (captureModelLabels[i].get()))
        {
            const auto text = m.displayName.isNotEmpty() ? m.displayName + "  -  " + state : state;
            if (label->getText() != text)
                label->setText (text, juce::dontSendNotification);
        }
        if (auto* button = dynamic_cast<juce::TextButton*> (captureModelButtons[i].get()))
        {
            const auto caption = m.status == 3 ? "READY" : (m.status == 1 || m.status == 2) ? "WAIT" : (m.url.isEmpty() ? "IMPORT" : "GET");
            if (button->getButtonText() != caption)
                button->setButtonText (caption);
            // Disabled while downloading or importing and once ready. After a failure (4) the
            // button stays enabled with its GET or IMPORT caption, so the user can try again.
            button->setEnabled (m.status != 1 && m.status != 2 && m.status != 3);
        }
    }
}

// Lays the page out from top to bottom, with y as the running top edge of the next row. What
// remains below the last row becomes lowerCaptureArea, which paint() fills.
void CapturePage::layoutCapturePage (juce::Rectangle<int> page)
{
    if (stemSelector == nullptr)
        return;

    // Negative sizes become 0, which matters on a narrow page where widths such as w - 190 drop
    // below zero.
    const auto at = [] (juce::Component* c, int x, int y, int w, int h) {
        if (c != nullptr)
            c->setBounds (x, y, juce::jmax (0, w), juce::jmax (0, h));
    };

    const int x0 = page.getX();
    const int w = page.getWidth();
    int y = page.getY();
    at (&titleLabel, x0, y, w, 18);
    y += 18;

    int x = x0;
    // Puts a control at the running x and moves x past it plus an 8 px gap. Both x and y are
    // captured by reference, so changing them between calls moves the controls that follow.
    const auto place = [&x, &y, &at] (juce::Component* c, int width, int height, int dy) {
        at (c, x, y + dy, width, height);
        x += width + 8;
    };
    place (captureLoadButton, 120, 30, 2);
    place (rebuildButton, 130, 30, 2);
    place (captureCancelButton, 90, 30, 2);
    place (advancedButton, 150, 30, 2);

    // The stem steps follow on the same row where they fit (a narrower stem box helps on a
    // smaller window), else on a row of their own.
    const int stemWidth = w >= 1220 ? 200 : 160;
    // The five widths plus four gaps: 160 + 440 + 32 = 632 px with the narrow stem box, 672 with
    // the wide one. The four buttons before it take 522 px, so with the 4 px of extra gap the
    // single row needs 1158 px, or 1198 with the wide box. From 1220 px on the wide box therefore
    // fits.
    const int stemRowWidth = stemWidth + 100 + 120 + 100 + 120 + 4 * 8;
    if (x + 4 + stemRowWidth <= x0 + w)
    {
        // place() has already added 8 px, so this widens the gap between the two groups to 12.
        x += 12 - 8;
    }
    else
    {
        y += 34 + 2;
        x = x0;
    }
    place (stemSelector, stemWidth, 28, 3);
    place (transcribeButton, 100, 30, 2);
    place (fitButton, 120, 30, 2);
    place (applyFitButton, 100, 30, 2);
    place (sendToSongButton, 120, 30, 2);
    y += 34 + 8;

    at (captureStatusLabel, x0, y, w, 18);
    y += 18;
    at (fitLabel, x0, y, w, 18);
    y += 18 + 4;
    at (captureProgressBar.get(), x0, y, w, 14);
    y += 14 + 10;

    at (fitDetailLabel, x0, y, 380, 30);
    x = x0 + 380 + 8;
    place (playRealButton, 110, 26, 2);
    place (playSynthButton, 110, 26, 2);
    place (refitButton, 90, 26, 2);
    y += 30 + 14;

    if (advancedModelsShown)
    {
        at (&importStemSetButton, x0 + w - 180, y + 1, 180, 24);
        at (optionalModelsLabel, x0, y, w - 180 - 10, 26);
        optionalModelsLabel->setVisible (true);
        y += 26;
        // Rows of 26 px with 24 px buttons; in two columns when one would run off the page.
        constexpr int rowHeight = 26;
        const int count = (int) captureModelButtons.size();
        // At least 1, even when no height is left.
        const int roomFor = juce::jmax (1, (page.getBottom() - y) / rowHeight);
        const int columns = count > roomFor ? 2 : 1;
        // Rounds up, so the first column takes the odd row. With seven models and room for three
        // there are two columns of four and three. With no models this is 0, but then the loop
        // that divides by it does not run.
        const int perColumn = (count + columns - 1) / columns;
        const int columnWidth = (w - (columns - 1) * 16) / columns;
        for (int i = 0; i < count; ++i)
        {
            // Fills downwards, then across. With four rows per column and a page 800 px wide, a
            // column is 392 px wide and entry 5 lands in column 1, row 1: 408 px right of x0 and
            // 26 px down.
            const int cx = x0 + (i / perColumn) * (columnWidth + 16);
            const int cy = y + (i % perColumn) * rowHeight;
            at (captureModelButtons[(size_t) i].get(), cx, cy + 1, 90, 24);
            if (i < (int) captureModelLabels.size())
                at (captureModelLabels[(size_t) i].get(), cx + 100, cy, columnWidth - 100, rowHeight);
        }
        y += perColumn * rowHeight;
    }
    else
    {
        // Empty bounds keep the hidden section from taking space, and y stays put, so the lower
        // panel moves up into its place.
        importStemSetButton.setBounds ({});
        optionalModelsLabel->setBounds ({});
        optionalModelsLabel->setVisible (false);
    }

    // Leaves 14 px above and below the panel. With y at 168 on a page from 0 to 600, it starts at
    // 182, is 404 high and ends at 586.
    lowerCaptureArea = { x0, y + 14, w, juce::jmax (0, page.getBottom() - y - 28) };
}

void CapturePage::resized()
{
    layoutCapturePage (getLocalBounds());
}

// Cheap periodic update. Progress and the CANCEL button are set even while the page is hidden; the
// status text and model rows only when it is visible. The stem list and the other buttons are left
// to refreshCapturePage().
void CapturePage::refreshFromTimer (float progress, bool busy)
{
    auto& capture = processor.captureEngine;
    captureProgressValue = (double) progress;
    if (captureCancelButton != nullptr)
        captureCancelButton->setEnabled (busy);
    if (isVisible() && captureStatusLabel != nullptr)
    {
        juce::String pageStatus;
        {
            const juce::ScopedLock sl (capture.lock);
            pageStatus = capture.status;
        }
        if (pageStatus != captureStatusLabel->getText())
            captureStatusLabel->setText (pageStatus, juce::dontSendNotification);
        // Hidden rows are brought up to date when ADVANCED MODELS shows them.
        if (advancedModelsShown)
            refreshModelRows();
    }
}

// Draws the guide panel in the space the layout left over, and nothing at all when that is 70 px
// high or less, as when many model rows are open.
void CapturePage::paint (juce::Graphics& g)
{
    using ravik_editor::boldFont;
    const auto r = lowerCaptureArea;
    if (r.getHeight() <= 70)
        return;
    ravik_editor::drawPanel (g, r, {}, Palette::violet);

    juce::Rectangle<int> rows (r.getX() + 24, r.getY() + 14, juce::jmax (0, r.getWidth() - 48),
                               juce::jmax (0, r.getHeight() - 28));
    // Each call cuts its strip off the top of `rows`, so the order of calls is the order on
    // screen. Strips shrink to what is left: a panel 100 px high has 72 inside, which gives 28,
    // 24, 20 and 0.
    const auto row = [&rows, &g] (const juce::String& text, juce::Colour colour, juce::Font font, int height) {
        g.setColour (colour);
        g.setFont (font);
        g.drawText (text, rows.removeFromTop (juce::jmin (rows.getHeight(), height)), juce::Justification::centred, false);
    };
    row ("ONE DROP  ->  EDITABLE INSTRUMENTS + MIDI", Palette::accent.brighter (0.25f), boldFont (17.0f), 28);
    row ("1  SEPARATE      2  TRANSCRIBE      3  SHAPE EACH SOUND      4  EDIT IN SONG",
         ravik_editor::withAlpha (Palette::textBright, 0.86f), boldFont (12.0f), 24);
    row ("Drop a song once. Ravik finds instruments, builds playable versions, and opens the song.",
         Palette::dimText, juce::Font (11.0f), 22);
    row (host.getFitText(), Palette::accent.brighter (0.12f), boldFont (11.0f), 18);
}
