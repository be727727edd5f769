// The editor's song-capture operations: starting and cancelling a capture, turning its result
// into a published song, and the PLAY SYNTH audition.

#include "CaptureStatusView.h"
#include "RavikEditor.h"
#include "SongFileReader.h"

#include <optional>


namespace
{
    // The gap between showing the summary of a Simple capture and sounding the synth note that
    // demonstrates it.
    constexpr int summaryNoteDelayMs = 180;
}

// Returns an empty string when no name qualifies. Only the name is judged here; loadSong checks
// that the file exists.
juce::String RavikEditor::firstSongFile (const juce::StringArray& files)
{
    // A mixed drop (a text file and a song) captures the song, not whatever came first.
    for (const auto& file : files)
        if (isSongFileName (file))
            return file;
    return {};
}

void RavikEditor::chooseSongFile()
{
    // launchAsync returns while the dialog is still open, so the chooser has to be a member: a
    // local one would be destroyed at the end of this method and take the dialog with it.
    songChooser = std::make_unique<juce::FileChooser> ("Pick a song or track", juce::File(),
                                                       ravik::audioio::SongFileReader::fileChooserPatterns(), true);
    // The user may close the editor while the dialog is open; the pointer then turns null and the
    // callback does nothing.
    juce::Component::SafePointer<RavikEditor> safeThis (this);
    songChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis] (const juce::FileChooser& chooser) {
                                  if (safeThis != nullptr)
                                      safeThis->songChosen (chooser.getResult());
                              });
}

void RavikEditor::songChosen (const juce::File& chosen)
{
    // Focus comes back even when the dialog was cancelled, which yields an empty File and so skips
    // the load.
    ravik_editor::returnKeyboardFocusToEditor (*this);
    if (chosen.existsAsFile())
        loadSong (chosen);
}

// Prepares the page, the flags and the widgets first and starts the job as the last step, so the
// job never runs against the previous capture's state on screen.
void RavikEditor::loadSong (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;

    auto& capture = processor.captureEngine;

    // A capture already runs: the engine would drop this job, and flags set for it would
    // present the running capture's result as this file's. Only this thread starts jobs, so
    // the check cannot race with another start.
    if (capture.busy.load())
        return;

    // In the Pro layout this leaves the user on CAPTURE or SONG, the two tabs from which
    // showSongPageAfterCapture lets the finished song come up.
    if (! simpleMode && currentTab != captureTab && currentTab != songTab)
        selectTab (captureTab);

    // The last capture's score is not this one's: it goes before the job starts.
    capture.fitScore.store (-1);
    markSongCaptureStarted();

    // Nothing in this block holds the capture back: missing separator models only bring up a note,
    // and a missing "basicpitch" has its download started, but the job below is launched either
    // way.
    if (ravik::capture::ModelManager::isRuntimeAvailable())
    {
        auto& models = processor.modelManager;
        if (! models.separatorModelsReady())
        {
            summaryLabel.setText ("Using built-in separation. Optional higher-quality models are under Capture > Advanced Models.",
                                  juce::dontSendNotification);
            summaryShown = true;
            summaryLabel.setVisible (true);
            okButton.setVisible (true);
        }
        if (! models.isReady ("basicpitch"))
            models.startDownload ("basicpitch");
    }

    // The Simple layout swaps the load button for progress and CANCEL; showCaptureSummary swaps
    // them back. resized() follows the visibility changes so that the layout is worked out from
    // the new set.
    if (simpleCaptureRunning)
    {
        loadSongButton.setVisible (false);
        progressLabel.setVisible (true);
        progressBar->setVisible (true);
        cancelButton.setVisible (true);
        resized();
        repaint();
    }

    // The job gets its own copy of the path and a reference to the processor's engine, but nothing
    // of the editor, so it holds no pointer that closing the editor would invalidate.
    const auto path = file.getFullPathName();
    capture.runJob ([&capture, path] { capture.captureSong (path); });
}

