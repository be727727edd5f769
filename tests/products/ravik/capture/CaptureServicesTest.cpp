/*
 * Two services are checked here from construction to destruction: the manager that lists the model
 * files and the engine that runs captures. A manager reads the Models folder when it is built, so
 * the tests put a file in place first and then look at the row's status and error under the
 * manager's lock. The stop tests share one pattern: background work reports through an atomic that
 * outlives its owner, the owner is destroyed once the work has started, and the value 2 shows that
 * the work ended in time.
 */
#include "CaptureEngine.h"
#include "ModelManager.h"
#include "WaitUntilStoppedJob.h"

#include "../RavikTestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace
{

using ravik::capture::CaptureEngine;
using ravik::capture::ModelManager;
using ravik::capture::ModelStatus;

void writeFileOfSize (const juce::File& file, int64_t bytes)
{
    // An output stream opened on an existing file appends to it, so without the delete a second
    // call would add to the first one's bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // A failed ASSERT leaves only this helper, and the calling test carries on.
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (out.writeRepeatedByte (0x5a, (size_t) bytes));
}

TEST (RavikModelManager, HoldsTheSixModelsInOrder)
{
    ModelManager manager;

    struct Row { const char* id; const char* file; int64_t minBytes; };
    // The smallest sizes are 200 KiB for the first file, 20 MiB for each sep- file and 120 MiB for
    // the last. The order counts too, since other tests take models[0] to be "basicpitch".
    const Row rows[] = {
        { "basicpitch", "nmp.onnx", 204800 },
        { "sep-vocals", "umx-vocals.onnx", 20971520 },
        { "sep-drums", "umx-drums.onnx", 20971520 },
        { "sep-bass", "umx-bass.onnx", 20971520 },
        { "sep-other", "umx-other.onnx", 20971520 },
        { "demucs6", "htdemucs_6s_fp16weights.onnx", 125829120 },
    };

    const juce::ScopedLock sl (manager.lock);
    // An ASSERT, because the loop below indexes the models by the rows' count.
    ASSERT_EQ (manager.models.size(), std::size (rows));
    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto& m = manager.models[i];
        EXPECT_EQ (m.id, rows[i].id);
        EXPECT_EQ (m.fileName, rows[i].file);
        EXPECT_EQ (m.minBytes, rows[i].minBytes);
        EXPECT_TRUE (m.displayName.isNotEmpty());
        EXPECT_NE (m.status, ModelStatus::Ready);
    }
    EXPECT_EQ (manager.models[0].displayName, "Basic Pitch (note transcription)");
    EXPECT_EQ (manager.pool.getNumThreads(), juce::SystemStats::getNumCpus());
}

TEST (RavikModelManager, ModelsLiveInTheUsersFolder)
{
    const auto folder = ModelManager::modelsFolder();
    EXPECT_TRUE (folder.isDirectory());
    // Lying under the temporary home keeps the files written and deleted by these tests out of the
    // real user folder.
    EXPECT_TRUE (folder.isAChildOf (ravik_test::TemporaryHome::home()));
    EXPECT_EQ (folder.getFileName(), "Models");
    EXPECT_EQ (folder.getParentDirectory().getFileName(), "Quorlane");

    ModelManager manager;
    EXPECT_EQ (manager.modelPath ("sep-bass"), folder.getChildFile ("umx-bass.onnx"));
    // An unknown id gives an empty File and reads as not ready, with no error raised.
    EXPECT_EQ (manager.modelPath ("no-such-model"), juce::File());
    EXPECT_FALSE (manager.isReady ("no-such-model"));
}

