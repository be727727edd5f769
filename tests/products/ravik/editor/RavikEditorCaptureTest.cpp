/*
 * Runs real captures through the editor and checks what the user ends up with. A drop or loadSong
 * starts a job on the capture engine's own thread; the test then pumps the message loop until the
 * engine is idle and reads the labels, the current tab and the engine's song snapshot. Checks
 * placed before the pump cover what the editor does at once, those after it the result. The last
 * tests start no capture and write a note or a fit result straight into the engine.
 */
#include "EditorTestSupport.h"

#include "CaptureTestMaterial.h"
#include "capture/models/LoopbackHttpServer.h"

#include <chrono>
#include <thread>

namespace
{

using ravik_test::EditorRig;

/** Every model row points at a loopback server, so no capture in these tests reaches out. */
struct CaptureRig : EditorRig
{
    // The base has built the processor and the server member is up before this body runs, so the
    // model rows exist and the server can give its address. Rows without a URL stay without one.
    // The route answers 404, so a download ends in a failure and not in a model file.
    explicit CaptureRig (bool simple) : EditorRig (simple)
    {
        server.route ("/model", { 404, "missing" });
        const juce::ScopedLock sl (processor.modelManager.lock);
        for (auto& model : processor.modelManager.models)
            if (! model.url.isEmpty())
                model.url = juce::URL (server.url ("/model"));
    }

    // This body runs before the server and the processor are destroyed, so a running job still has
    // both while it winds down. The cancel flag comes first, otherwise the wait could last as long
    // as the capture. A test may therefore end with a capture still running.
    ~CaptureRig()
    {
        processor.captureEngine.cancelRequested.store (true);
        waitUntilIdle (20000);
        processor.modelManager.waitForBackgroundWork (5000);
    }

    /** Runs the message loop until the capture engine is idle and its messages are delivered. */
    bool waitUntilIdle (int timeoutMs)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < until)
        {
            // The loop has to be pumped, not slept through: timers and messages are delivered on
            // this thread, and the editor and processor depend on them.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            if (! processor.captureEngine.busy.load())
            {
                // The song a finished capture built reaches the engine through a message (the
                // editor's or the processor's timer), which a loaded machine may deliver late:
                // wait for it, boundedly, rather than for a fixed time.
                const auto settled = juce::Time::getMillisecondCounter() + 3000u;
                // The body runs at least once, so a failed or cancelled capture also gets 60 ms to
                // deliver its last messages before the test reads the labels.
                do
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
                // Only a finished capture without a published song keeps waiting, for 3 seconds at
                // most. If an earlier capture already left a song, the snapshot is not null and
                // one pass is enough.
                while (processor.captureEngine.captureState() == ravik::capture::CaptureState::done
                       && processor.engine.songSnapshot() == nullptr && juce::Time::getMillisecondCounter() < settled);
                // True says that the engine went idle, not that a song arrived. Tests that need
                // the song check the snapshot themselves.
                return true;
            }
        }
        return false;
    }

    // An empty name gives the folder itself, which one test uses as a path that is not a file.
    static juce::File scratch (const juce::String& name)
    {
        // One folder per test process: ctest runs these tests as processes side by side, and a
        // song one of them is still writing must never be what another one reads.
        struct Folder
        {
            juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("ravik-editor-capture-" + juce::Uuid().toString());
            // The folder is a function static, so it is removed when the process exits and its
            // files can be shared between the tests of one run.
            ~Folder() { dir.deleteRecursively(); }
        };
        static Folder folder;
        folder.dir.createDirectory();
        return folder.dir.getChildFile (name);
    }

    /** A few seconds of the known bass and lead lanes, rendered through the synthesiser once. */
    static juce::File songFile()
    {
        // The static is filled on the first call, so later tests in the same process reuse the
        // rendered file. The mask sets one bit for each lane wanted, here bass and lead.
        static const juce::File file = [] {
            auto f = scratch ("bass-and-lead.wav");
            const auto song = capturetest::makeKnownSong (8.0, (1u << capturetest::bassLane) | (1u << capturetest::leadLane));
            capturetest::renderSongToWav (*song, 8.0, f);
            return f;
        }();
        return file;
    }

    static juce::File silentFile()
    {
        auto f = scratch ("silence.wav");
        juce::AudioBuffer<float> silence (2, 48000 * 3);
        // A new AudioBuffer does not zero its samples, so without this call the file could hold
        // noise. It has 48000 * 3 = 144000 samples per channel, 3 seconds at 48 kHz.
        silence.clear();
        capturetest::writeWav (silence, 48000.0, f);
        return f;
    }

    // As a member of the derived rig, the server outlives the destructor's waits and goes before
    // the processor does.
    ravik_test::LoopbackHttpServer server;
};

