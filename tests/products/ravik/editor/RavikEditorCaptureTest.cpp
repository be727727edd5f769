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
    explicit CaptureRig (bool simple) : EditorRig (simple)
    {
        server.route ("/model", { 404, "missing" });
        const juce::ScopedLock sl (processor.modelManager.lock);
        for (auto& model : processor.modelManager.models)
            if (! model.url.isEmpty())
                model.url = juce::URL (server.url ("/model"));
    }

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
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            if (! processor.captureEngine.busy.load())
            {
                juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
                return true;
            }
        }
        return false;
    }

    static juce::File scratch (const juce::String& name)
    {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ravik-editor-capture");
        folder.createDirectory();
        return folder.getChildFile (name);
    }

    /** A few seconds of the known bass and lead lanes, rendered through the synthesiser once. */
    static juce::File songFile()
    {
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
        silence.clear();
        capturetest::writeWav (silence, 48000.0, f);
        return f;
    }

    ravik_test::LoopbackHttpServer server;
};

TEST (RavikEditorCapture, DropTakesTheFirstSongFile)
{
    struct Case { juce::StringArray files; juce::String expected; };
    const Case cases[] = {
        { { "/tmp/notes.txt", "/tmp/song.wav" }, "/tmp/song.wav" },
        { { "/tmp/a.MP3", "/tmp/b.wav" }, "/tmp/a.MP3" },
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

    rig.editor->filesDropped ({ CaptureRig::scratch ("notes.txt").getFullPathName(), song.getFullPathName() }, 10, 10);
    EXPECT_TRUE (rig.editor->isSimpleCaptureRunning());
    EXPECT_FALSE (rig.editor->getLoadSongButton().isVisible());
    EXPECT_TRUE (rig.editor->getCancelButton().isVisible());
    ASSERT_TRUE (rig.waitUntilIdle (60000));

    const auto published = rig.processor.engine.songSnapshot();
    ASSERT_NE (published, nullptr);
    ASSERT_FALSE (published->lanes.empty());
    const int instruments = rig.processor.captureEngine.instrumentCount();
    const auto line = rig.editor->getProgressLabel().getText();
    EXPECT_TRUE (line.startsWith ("FIT SCORE ")) << line;
    EXPECT_TRUE (line.endsWith (" / 100 / ACCEPTED / " + juce::String (instruments)
                                + (instruments == 1 ? " instrument" : " instruments") + " ready / keys play the capture"))
        << line;
    EXPECT_TRUE (rig.editor->isKeyboardShown());
    EXPECT_TRUE (rig.editor->getKeysButton().getToggleState());
    EXPECT_EQ (rig.editor->getLaneIndex(), 0);
    EXPECT_EQ (rig.processor.engine.keyboardLane(), 0);

    // The captured note sounds on its own shortly after, and is released when the editor goes.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    const int note = rig.editor->getPendingSynthNote();
    ASSERT_GE (note, 0);
    EXPECT_TRUE (rig.processor.keyboardState.isNoteOn (1, note));
    rig.editor.reset();
    EXPECT_FALSE (rig.processor.keyboardState.isNoteOn (1, note));
}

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

TEST (RavikEditorCapture, SilenceEndsOnTheCapturesFailureLine)
{
    CaptureRig rig (true);
    rig.editor->loadSong (CaptureRig::silentFile());
    ASSERT_TRUE (rig.waitUntilIdle (30000));
    EXPECT_FALSE (rig.editor->isSimpleCaptureRunning());
    EXPECT_TRUE (rig.editor->getProgressLabel().getText().startsWith ("Couldn't find playable notes"))
        << rig.editor->getProgressLabel().getText();
    EXPECT_TRUE (rig.editor->getProgressLabel().isVisible());
    EXPECT_TRUE (rig.editor->getLoadSongButton().isVisible());
    EXPECT_EQ (rig.processor.engine.songSnapshot(), nullptr);
}

TEST (RavikEditorCapture, LoadSongIgnoresWhatItCannotStart)
{
    CaptureRig rig (false);
    rig.editor->selectTab (RavikEditor::synthTab);

    // A folder or a missing path sets nothing.
    for (const auto& target : { CaptureRig::scratch (""), CaptureRig::scratch ("missing.wav") })
    {
        rig.editor->loadSong (target);
        EXPECT_EQ (rig.editor->getCurrentTab(), RavikEditor::synthTab);
        EXPECT_FALSE (rig.processor.captureEngine.busy.load());
    }

    // While a capture runs, a second song changes nothing about the editor.
    std::atomic<bool> release { false };
    rig.processor.captureEngine.runJob ([&release] {
        while (! release.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });
    rig.processor.captureEngine.songBuildState.store (2);
    rig.editor->loadSong (CaptureRig::songFile());
    EXPECT_EQ (rig.editor->getCurrentTab(), RavikEditor::synthTab);
    EXPECT_EQ (rig.processor.captureEngine.songBuildState.load(), 2);
    EXPECT_FALSE (rig.editor->isSummaryShown());
    release = true;
    ASSERT_TRUE (rig.waitUntilIdle (5000));
    EXPECT_EQ (rig.processor.engine.songSnapshot(), nullptr);

    // On SONG a capture stays there.
    rig.editor->selectTab (RavikEditor::songTab);
    rig.editor->loadSong (CaptureRig::silentFile());
    EXPECT_EQ (rig.editor->getCurrentTab(), RavikEditor::songTab);
}

TEST (RavikEditorCapture, WithTheRuntimeMissingModelsAreNoticedAndTheTranscriberFetched)
{
    if (! ravik::capture::ModelManager::isRuntimeAvailable())
        GTEST_SKIP() << "the inference library is not beside this binary";

    CaptureRig rig (true);
    {
        const juce::ScopedLock sl (rig.processor.modelManager.lock);
        for (auto& model : rig.processor.modelManager.models)
            model.status = (model.id == "sep-vocals" || model.id == "sep-drums") ? ravik::capture::ModelStatus::Ready
                                                                                  : ravik::capture::ModelStatus::NotInstalled;
    }
    rig.editor->loadSong (CaptureRig::silentFile());
    EXPECT_EQ (rig.editor->getSummaryLabel().getText(),
               "Using built-in separation. Optional higher-quality models are under Capture > Advanced Models.");
    EXPECT_TRUE (rig.editor->isSummaryShown());

    // The transcriber's download goes to the loopback server and fails there.
    const auto until = juce::Time::getMillisecondCounter() + 10000;
    while (rig.server.connections() == 0 && juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_GE (rig.server.connections(), 1);
    rig.waitUntilIdle (20000);
}

TEST (RavikEditorCapture, CancelAsksTheRunningCaptureToStop)
{
    CaptureRig rig (true);
    rig.editor->loadSong (CaptureRig::songFile());
    rig.editor->cancelCapture();
    EXPECT_EQ (rig.editor->getProgressLabel().getText(), "Stopping...");
    ASSERT_TRUE (rig.waitUntilIdle (30000));
    EXPECT_FALSE (rig.editor->isSimpleCaptureRunning());
    EXPECT_EQ (rig.processor.engine.songSnapshot(), nullptr);
}

} // namespace