void RavikEditor::cancelCapture()
{
    // This is only a request: the method does not wait for the job to end, hence "Stopping..." in
    // both labels.
    processor.captureEngine.cancelRequested.store (true);
    auto* captureStatusLabel = capturePage.getCaptureStatusLabel();
    if (captureStatusLabel != nullptr)
        captureStatusLabel->setText ("Stopping...", juce::dontSendNotification);
    progressLabel.setText ("Stopping...", juce::dontSendNotification);
}

// Takes the value in the parameter's own units. An id the processor does not know is ignored, so a
// fit may carry such ids without harm.
void RavikEditor::setParameterValue (const juce::String& parameterId, float value)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.apvts.getParameter (parameterId));
    if (parameter == nullptr)
        return;
    const auto& range = parameter->getNormalisableRange();
    // The value is snapped to a legal step first and then scaled to the 0 to 1 the host expects.
    // With a linear range of 0 to 10 in whole steps, 5.2 snaps to 5 and is sent as 0.5.
    const float normalised = range.convertTo0to1 (range.snapToLegalValue (value));
    // The gesture pair lets the host treat the change as one complete edit when it records
    // automation.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
}

// Loads a fit into the processor: the instrument fitted for the stem shown in the selector if
// there is one, otherwise the engine's current result, provided that result belongs to the same
// stem.
void RavikEditor::applyFit()
{
    auto& capture = processor.captureEngine;
    auto* stemSelector = capturePage.getStemSelector();
    const int k = stemSelector != nullptr ? stemSelector->getSelectedItemIndex() : -1;

    std::optional<ravik::capture::CaptureResult> fit;
    int selected = -1;
    ravik::capture::CaptureResult current;
    {
        // Both values are copied under one lock so that the result and the stem it is compared
        // with belong together. The lock is released before any parameter is changed.
        const juce::ScopedLock sl (capture.lock);
        selected = capture.selectedStem;
        current = capture.result;
    }
    if (k >= 0)
    {
        for (const auto& instrument : capture.copyInstruments())
            if (instrument.stemIndex == k && instrument.result.ok)
            {
                fit = instrument.result;
                break;
            }
        // With stem 2 in the selector, no valid instrument for it and stem 0 selected in the
        // engine, the current result is not stem 2's, so nothing is applied. With no selection (k
        // = -1) the block is skipped and the current result is used.
        if (! fit && k != selected)
            return;
    }
    if (! fit)
    {
        if (! current.ok)
            return;
        fit = current;
    }

    // A fit without a table or a sample set leaves the processor's present one in place.
    if (fit->table != nullptr)
        processor.setCapturedTable (fit->table);
    if (fit->sampleSet != nullptr)
        processor.setSampleSet (fit->sampleSet);
    for (const auto& [id, value] : fit->params)
        setParameterValue (id, value);
    // Slot 5 is WavetableDropZone::capturedSlot. It is written after the loop so that it wins over
    // an "aTable" value among the fit's parameters.
    if (fit->engine == 0)
        setParameterValue ("aTable", 5.0f);
}

void RavikEditor::sendStemToSong()
{
    auto& capture = processor.captureEngine;
    auto* stemSelector = capturePage.getStemSelector();
    int k = stemSelector != nullptr ? stemSelector->getSelectedItemIndex() : 0;
    // An empty selection gives -1, which is read as the first stem.
    k = juce::jmax (0, k);

    if (auto built = capture.buildStemSong (k))
    {
        // The song is copied so that its tempo can be set before it is published; once moved into
        // setSong it is no longer touched here.
        auto song = std::make_shared<ravik::Song> (*built);
        song->tempo = capture.estimateSongTempo();
        editedLane = -1;
        processor.setSong (std::move (song));
        selectTab (songTab);
        return;
    }
    showMessage (juce::MessageBoxIconType::InfoIcon, "Almost ready",
                 "That stem is not fitted yet. Select it, click FIT INSTRUMENT, then SEND TO SONG.");
}

void RavikEditor::playRealNote()
{
    juce::AudioBuffer<float> snippet;
    double sampleRate = 48000.0;
    int note = 60;
    double seconds = 0.5;
    if (! processor.captureEngine.makeAuditionSnippet (snippet, sampleRate, note, seconds))
        return;
    // The snippet dies with this method, so the engine is given a shared copy. The clip must be
    // set before startAudition, which receives the snippet's sample rate.
    auto clip = std::make_shared<juce::AudioBuffer<float>> (snippet);
    processor.engine.setAuditionClip (std::move (clip));
    processor.engine.startAudition (sampleRate);
}