// The first file with a song's extension wins, in the order of the drop and in upper or lower
// case; files before it that are no songs are skipped. Only the names matter here, as the paths
// need not exist. The editor shows interest in a drag exactly when such a file is found, so the
// two answers must agree for each row.
TEST (RavikEditorCapture, DropTakesTheFirstSongFile)
{
    struct Case { juce::StringArray files; juce::String expected; };
    const Case cases[] = {
        { { "/tmp/notes.txt", "/tmp/song.wav" }, "/tmp/song.wav" },
        { { "/tmp/a.MP3", "/tmp/b.wav" }, "/tmp/a.MP3" },
        { { "/tmp/readme.md", "/tmp/take.Ogg" }, "/tmp/take.Ogg" },
        { { "/tmp/mix.m4a" }, "/tmp/mix.m4a" },
        { { "/tmp/readme.md" }, {} },
        { {}, {} },
    };
    CaptureRig rig (true);
    for (const auto& c : cases)
    {
        EXPECT_EQ (RavikEditor::firstSongFile (c.files), c.expected) << c.files.joinIntoString (",");
        EXPECT_EQ (rig.editor->isInterestedInFileDrag (c.files), c.expected.isNotEmpty());
    }
}

TEST (RavikEditorCapture, SimpleDropBecomesAPlayableSong)
{
    CaptureRig rig (true);
    const auto song = CaptureRig::songFile();
    ASSERT_TRUE (song.existsAsFile());

    // The text file is only a name and is not written. It comes first, so the drop has to step
    // over it.
    rig.editor->filesDropped ({ CaptureRig::scratch ("notes.txt").getFullPathName(), song.getFullPathName() }, 10, 10);
    // No message has been delivered yet, so the swap from LOAD SONG to the cancel button has to
    // happen within the drop call.
    EXPECT_TRUE (rig.editor->isSimpleCaptureRunning());
    EXPECT_FALSE (rig.editor->getLoadSongButton().isVisible());
    EXPECT_TRUE (rig.editor->getCancelButton().isVisible());
    ASSERT_TRUE (rig.waitUntilIdle (60000));

    const auto published = rig.processor.engine.songSnapshot();
    ASSERT_NE (published, nullptr);
    ASSERT_FALSE (published->lanes.empty());
    // The count comes from the engine because the test does not fix how many instruments a capture
    // finds. With a score of 72 and two instruments the line would read "FIT SCORE 72 / 100 /
    // ACCEPTED / 2 instruments ready / keys play the capture".
    const int instruments = rig.processor.captureEngine.instrumentCount();
    const auto line = rig.editor->getProgressLabel().getText();
    EXPECT_TRUE (line.startsWith ("FIT SCORE ")) << line;
    EXPECT_TRUE (line.endsWith (" / 100 / ACCEPTED / " + juce::String (instruments)
                                + (instruments == 1 ? " instrument" : " instruments") + " ready / keys play the capture"))
        << line;
    EXPECT_TRUE (rig.editor->isKeyboardShown());
    EXPECT_TRUE (rig.editor->getKeysButton().getToggleState());
    // The editor's lane and the lane the keyboard plays are separate values and must both be the
    // first lane, or the keys would sound something other than what is shown.
    EXPECT_EQ (rig.editor->getLaneIndex(), 0);
    EXPECT_EQ (rig.processor.engine.keyboardLane(), 0);

    // The captured note sounds on its own shortly after, and is released when the editor goes.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    const int note = rig.editor->getPendingSynthNote();
    // A pending note of -1 means that none is held, so the checks below need 0 or more.
    ASSERT_GE (note, 0);
    EXPECT_TRUE (rig.processor.keyboardState.isNoteOn (1, note));
    rig.editor.reset();
    EXPECT_FALSE (rig.processor.keyboardState.isNoteOn (1, note));
}