TEST (RavikModelManager, RefreshReadsEachModelFromItsFile)
{
    const auto file = ModelManager::modelsFolder().getChildFile ("nmp.onnx");

    // A size of -1 stands for no file. 204799 is one byte short of the minimum, while 204800
    // passes the size check and gets as far as the runtime message, so the bound is inclusive.
    struct Case { int64_t bytes; const char* error; };
    // Without the inference runtime in this build, no model can be ready, whatever its file.
    const Case cases[] = {
        { -1, "" },
        { 204799, "file is incomplete" },
        { 204800, "ONNX Runtime is not built into this plug-in" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bytes);
        if (c.bytes < 0)
            file.deleteFile();
        else
            writeFileOfSize (file, c.bytes);

        // Built after the file is in place and read without a call to refresh, so it is the
        // construction that looks at the file.
        ModelManager manager;
        const juce::ScopedLock sl (manager.lock);
        EXPECT_EQ (manager.models[0].status, ModelStatus::NotInstalled);
        EXPECT_EQ (manager.models[0].error, c.error);
        EXPECT_FALSE (manager.isReady ("basicpitch"));
    }

    // A busy row is left alone.
    ModelManager manager;
    {
        const juce::ScopedLock sl (manager.lock);
        manager.models[0].status = ModelStatus::Downloading;
        manager.models[0].error = "kept";
    }
    // With its file gone, a row that was read again would turn to NotInstalled with an empty
    // error, so "kept" shows that refresh passed it by.
    file.deleteFile();
    manager.refresh();
    const juce::ScopedLock sl (manager.lock);
    EXPECT_EQ (manager.models[0].status, ModelStatus::Downloading);
    EXPECT_EQ (manager.models[0].error, "kept");
}

TEST (RavikModelManager, DestructionStopsARunningDownload)
{
    struct Download : juce::Thread
    {
        explicit Download (std::atomic<int>& s) : juce::Thread ("ravik model download"), state (s) {}
        void run() override
        {
            state = 1;
            // wait (-1) sleeps until the thread is notified. The loop is there because a wake-up
            // need not be a request to exit.
            while (! threadShouldExit())
                wait (-1);
            // Written after the loop, so 2 means that run() left by itself and was not cut off.
            state = 2;
        }
        // Refers to the test's own atomic, which can still be read once the manager has destroyed
        // the thread.
        std::atomic<int>& state;
    };

    std::atomic<int> state { 0 };
    {
        auto manager = std::make_unique<ModelManager>();
        manager->download = std::make_unique<Download> (state);
        manager->download->startThread();
        while (state.load() == 0)
            juce::Thread::sleep (1);
        manager.reset();
    }
    EXPECT_EQ (state.load(), 2);
}

TEST (RavikCaptureEngine, StartsIdleAndStopsItsJobsOnDestruction)
{
    ModelManager manager;
    auto engine = std::make_unique<CaptureEngine> (manager);

    EXPECT_EQ (&engine->models, &manager);
    EXPECT_FALSE (engine->busy.load());
    EXPECT_FALSE (engine->cancelRequested.load());
    // -1 stands for no score yet, as it does for no selected stem below.
    EXPECT_EQ (engine->fitScore.load(), -1);
    EXPECT_EQ (engine->progress.load(), 0.0f);
    {
        const juce::ScopedLock sl (engine->lock);
        EXPECT_TRUE (engine->status.isEmpty());
        EXPECT_TRUE (engine->songName.isEmpty());
        EXPECT_EQ (engine->songRate, 48000.0);
        EXPECT_EQ (engine->selectedStem, -1);
        EXPECT_TRUE (engine->stems.empty());
        EXPECT_FALSE (engine->result.ok);
    }
    EXPECT_EQ (engine->pool.getNumThreads(), juce::SystemStats::getNumCpus());

    std::atomic<int> state { 0 };
    // Goes straight into the pool, past runJob, so busy is never raised and destruction has to
    // stop the pool itself. The true hands the job to the pool for deletion, which is why its
    // state lives outside it.
    engine->pool.addJob (new qrltest::WaitUntilStoppedJob (state), true);
    qrltest::WaitUntilStoppedJob::waitForStart (state);

    engine.reset();
    EXPECT_EQ (state.load(), 2);
}

} // namespace
