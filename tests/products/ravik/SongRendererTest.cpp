/*
 * Renders small songs to WAV files through the processor or the renderer and checks the message,
 * the samples and what is left in the folder. Most tests go through a fixture that owns a
 * processor and a temporary folder: a song is set, a render is queued on the processor's pool, and
 * the message loop runs until the callback has stored its result. The folder listing is part of
 * the outcome, since a render writes to a temporary file beside its target and must leave none
 * behind. The cancelling and closed-window tests build the request by hand, to control when the
 * render stops or is removed.
 */
#include "RavikProcessor.h"
#include "RavikTestHome.h"
#include "SongRenderer.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <optional>

namespace
{

using ravik::SongRenderer;

// Builds one lane per inner list, from pairs of start and length in seconds; pitch and level are
// the same for each note. An empty inner list gives a lane without notes, an empty outer list a
// song without lanes, and the tests use both as edge cases.
std::shared_ptr<ravik::Song> songOf (const std::vector<std::vector<std::pair<double, double>>>& lanes)
{
    auto song = std::make_shared<ravik::Song>();

    for (const auto& notes : lanes)
    {
        ravik::SongLane lane;
        for (const auto& [start, length] : notes)
            lane.notes.push_back ({ start, length, 60, 0.9f });
        song->lanes.push_back (lane);
    }

    return song;
}

// What a callback reported. It is kept in an optional, so that "no callback yet" stays distinct
// from a reported failure.
struct Result
{
    bool success = false;
    juce::String message;
};

/** A processor with its song, and a temporary folder for the files it renders. */
class SongRender : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The processor goes first because destroying it ends a running render, which could
        // otherwise still be writing in the folder while it is deleted.
        processor.reset();
        folder.deleteRecursively();
    }

    /** Queues a render and runs the message loop until its callback arrives. */
    std::optional<Result> render (int lane, const juce::File& target)
    {
        // The callback shares ownership of the result, so one that arrives after this method has
        // given up still writes to live memory.
        auto result = std::make_shared<std::optional<Result>>();
        processor->renderSongToFile (lane, target, [result] (bool ok, const juce::String& message)
        {
            *result = Result { ok, message };
        });

        // The wait is bounded at 2000 turns of 10 ms, about 20 s. After that the optional comes
        // back empty, which is why callers assert has_value() before they read it.
        for (int i = 0; i < 2000 && ! result->has_value(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return *result;
    }

    // Lists files and folders one level deep, so a leftover of either kind shows up. Sorting makes
    // the comparison independent of the order in which the file system returns the names.
    juce::StringArray filesInFolder() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    // createTempFile only picks an unused name; SetUp makes the folder itself. This member must
    // stay above target, which is derived from it during initialisation.
    juce::File folder = juce::File::createTempFile ("songrender");
    juce::File target = folder.getChildFile ("take.wav");
    std::unique_ptr<RavikProcessor> processor = std::make_unique<RavikProcessor>();

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
};

// The reader takes ownership of the stream, and the true argument has the stream deleted when the
// format cannot open it. A file that is not a WAV gives null, so callers check for that first.
std::unique_ptr<juce::AudioFormatReader> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}