// Starting a capture moves from SYNTH to CAPTURE at once, and its end moves on to SONG. Simple
// mode stays off throughout.
TEST (RavikEditorCapture, ProDropEndsOnTheSongPage)
{
    CaptureRig rig (false);
    rig.editor->selectTab (RavikEditor::synthTab);
    rig.editor->loadSong (CaptureRig::songFile());
    EXPECT_EQ (rig.editor->getCurrentTab(), RavikEditor::captureTab);
    ASSERT_TRUE (rig.waitUntilIdle (60000));
    EXPECT_EQ (rig.editor->getCurrentTab(), RavikEditor::songTab);
    EXPECT_FALSE (rig.editor->isSimpleMode());
    ASSERT_NE (rig.processor.engine.songSnapshot(), nullptr);
}

TEST (RavikEditorCapture, AUserOnAnotherPageStaysThereWhenTheCaptureEnds)
{
    CaptureRig rig (false);
    rig.editor->loadSong (CaptureRig::songFile());
    ASSERT_EQ (rig.editor->getCurrentTab(), RavikEditor::captureTab);
    // Leaving CAPTURE during the job is what cancels the automatic move to SONG.
    rig.editor->selectTab (RavikEditor::fxTab);
    ASSERT_TRUE (rig.waitUntilIdle (60000));
    EXPECT_EQ (rig.editor->getCurrentTab(), RavikEditor::fxTab);
    ASSERT_NE (rig.processor.engine.songSnapshot(), nullptr);   // the song is made all the same
}

TEST (RavikEditorCapture, ACaptureOutlivesItsEditorAndANewEditorFollowsIt)
{
    // The editor closes while the capture runs: the processor still turns it into the song.
    {
        CaptureRig rig (true);
        rig.editor->loadSong (CaptureRig::songFile());
        // The editor goes before any message is pumped, so it cannot be the one that publishes the
        // song. waitUntilIdle touches only the processor and works without an editor.
        rig.editor.reset();
        ASSERT_TRUE (rig.waitUntilIdle (60000));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);   // the processor's timer
        const auto published = rig.processor.engine.songSnapshot();
        ASSERT_NE (published, nullptr);
        EXPECT_FALSE (published->lanes.empty());
        EXPECT_EQ (rig.processor.captureEngine.captureState(), ravik::capture::CaptureState::done);
    }

    // An editor opened while a capture runs follows it to its result.
    CaptureRig rig (true);
    rig.editor.reset();
    auto& capture = rig.processor.captureEngine;
    const auto path = CaptureRig::songFile().getFullPathName();
    // The job is started on the engine directly, with no editor to see the start. The path is
    // captured by value because the job runs on another thread.
    capture.runJob ([&capture, path] { capture.captureSong (path); });
    // Waits up to 200 * 5 ms, one second, for the worker to enter a working state. An editor built
    // earlier could find the engine still idle and would have nothing to follow.
    for (int i = 0; i < 200 && ! ravik::capture::isCaptureWorking (capture.captureState()); ++i)
        juce::Thread::sleep (5);
    rig.editor = std::make_unique<RavikEditor> (rig.processor);
    rig.editor->setSize (1360, 800);
    // No message has run since the editor was built, so it must have picked up the running capture
    // while it was being constructed.
    EXPECT_TRUE (rig.editor->isSimpleCaptureRunning());
    ASSERT_TRUE (rig.waitUntilIdle (60000));
    EXPECT_FALSE (rig.editor->isSimpleCaptureRunning());
    EXPECT_TRUE (rig.editor->getProgressLabel().getText().startsWith ("FIT SCORE ")) << rig.editor->getProgressLabel().getText();
}