void RavikEditor::rebuildSongFromCapture()
{
    auto& capture = processor.captureEngine;
    auto song = capture.buildSong();
    // Noted before the move below, after which the song pointer is null and can no longer tell
    // success from failure.
    const bool built = song != nullptr;
    // 2 stands for a built song and 1 for a failed build; showFinishedCapture tests for the same
    // 2.
    capture.songBuildState.store (built ? 2 : 1);
    if (built)
        processor.setSong (std::move (song));
    presentSongBuild (built, true);
}

// Does nothing for a failed or cancelled capture. The song is published before it is presented, so
// the page that opens shows the new song.
void RavikEditor::showFinishedCapture()
{
    auto& capture = processor.captureEngine;
    const auto state = capture.captureState();
    if (state != ravik::capture::CaptureState::done)
        return;

    // The engine built the song; it is published at once rather than at the processor's next tick.
    processor.publishCapturedSong();
    presentSongBuild (capture.songBuildState.load() == 2, false);
}

// Common ending of a finished capture (manual false) and of a rebuild asked for by the user
// (manual true). It applies the fit, brings the selector in line with the engine, then presents
// the song or the failure.
void RavikEditor::presentSongBuild (bool built, bool manual)
{
    auto& capture = processor.captureEngine;
    applyFit();
    auto* stemSelector = capturePage.getStemSelector();
    if (stemSelector != nullptr)
    {
        int selected = -1;
        {
            const juce::ScopedLock sl (capture.lock);
            selected = capture.selectedStem;
        }
        // The engine's stem may be -1 or lie beyond the listed items, and then the selector stays
        // as it is. The change is silent so that it does not set off the selector's own handler.
        if (selected >= 0 && selected < stemSelector->getNumItems())
            stemSelector->setSelectedItemIndex (selected, juce::dontSendNotification);
    }

    if (built)
    {
        // The score is recomputed before the labels, which would otherwise still show the old one.
        capture.updateFitScore();
        updateFitLabels();
        editedLane = -1;
        // A capture started as a song capture gets the full summary. Otherwise a manual rebuild
        // goes to SONG from any tab, and an automatic finish only from CAPTURE or SONG.
        if (songCaptureStarted || simpleCaptureRunning)
        {
            songCaptureStarted = false;
            showCaptureSummary();
        }
        else if (manual || ravik::CaptureStatusView::showSongPageAfterCapture (currentTab, captureTab, songTab))
        {
            selectTab (songTab);
        }
        return;
    }

    capture.updateFitScore();
    updateFitLabels();
    if (simpleCaptureRunning || songCaptureStarted)
    {
        // Both flags are cleared so that a later rebuild is not taken for the end of this capture.
        simpleCaptureRunning = false;
        songCaptureStarted = false;
        resultShown = false;
        progressLabel.setText (fitText + " - need 3+ notes, a valid fit and a playable patch. Try FORCE override or Advanced Models in Pro.",
                               juce::dontSendNotification);
        progressLabel.setVisible (true);
        // Stays on show like a failed capture's line, until the next capture starts.
        failureLineShown = true;
        updateVisibility();
        resized();
        repaint();
        return;
    }
    // When the full song cannot be built, the user's request falls back to the single selected
    // stem, which either becomes a song or brings up the "Almost ready" message.
    if (manual)
        sendStemToSong();
}