//==============================================================================
TEST_F (SongRender, WritesTheSongAndItsTailAsStereo24BitWav)
{
    // A processor that was never prepared renders at 48000 Hz, a prepared one at its own rate. The
    // unprepared case has to come first, because both cases share one processor and the second
    // prepares it.
    struct Case { double preparedRate; double fileRate; };
    const Case cases[] = { { 0.0, 48000.0 }, { 44100.0, 44100.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preparedRate);
        if (c.preparedRate > 0.0)
            processor->prepareToPlay (c.preparedRate, 256);

        // The last note ends at 1.5 s; the render holds 6 s of tail after it.
        processor->setSong (songOf ({ { { 0.25, 0.5 }, { 1.0, 0.5 } } }));
        // Lane -1 asks for the whole song; 0 and up pick a single lane.
        const auto result = render (-1, target);

        ASSERT_TRUE (result.has_value());
        EXPECT_TRUE (result->success) << result->message;
        EXPECT_EQ (result->message, "Rendered full song to take.wav");

        const auto reader = readWav (target);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_EQ (reader->sampleRate, c.fileRate);
        // 1.5 s of song and 6 s of tail make 7.5 s: 360000 frames at 48000 Hz and 330750 at 44100
        // Hz.
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) std::ceil (7.5 * c.fileRate));

        // The song plays from 0: silence up to the first note, sound from its own sample on.
        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        // The first note at 0.25 s falls on sample 12000 at 48000 Hz and on 11025 at 44100 Hz. The
        // samples before it must be exactly zero, and the next 0.1 s must hold a clear signal.
        const int noteStart = (int) std::floor (0.25 * c.fileRate);
        EXPECT_EQ (audio.getMagnitude (0, noteStart), 0.0f);
        EXPECT_GT (audio.getMagnitude (noteStart, (int) (0.1 * c.fileRate)), 0.01f);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (audio.getSample (ch, i)));

        // The second case renders over the file of the first, so this also shows that replacing it
        // leaves nothing extra.
        EXPECT_EQ (filesInFolder(), juce::StringArray ("take.wav"));
    }
}

TEST (SongRenderFiles, FrameCountIsTheCeilingOfEndPlusTail)
{
    EXPECT_EQ (SongRenderer::totalFrames (10.0, 6.0, 48000.0), 768000);
    EXPECT_EQ (SongRenderer::totalFrames (0.5, 6.0, 44100.0), 286650);
    EXPECT_EQ (SongRenderer::totalFrames (0.00001, 6.0, 48000.0), 288001);
    EXPECT_EQ (SongRenderer::totalFrames (1e6, 6.0, 48000.0), -1);   // beyond what a render supports
}

// A missing song and a song without lanes get the same message, and lane 1 of a one-lane song is
// past the end.
TEST_F (SongRender, RefusalsAreReportedAtOnceAndQueueNothing)
{
    struct Case { std::shared_ptr<ravik::Song> song; int lane; const char* message; };
    const Case cases[] = {
        { nullptr, -1, "No active song to render." },
        { songOf ({}), -1, "No active song to render." },
        { songOf ({ { { 0.0, 1.0 } } }), 1, "No active song lane to render." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        processor->setSong (c.song);

        // A plain local captured by reference is enough here, because a refusal calls back before
        // renderSongToFile returns. The message loop is not run, so a callback that came later
        // would fail the test.
        std::optional<Result> result;
        processor->renderSongToFile (c.lane, target, [&result] (bool ok, const juce::String& m) { result = Result { ok, m }; });

        ASSERT_TRUE (result.has_value());
        EXPECT_FALSE (result->success);
        EXPECT_EQ (result->message, c.message);
        EXPECT_EQ (processor->pool.getNumJobs(), 0);
    }
}

// Bit n of a mask stands for lane n. Muting lane 0 silences the only note, and soloing lane 1
// leaves just a lane that has none, so both end with the same message.
TEST_F (SongRender, NothingAudibleWritesNothing)
{
    struct Case { uint64_t mute, solo; int lane; bool success; const char* message; };

    // Lane 0 holds a note, lane 1 none.
    const Case cases[] = {
        { 0b01, 0, -1, false, "Nothing audible to render (check mute/solo)." },
        { 0, 0b10, -1, false, "Nothing audible to render (check mute/solo)." },
        { 0, 0, 1, false, "The selected lane has no notes." },
        { 0b01, 0b10, 0, true, "Rendered synth lane to take.wav" },   // a lane render ignores the masks
    };

    processor->setSong (songOf ({ { { 0.0, 0.2 } }, {} }));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        // Removes what an earlier case may have written, so the listing below shows this case
        // alone.
        target.deleteFile();
        processor->engine.setLaneMutes (c.mute);
        processor->engine.setLaneSolos (c.solo);

        const auto result = render (c.lane, target);

        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (result->success, c.success);
        EXPECT_EQ (result->message, c.message);
        EXPECT_EQ (filesInFolder(), c.success ? juce::StringArray ("take.wav") : juce::StringArray());
    }
}