TEST (RavikEditorCapture, ANewCaptureDoesNotShowThePreviousFit)
{
    CaptureRig rig (false);
    rig.editor->loadSong (CaptureRig::songFile());
    ASSERT_TRUE (rig.waitUntilIdle (60000));
    // The first capture must leave a score and an ACCEPTED line; without them the check for an
    // empty text below would prove nothing.
    ASSERT_GE (rig.processor.captureEngine.fitScore.load(), 0);
    ASSERT_TRUE (rig.editor->getFitText().contains ("ACCEPTED")) << rig.editor->getFitText();

    // The first capture ended on SONG, so the page is chosen again before the second one starts.
    rig.editor->selectTab (RavikEditor::captureTab);
    rig.editor->loadSong (CaptureRig::songFile());
    EXPECT_EQ (rig.editor->getFitText(), juce::String()) << "right after the start";
    // A short pump lets the editor refresh from the engine. The old verdict must not come back
    // that way after the label was cleared.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_FALSE (rig.editor->getFitText().contains ("ACCEPTED")) << rig.editor->getFitText();
    ASSERT_TRUE (rig.waitUntilIdle (60000));
}

TEST (RavikEditorCapture, SilenceEndsOnTheCapturesFailureLine)
{
    CaptureRig rig (true);
    rig.editor->loadSong (CaptureRig::silentFile());
    ASSERT_TRUE (rig.waitUntilIdle (30000));
    // The failed capture has to return the editor to its idle state: the reason stays visible,
    // LOAD SONG is offered again, and no song is published.
    EXPECT_FALSE (rig.editor->isSimpleCaptureRunning());
    EXPECT_TRUE (rig.editor->getProgressLabel().getText().startsWith ("Couldn't find playable notes"))
        << rig.editor->getProgressLabel().getText();
    EXPECT_TRUE (rig.editor->getProgressLabel().isVisible());
    EXPECT_TRUE (rig.editor->getLoadSongButton().isVisible());
    EXPECT_EQ (rig.processor.engine.songSnapshot(), nullptr);
}

TEST (RavikEditorCapture, AnUnreadableSongEndsOnTheReadFailure)
{
    // Text under a song's name: the capture's own failure line is what the user sees.
    CaptureRig rig (true);
    // The extension is one the drop accepts, so the capture does start and fails only when it
    // reads the file.
    const auto file = CaptureRig::scratch ("song.m4a");
    file.replaceWithText ("not audio");
    rig.editor->filesDropped ({ file.getFullPathName() }, 0, 0);
    ASSERT_TRUE (rig.waitUntilIdle (10000));
    EXPECT_EQ (rig.editor->getProgressLabel().getText(), "Couldn't read that file.");
    EXPECT_TRUE (rig.editor->getProgressLabel().isVisible());
    EXPECT_TRUE (rig.editor->getLoadSongButton().isVisible());
}