void RavikEditor::showCaptureSummary()
{
    auto& capture = processor.captureEngine;
    // Read before the flag is cleared, since it picks the branch below.
    const bool startedInSimple = simpleCaptureRunning;
    simpleCaptureRunning = false;
    progressLabel.setVisible (false);
    progressBar->setVisible (false);
    cancelButton.setVisible (false);
    const int instruments = capture.instrumentCount();

    // The mode the capture ran in is asserted again through the host, so a host-side change
    // made meanwhile cannot leave the result on a page that does not show it.
    const auto setSimpleParameter = [this] (bool simple) {
        if (auto* parameter = processor.apvts.getParameter ("simple"))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (simple ? 1.0f : 0.0f);
            parameter->endChangeGesture();
        }
        // Set directly as well, so that the layout calls that follow see the mode without waiting
        // for a parameter callback.
        simpleMode = simple;
    };

    if (startedInSimple)
    {
        setSimpleParameter (true);
        loadSongButton.setVisible (true);
        capture.updateFitScore();
        updateFitLabels();
        const int score = capture.fitScore.load();
        // A score of 83 with one instrument reads "FIT SCORE 83 / 100 / ACCEPTED / 1 instrument
        // ready / keys play the capture"; a negative score is shown as "--".
        const auto line = "FIT SCORE " + (score < 0 ? juce::String ("--") : juce::String (score)) + " / 100 / ACCEPTED / "
                          + juce::String (instruments) + " instrument" + (instruments == 1 ? "" : "s")
                          + " ready / keys play the capture";
        showCaptureResult (line);
        progressLabel.setVisible (true);

        juce::Component::SafePointer<RavikEditor> safeThis (this);
        juce::Timer::callAfterDelay (summaryNoteDelayMs, [safeThis] {
            if (safeThis != nullptr)
                safeThis->playSynthNote();
        });
    }
    else
    {
        loadSongButton.setVisible (false);
        setSimpleParameter (false);
        // A user who went to another page meanwhile stays there.
        if (ravik::CaptureStatusView::showSongPageAfterCapture (currentTab, captureTab, songTab))
            selectTab (songTab);
        updateVisibility();
        resized();

        // The roll slides up into place while it fades in, so the new song is seen arriving.
        auto* pianoRoll = songPage.getPianoRoll();
        if (pianoRoll != nullptr)
        {
            // Taken after resized(), so it is the roll's final place. The roll starts 18 pixels
            // lower, almost transparent, and reaches it in 320 ms.
            const auto target = pianoRoll->getBounds();
            pianoRoll->setBounds (target.translated (0, 18));
            pianoRoll->setAlpha (0.15f);
            juce::Desktop::getInstance().getAnimator().animateComponent (pianoRoll, target, 1.0f, 320, false, 0.0, 0.0);
        }
    }
    repaint();
}

void RavikEditor::releasePendingSynthNote()
{
    if (pendingSynthNote >= 0)
        processor.keyboardState.noteOff (1, pendingSynthNote, 0.0f);
    pendingSynthNote = -1;
    // Raised even when no note was pending, so that a release timer started earlier finds a
    // different number and does nothing.
    ++synthNoteGeneration;
}

void RavikEditor::playSynthNote()
{
    juce::AudioBuffer<float> snippet;
    double sampleRate = 48000.0;
    int note = 60;
    double seconds = 0.5;
    if (! processor.captureEngine.makeAuditionSnippet (snippet, sampleRate, note, seconds))
        return;

    // An empty clip silences a PLAY REAL audition that may still sound.
    processor.engine.setAuditionClip (std::make_shared<juce::AudioBuffer<float>>());

    // Ends the previous note before the new one starts; the other way round, repeating the same
    // key would cut off the new note. It also raises the generation, so the copy for the timer
    // must be taken afterwards.
    releasePendingSynthNote();
    processor.keyboardState.noteOn (1, note, 0.85f);
    pendingSynthNote = note;
    const auto generation = synthNoteGeneration;

    // The hold time follows the snippet within limits: 0.5 s gives 500 ms, 0.05 s is raised to 150
    // ms and 10 s is cut to 4000 ms.
    const int delayMs = juce::jlimit (150, 4000, (int) (seconds * 1000.0));
    juce::Component::SafePointer<RavikEditor> safeThis (this);
    juce::Timer::callAfterDelay (delayMs, [safeThis, generation] {
        // Acts only on the note it started: a newer PLAY SYNTH or the editor's end took over.
        if (safeThis != nullptr && safeThis->synthNoteGeneration == generation)
            safeThis->releasePendingSynthNote();
    });
}