TEST_F (SongRender, AFailedRenderKeepsTheEarlierFile)
{
    processor->setSong (songOf ({ { { 0.0, 0.2 } } }));

    // No folder to write in: nothing is created anywhere.
    const auto missing = folder.getChildFile ("gone").getChildFile ("take.wav");
    // The parent folder "gone" does not exist. The render must fail without creating it, which the
    // empty listing confirms.
    auto result = render (-1, missing);
    ASSERT_TRUE (result.has_value());
    EXPECT_FALSE (result->success);
    EXPECT_EQ (result->message, "Could not write the rendered song.");
    EXPECT_TRUE (filesInFolder().isEmpty());

    // A target that cannot be replaced (a folder with a file in it) stays as it was.
    ASSERT_TRUE (target.createDirectory());
    // The file inside keeps the folder from being empty, so a rename cannot put a WAV in its
    // place.
    ASSERT_TRUE (target.getChildFile ("keep.txt").replaceWithText ("earlier"));
    result = render (0, target);
    ASSERT_TRUE (result.has_value());
    EXPECT_FALSE (result->success);
    EXPECT_EQ (result->message, "Could not write the rendered lane.");
    EXPECT_EQ (target.getChildFile ("keep.txt").loadFileAsString(), "earlier");
    // The one remaining entry is the folder itself: the temporary file is removed when the final
    // step fails too.
    EXPECT_EQ (filesInFolder(), juce::StringArray ("take.wav"));
}

TEST_F (SongRender, ASuccessfulRenderReplacesTheEarlierFile)
{
    ASSERT_TRUE (target.replaceWithText ("earlier"));
    processor->setSong (songOf ({ { { 0.0, 0.2 } } }));

    const auto result = render (-1, target);

    ASSERT_TRUE (result.has_value());
    EXPECT_TRUE (result->success);
    // The earlier content was plain text, so a reader that opens shows the file was replaced and
    // not added to.
    const auto reader = readWav (target);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, (juce::int64) std::ceil (6.2 * 48000.0));
    EXPECT_EQ (filesInFolder(), juce::StringArray ("take.wav"));
}

TEST_F (SongRender, CancellingLeavesNoTemporaryFileAndTheTargetUntouched)
{
    ASSERT_TRUE (target.replaceWithText ("earlier"));

    // The renderer is called directly on this thread, so the test decides at which poll to cancel.
    // The state and effect order that come from the processor are filled in by hand.
    SongRenderer::Request request;
    request.song = songOf ({ { { 0.0, 30.0 } } });
    request.target = target;
    request.state = processor->apvts.copyState();
    request.fxOrder = processor->fxOrderString();

    for (bool wholeSong : { true, false })
    {
        request.wholeSong = wholeSong;
        int blocks = 0;
        bool sawTemporary = false;

        // The callback is polled during the render, and returning true cancels it. Here it answers
        // false 20 times and true on the 21st call, by which time the temporary file has to have
        // been seen beside the target.
        const auto outcome = SongRenderer::runSongRender (request, [&]
        {
            sawTemporary = sawTemporary || filesInFolder().size() == 2;
            return ++blocks > 20;
        });

        EXPECT_FALSE (outcome.success);
        EXPECT_EQ (outcome.message, wholeSong ? "Song render cancelled." : "Lane render cancelled.");
        EXPECT_TRUE (sawTemporary);
        EXPECT_EQ (filesInFolder(), juce::StringArray ("take.wav"));
        EXPECT_EQ (target.loadFileAsString(), "earlier");
    }
}