TEST (RavikEditorCapture, LoadSongIgnoresWhatItCannotStart)
{
    CaptureRig rig (false);
    rig.editor->selectTab (RavikEditor::synthTab);

    // A folder or a missing path sets nothing.
    for (const auto& target : { CaptureRig::scratch (""), CaptureRig::scratch ("missing.wav") })
    {
        // Both paths are refused within the call, so the tab and the busy flag can be checked
        // without pumping.
        rig.editor->loadSong (target);
        EXPECT_EQ (rig.editor->getCurrentTab(), RavikEditor::synthTab);
        EXPECT_FALSE (rig.processor.captureEngine.busy.load());
    }

    // While a capture runs, a second song changes nothing about the editor.
    std::atomic<bool> release { false };
    // A job that only waits for the flag keeps the engine busy for as long as the test needs. It
    // holds a reference to the local flag, which must be set before the test leaves this scope.
    rig.processor.captureEngine.runJob ([&release] {
        while (! release.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });
    // A marker value: starting a capture clears the previous fit, so finding 2 again shows that
    // the second song did not get that far.
    rig.processor.captureEngine.songBuildState.store (2);
    rig.editor->loadSong (CaptureRig::songFile());
    EXPECT_EQ (rig.editor->getCurrentTab(), RavikEditor::synthTab);
    EXPECT_EQ (rig.processor.captureEngine.songBuildState.load(), 2);
    EXPECT_FALSE (rig.editor->isSummaryShown());
    release = true;
    ASSERT_TRUE (rig.waitUntilIdle (5000));
    // The waiting job builds nothing, so a song here could only come from the call that had to be
    // ignored.
    EXPECT_EQ (rig.processor.engine.songSnapshot(), nullptr);

    // On SONG a capture stays there.
    rig.editor->selectTab (RavikEditor::songTab);
    rig.editor->loadSong (CaptureRig::silentFile());
    EXPECT_EQ (rig.editor->getCurrentTab(), RavikEditor::songTab);
}

TEST (RavikEditorCapture, WithTheRuntimeMissingModelsAreNoticedAndTheTranscriberFetched)
{
    // Without the inference library the editor has no reason to mention or fetch models, so the
    // test is skipped.
    if (! ravik::capture::ModelManager::isRuntimeAvailable())
        GTEST_SKIP() << "the inference library is not beside this binary";

    CaptureRig rig (true);
    {
        // Two separator models are ready and the rest are not installed, so the separator set is
        // incomplete and the transcriber is missing. The statuses are set under the lock and
        // before loadSong, which acts on them.
        const juce::ScopedLock sl (rig.processor.modelManager.lock);
        for (auto& model : rig.processor.modelManager.models)
            model.status = (model.id == "sep-vocals" || model.id == "sep-drums") ? ravik::capture::ModelStatus::Ready
                                                                                  : ravik::capture::ModelStatus::NotInstalled;
    }
    rig.editor->loadSong (CaptureRig::silentFile());
    // The hint appears within loadSong, before any message is delivered.
    EXPECT_EQ (rig.editor->getSummaryLabel().getText(),
               "Using built-in separation. Optional higher-quality models are under Capture > Advanced Models.");
    EXPECT_TRUE (rig.editor->isSummaryShown());

    // The transcriber's download goes to the loopback server and fails there.
    const auto until = juce::Time::getMillisecondCounter() + 10000;
    // Pumps until the first request arrives or 10 seconds pass. The check below accepts more than
    // one connection, as only the attempt matters.
    while (rig.server.connections() == 0 && juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_GE (rig.server.connections(), 1);
    rig.waitUntilIdle (20000);
}

TEST (RavikEditorCapture, CancelAsksTheRunningCaptureToStop)
{
    CaptureRig rig (true);
    rig.editor->loadSong (CaptureRig::songFile());
    // The cancel follows the start with no pump between them. The label says "Stopping..." at
    // once, while the job may still need time to notice the request; only after the wait is the
    // editor idle, with no song published.
    rig.editor->cancelCapture();
    EXPECT_EQ (rig.editor->getProgressLabel().getText(), "Stopping...");
    ASSERT_TRUE (rig.waitUntilIdle (30000));
    EXPECT_FALSE (rig.editor->isSimpleCaptureRunning());
    EXPECT_EQ (rig.processor.engine.songSnapshot(), nullptr);
}

} // namespace

namespace
{

/** One stem of a steady tone with two notes on it, selected, so the audition has a note. */
void giveTheEngineANote (RavikProcessor& processor, int note, double seconds)
{
    auto& engine = processor.captureEngine;
    ravik::capture::CaptureStem stem;
    stem.name = "Bass";
    stem.sampleRate = 48000.0;
    stem.audio.setSize (2, 48000 * 3);
    // Writes the same 110 Hz tone at 0.3 of full scale to both channels, about 436 samples per
    // cycle at 48 kHz.
    for (int i = 0; i < stem.audio.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            stem.audio.setSample (c, i, 0.3f * std::sin (2.0f * juce::MathConstants<float>::pi * 110.0f * (float) i / 48000.0f));
    ravik::SongNote n;
    // The note lies inside the 3 second stem: starting at 0.5 with a length of 1.0 it ends at 1.5.
    n.start = 0.5;
    n.length = seconds;
    n.note = note;
    n.velocity = 0.9f;
    // The lock is taken only now that the stem and the note are ready, and is held to the end, so
    // a reader sees stems, notes and selection change together.
    const juce::ScopedLock sl (engine.lock);
    engine.stems.clear();
    // The stem is moved, not copied, so it must not be used after this line.
    engine.stems.push_back (std::move (stem));
    engine.notes = { n };
    engine.selectedStem = 0;
}

TEST (RavikEditorCapture, PlaySynthHoldsOneNoteAndReleasesItOnce)
{
    EditorRig rig (false);
    auto& keys = rig.processor.keyboardState;
    giveTheEngineANote (rig.processor, 45, 1.0);

    rig.editor->playSynthNote();
    ASSERT_EQ (rig.editor->getPendingSynthNote(), 45);
    EXPECT_TRUE (keys.isNoteOn (1, 45));

    // A second press releases the held note first; the first press's delayed release must not
    // cut the second note short.
    giveTheEngineANote (rig.processor, 50, 0.05);
    // The first note is 1.0 s long, so after 50 ms it is still held and the second press really
    // meets a sounding note.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    rig.editor->playSynthNote();
    EXPECT_FALSE (keys.isNoteOn (1, 45));
    EXPECT_TRUE (keys.isNoteOn (1, 50));
    // The second note is only 0.05 s long, but the shortest hold is 150 ms, so it must still sound
    // after 100 ms.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (keys.isNoteOn (1, 50));          // held for at least 150 ms
    // Released after the snippet's length (at most 4 s).
    for (int waited = 0; waited < 4500 && keys.isNoteOn (1, 50); waited += 20)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // The loop above waits up to 4500 ms, more than the longest hold of 4 s, so a note still on
    // here was not released.
    EXPECT_FALSE (keys.isNoteOn (1, 50));
    // The pending note returns to -1 on release, which keeps a later press or the closing editor
    // from releasing it again.
    EXPECT_EQ (rig.editor->getPendingSynthNote(), -1);

    // The editor closing during a hold sends the note-off itself.
    rig.editor->playSynthNote();
    EXPECT_TRUE (keys.isNoteOn (1, 50));
    rig.editor.reset();
    // No messages were pumped since the press, so the note-off can only come from the editor's
    // destructor.
    EXPECT_FALSE (keys.isNoteOn (1, 50));
}

TEST (RavikEditorCapture, ApplyFitTable)
{
    // An expected table of -1 stands for "unchanged". Engine 1 brings no table and must leave the
    // table parameter alone. Engine 0 brings one, which has to land in slot 5 with the parameter
    // pointing there.
    struct Case { int engine; bool table; float expectedTable; };
    for (const auto c : { Case { 1, false, -1.0f }, Case { 0, true, 5.0f } })
    {
        EditorRig rig (false);
        auto& capture = rig.processor.captureEngine;
        {
            const juce::ScopedLock sl (capture.lock);
            capture.result = {};
            capture.result.ok = true;
            capture.result.engine = c.engine;
            capture.result.params = { { "engine", (float) c.engine }, { "pkDamp", 42.0f } };
            // Slot 1's table serves as the fitted one, so the last check can compare slot 5 with
            // slot 1.
            if (c.table)
                capture.result.table = rig.processor.tables.get (1);
            capture.selectedStem = -1;
        }
        auto* tableParam = dynamic_cast<juce::RangedAudioParameter*> (rig.processor.apvts.getParameter ("aTable"));
        // getValue gives the host's 0 to 1 range, so it is converted back to the parameter's own
        // units before comparing.
        const float tableBefore = tableParam->convertFrom0to1 (tableParam->getValue());
        rig.editor->applyFit();

        auto* damp = dynamic_cast<juce::RangedAudioParameter*> (rig.processor.apvts.getParameter ("pkDamp"));
        // The tolerance leaves room for the trip through the 0 to 1 range.
        EXPECT_NEAR (damp->convertFrom0to1 (damp->getValue()), 42.0f, 0.5f);
        const float tableAfter = tableParam->convertFrom0to1 (tableParam->getValue());
        // For the first case the expected value is the one read before applyFit, for the second it
        // is 5.
        EXPECT_NEAR (tableAfter, c.expectedTable < 0.0f ? tableBefore : c.expectedTable, 1e-4) << c.engine;
        if (c.table)
            EXPECT_EQ (rig.processor.tables.get (5), rig.processor.tables.get (1));
    }
}

} // namespace