TEST_F (SongRender, ClosingThePluginCancelsARunningRender)
{
    // Ten minutes of song keep the render busy long enough to be closed while it runs.
    processor->setSong (songOf ({ { { 0.0, 600.0 } } }));

    auto result = std::make_shared<std::optional<Result>>();
    processor->renderSongToFile (-1, target, [result] (bool ok, const juce::String& m) { *result = Result { ok, m }; });

    // Wait until the job has its temporary file open, then close the plug-in.
    for (int i = 0; i < 2000 && filesInFolder().isEmpty(); ++i)
        juce::Thread::sleep (1);

    ASSERT_EQ (filesInFolder().size(), 1);
    // The listing right after this must be empty, so destroying the processor has to wait until
    // the job has stopped and removed its file.
    processor.reset();
    EXPECT_TRUE (filesInFolder().isEmpty());

    // The report is awaited after the processor is gone, so the callback must not depend on it.
    for (int i = 0; i < 100 && ! result->has_value(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    ASSERT_TRUE (result->has_value());
    EXPECT_FALSE ((*result)->success);
    EXPECT_EQ ((*result)->message, "Song render cancelled.");
}

TEST_F (SongRender, NoCallbackReachesTheEditorOfAClosedWindow)
{
    // A render queued from an editor reports only while that editor exists; one queued from
    // elsewhere always reports, also when it is removed from the pool before it ran.
    struct Case { bool fromEditor, editorDeleted, removedBeforeRunning; bool called; const char* message; };
    const Case cases[] = {
        { true, false, false, true, "Nothing audible to render (check mute/solo)." },
        { true, true, false, false, "" },
        { true, true, true, false, "" },
        { false, false, true, true, "Song render cancelled." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.fromEditor << c.editorDeleted << c.removedBeforeRunning);
        auto editor = std::make_unique<juce::Component>();
        auto result = std::make_shared<std::optional<Result>>();

        SongRenderer::Request request;
        request.song = songOf ({ {} });   // nothing to play: the job ends at once
        request.target = target;
        request.onDone = [result] (bool ok, const juce::String& m) { *result = Result { ok, m }; };
        // Tells a render whose editor has been deleted, which must stay quiet, from one that never
        // had an editor, which must still report.
        request.queuedFromEditor = c.fromEditor;
        if (c.fromEditor)
            request.editor = editor.get();

        {
            // With a single thread, the blocking job below holds back the render queued after it.
            juce::ThreadPool pool (1);
            juce::WaitableEvent release;

            if (c.removedBeforeRunning)
                pool.addJob ([&release] { release.wait (5000); });   // keeps the render queued

            SongRenderer::queue (pool, std::move (request));

            if (c.editorDeleted)
                editor.reset();

            if (c.removedBeforeRunning)
            {
                // The blocker must be running before the render is removed, and is released only
                // afterwards. In another order the render could start, and the case would no
                // longer test removal from the queue.
                while (! pool.isJobRunning (pool.getJob (0)))
                    juce::Thread::yield();
                pool.removeJob (pool.getJob (1), true, 1000);
                release.signal();
            }

            // Destroying a pool interrupts its jobs, which would turn a normal finish into a
            // cancelled one. The event is also destroyed before the pool, so the blocker has to be
            // done with it by now.
            while (pool.getNumJobs() > 0)
                juce::Thread::yield();
        }

        // Up to 100 ms of messages also gives an unwanted callback time to show itself in the
        // cases that expect none.
        for (int i = 0; i < 20 && ! result->has_value(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        ASSERT_EQ (result->has_value(), c.called);

        if (c.called)
        {
            EXPECT_EQ ((*result)->message, c.message);
        }
    }
}

// The fresh part is a UUID as 32 hexadecimal digits without dashes, which puts the version digit
// at index 12. Two calls for one target must differ, so that two renders to it do not share a
// temporary file.
TEST (SongRenderFiles, TemporaryFilesSitNextToTheTargetWithAFreshName)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto target = folder.getChildFile ("take.wav");
    const auto a = SongRenderer::temporaryFileFor (target);
    const auto b = SongRenderer::temporaryFileFor (target);

    EXPECT_EQ (a.getParentDirectory(), folder);
    EXPECT_NE (a, b);
    EXPECT_TRUE (a.getFileName().startsWith ("take.wav.part-"));
    const auto digits = a.getFileName().fromFirstOccurrenceOf (".part-", false, false);
    EXPECT_EQ (digits.length(), 32);
    EXPECT_TRUE (digits.containsOnly ("0123456789abcdef"));
    EXPECT_EQ (digits[12], '4');   // version 4
}

} // namespace
