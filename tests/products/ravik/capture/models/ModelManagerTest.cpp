/*
 * Exercises how ModelManager judges model files on disk: at start-up, on refresh, when moving them
 * in from a legacy folder and on import. Tests write files of a chosen size and validity, let a
 * manager check them on its background pool, wait for that work, and then compare the row and the
 * file contents. Verdicts belong to a file version and are shared across the process, not held by
 * one manager. That is why tests build second managers to see a verdict reused, and change a
 * file's size or time to force a new check.
 */
#include "ModelManager.h"
#include "ModelTestSupport.h"

#include "../../RavikTestHome.h"

#include <gtest/gtest.h>

namespace
{

using ravik::capture::ModelManager;
using ravik::capture::ModelStatus;
namespace tiny = ravik_test::onnx;

// Size floor for nmp.onnx: a smaller file is reported as incomplete and its graph is not judged.
constexpr int64_t basicPitchMinimum = 204800;
// Size floor for the separator models, 20971520 bytes; an import below it is refused as too small
// even if its graph is valid.
constexpr int64_t separatorMinimum = 20 * 1024 * 1024;

// Adds nothing to the base fixture; it gives these tests their suite name.
class ModelManagerTest : public ravik_test::ModelManagerTestBase
{
};

TEST_F (ModelManagerTest, RefreshShowsAFileReadyOnlyOnceItsGraphPassed)
{
    const auto file = models.getChildFile ("nmp.onnx");

    struct Case
    {
        const char* name;
        int64_t bytes;              // < 0: no file
        bool validModel;
        int status;
        const char* errorStart;
    };
    // The floor is inclusive: 204799 bytes counts as not installed, while 204800 bytes goes on to
    // the graph check, which alone decides between Ready and Failed.
    const Case cases[] = {
        { "missing", -1, false, ModelStatus::NotInstalled, "" },
        { "one byte short", basicPitchMinimum - 1, false, ModelStatus::NotInstalled, "file is incomplete" },
        { "valid model", basicPitchMinimum, true, ModelStatus::Ready, "" },
        { "large enough but no model", basicPitchMinimum, false, ModelStatus::Failed, "ONNX load failed: " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file.deleteFile();
        if (c.bytes >= 0)
        {
            ASSERT_TRUE (c.validModel ? tiny::writeModel (file, tiny::basicPitchModel(), c.bytes)
                                      : tiny::writeJunk (file, c.bytes));
        }

        ModelManager manager (options());
        const auto first = row (manager, "basicpitch");
        if (c.bytes >= basicPitchMinimum)
        {
            // A file never checked in this process is not trusted on sight: it is being checked,
            // or (on a quick pool) already has its verdict.
            EXPECT_TRUE (first.status == ModelStatus::Importing || first.status == c.status) << first.status;
        }
        ASSERT_TRUE (manager.waitForBackgroundWork (20000));
        // Refreshing over an unchanged file must keep the verdict that the background check
        // reached.
        manager.refresh();

        const auto settled = row (manager, "basicpitch");
        EXPECT_EQ (settled.status, c.status);
        EXPECT_TRUE (settled.error.startsWith (c.errorStart)) << settled.error;
        EXPECT_EQ (manager.isReady ("basicpitch"), c.status == ModelStatus::Ready);

        // A new manager (as after a restart) reuses the verdict on the same file version at once.
        ModelManager again (options());
        // Read without waiting for background work, so the status can only come from the verdict
        // already stored for this file version.
        EXPECT_EQ (row (again, "basicpitch").status, c.status);
        EXPECT_EQ (row (again, "basicpitch").error, settled.error);
    }

    // The rejected file stays Failed until it goes away.
    file.deleteFile();
    ModelManager manager (options());
    EXPECT_EQ (row (manager, "basicpitch").status, ModelStatus::NotInstalled);
}

TEST_F (ModelManagerTest, AChangedFileIsCheckedAgain)
{
    const auto file = models.getChildFile ("nmp.onnx");
    ASSERT_TRUE (tiny::writeModel (file, tiny::basicPitchModel(), basicPitchMinimum));

    ModelManager manager (options());
    ASSERT_TRUE (manager.waitForBackgroundWork (20000));
    ASSERT_EQ (row (manager, "basicpitch").status, ModelStatus::Ready);

    // Ten bytes longer than the valid model, so the change shows in the size even if both writes
    // get the same timestamp.
    ASSERT_TRUE (tiny::writeJunk (file, basicPitchMinimum + 10));
    manager.refresh();
    // Either Importing or Failed is right here, depending on how fast the pool is. What must not
    // survive is the old Ready.
    EXPECT_NE (row (manager, "basicpitch").status, ModelStatus::Ready);
    ASSERT_TRUE (manager.waitForBackgroundWork (20000));
    EXPECT_EQ (row (manager, "basicpitch").status, ModelStatus::Failed);
}

// A model seen while it was still being copied fails its check; once the copy is complete (its
// size or time changed) the Failed row is checked again and becomes Ready, without a restart.
TEST_F (ModelManagerTest, AFailedRowIsCheckedAgainOnceItsFileChanges)
{
    const auto file = models.getChildFile ("nmp.onnx");
    ASSERT_TRUE (tiny::writeJunk (file, basicPitchMinimum));   // the first part of a copy

    ModelManager manager (options());
    ASSERT_TRUE (manager.waitForBackgroundWork (20000));
    manager.refresh();
    ASSERT_EQ (row (manager, "basicpitch").status, ModelStatus::Failed);

    // The same file again: the failure stays.
    manager.refresh();
    ASSERT_TRUE (manager.waitForBackgroundWork (20000));
    EXPECT_EQ (row (manager, "basicpitch").status, ModelStatus::Failed);

    struct Case { const char* name; bool sameSize; };
    for (const auto& c : { Case { "larger", false }, Case { "same size, newer time", true } })
    {
        SCOPED_TRACE (c.name);
        // Each pass has to begin from a Failed row. On the second pass the file is still the
        // 208896-byte valid model left by the first, so junk is written over it again.
        ASSERT_TRUE (tiny::writeJunk (file, basicPitchMinimum));
        manager.refresh();
        ASSERT_TRUE (manager.waitForBackgroundWork (20000));
        manager.refresh();
        ASSERT_EQ (row (manager, "basicpitch").status, ModelStatus::Failed);

        ASSERT_TRUE (tiny::writeModel (file, tiny::basicPitchModel(), c.sameSize ? basicPitchMinimum : basicPitchMinimum + 4096));
        // In the same-size case both files are 204800 bytes and only the time tells them apart.
        // Moving it 5 seconds ahead keeps them distinct even when both writes fall within one
        // clock tick.
        file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
        manager.refresh();
        ASSERT_TRUE (manager.waitForBackgroundWork (20000));
        manager.refresh();
        EXPECT_EQ (row (manager, "basicpitch").status, ModelStatus::Ready);
        EXPECT_TRUE (manager.isReady ("basicpitch"));
    }
}

// Calls the static validator directly, without a manager or its rows. The id picks which graph
// shape is demanded, so the same graph can pass for one id and fail for another; an id with no
// rule of its own only needs a model that loads.
TEST_F (ModelManagerTest, ValidationChecksEachFeaturesGraph)
{
    struct Case
    {
        const char* id;
        std::string model;
        const char* error;          // empty: valid
    };
    // Kept in a named string because the cases store its c_str() pointer, which must stay valid
    // for as long as they are used.
    const std::string separatorText =
        "incompatible separator graph (expected frames x 1 x 2 x bins or 1 x 2 x bins x frames, with 513/2049 bins)";
    const Case cases[] = {
        { "basicpitch", tiny::basicPitchModel(), "" },
        { "basicpitch", tiny::basicPitchModel (172, 173), "incompatible Basic Pitch graph (note/onset frame counts differ)" },
        { "basicpitch", tiny::separatorModel ({ 1, 2, 513, -1 }, { 1, 2, 513, -1 }),
          "incompatible Basic Pitch graph (needs one audio input and note/onset outputs)" },
        { "sep-vocals", tiny::separatorModel ({ -1, 1, 2, 2049 }, { -1, 1, 2, 2049 }), "" },
        { "sep-other", tiny::separatorModel ({ 1, 2, 513, -1 }, { 1, 2, 513, -1 }), "" },
        { "sep-bass", tiny::separatorModel ({ -1, 1, 2, 1025 }, { -1, 1, 2, 1025 }), separatorText.c_str() },
        { "sep-drums", tiny::basicPitchModel(), separatorText.c_str() },
        { "demucs6", tiny::demucsModel(), "" },
        { "demucs6", tiny::separatorModel ({ -1, 1, 2, 2049 }, { -1, 1, 2, 2049 }), "incompatible HT-Demucs 6-stem graph" },
        { "anything-else", tiny::castModel (3), "" },
    };

    const auto file = models.getChildFile ("candidate.onnx");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + c.error);
        ASSERT_TRUE (tiny::writeModel (file, c.model));
        juce::String error;
        EXPECT_EQ (ModelManager::validateModelFile (file, c.id, error), juce::String (c.error).isEmpty());
        // Compares the whole message, so a valid model must also leave the error empty.
        EXPECT_EQ (error, c.error);
    }

    // Even an id without a shape rule needs a file that the runtime can load.
    ASSERT_TRUE (tiny::writeJunk (file, 5000));
    juce::String error;
    EXPECT_FALSE (ModelManager::validateModelFile (file, "anything-else", error));
    EXPECT_TRUE (error.startsWith ("ONNX load failed: ")) << error;
}

TEST (ModelManagerShapes, SeparatorLayouts)
{
    struct Case { std::vector<int64_t> shape; bool ok; };
    // A dimension of -1 is dynamic and fits any position. { 64, 1, 2, 2049 } has frames first and
    // bins last, { 1, 2, 513, 64 } has bins third and frames last. 1025 bins, swapped middle axes,
    // or a rank of 3 or 5 are refused.
    const Case cases[] = {
        { { 64, 1, 2, 2049 }, true }, { { -1, -1, -1, -1 }, true }, { { 1, 2, 513, 64 }, true },
        { { 64, 1, 2, 1025 }, false }, { { 64, 2, 1, 513 }, false }, { { 1, 2, 513 }, false },
        { { 1, 1, 2, 513, 1 }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ModelManager::isSeparatorShape (c.shape), c.ok) << ::testing::PrintToString (c.shape);
}

TEST_F (ModelManagerTest, LegacyModelsMoveInOnlyWhenLargerAndValid)
{
    struct Case
    {
        const char* name;
        int64_t userBytes;          // the valid model already in the user's folder
        int64_t legacyBytes;
        bool legacyValid;
        bool replaced;
    };
    // In the last case 3 MiB of junk beats the user's 1 MiB model on size, so being larger is not
    // enough to replace it.
    const Case cases[] = {
        { "larger valid copy", 1024 * 1024, separatorMinimum, true, true },
        // The user's model is large enough to be checked at start-up; the larger one still wins.
        { "larger valid copy over a usable model", separatorMinimum, separatorMinimum + 1024 * 1024, true, true },
        { "smaller copy", 1024 * 1024, 512 * 1024, true, false },
        { "larger copy that is no model", 1024 * 1024, 3 * 1024 * 1024, false, false },
    };

    const auto separator = tiny::separatorModel ({ -1, 1, 2, 2049 }, { -1, 1, 2, 2049 });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The migration runs once per process for a pair of folders: every case gets its own.
        models = root.getChildFile (juce::String ("models ") + c.name);
        // options() reads these two fixture members, so both must be set before the case's manager
        // is created.
        legacy = root.getChildFile (juce::String ("legacy ") + c.name);
        ASSERT_TRUE (models.createDirectory());
        ASSERT_TRUE (legacy.createDirectory());

        const auto user = models.getChildFile ("umx-bass.onnx");
        const auto old = legacy.getChildFile ("umx-bass.onnx");
        ASSERT_TRUE (tiny::writeModel (user, separator, c.userBytes));
        ASSERT_TRUE (c.legacyValid ? tiny::writeModel (old, separator, c.legacyBytes) : tiny::writeJunk (old, c.legacyBytes));
        const auto before = contentOf (user);

        {
            // Lives in its own scope so that the manager is gone, and no longer touches the
            // folder, before the files are compared.
            ModelManager manager (options());
            ASSERT_TRUE (manager.waitForBackgroundWork (30000));
            // In the cases without a replacement the user's file stays at 1 MiB, below the
            // separator floor, so Ready is not expected there.
            if (c.replaced)
            {
                EXPECT_EQ (row (manager, "sep-bass").status, ModelStatus::Ready);
            }
        }

        // The legacy and user files differ in size in each case, so equal contents afterwards can
        // only come from the copy.
        EXPECT_EQ (contentOf (user) == contentOf (old), c.replaced);
        EXPECT_EQ (contentOf (user) == before, ! c.replaced);
        EXPECT_TRUE (old.existsAsFile()) << "the legacy folder is only read";
        EXPECT_TRUE (temporaryFiles().isEmpty()) << temporaryFiles().joinIntoString (", ");

        // Once per process: a second manager does not copy again.
        ASSERT_TRUE (tiny::writeModel (old, separator, c.legacyBytes + 4096));
        ModelManager second (options());
        ASSERT_TRUE (second.waitForBackgroundWork (30000));
        // After a replacement the user's file has the old legacy size and the legacy file is now
        // 4096 bytes larger. A second migration would make the sizes equal.
        EXPECT_NE (user.getSize(), old.getSize());
    }
}

TEST_F (ModelManagerTest, ImportsReplaceTheModelOnlyWithAValidatedFile)
{
    const auto target = models.getChildFile ("umx-vocals.onnx");
    const auto separator = tiny::separatorModel ({ -1, 1, 2, 2049 }, { -1, 1, 2, 2049 });
    ASSERT_TRUE (tiny::writeModel (target, separator, separatorMinimum));

    ModelManager manager (options());
    ASSERT_TRUE (manager.waitForBackgroundWork (20000));
    ASSERT_EQ (row (manager, "sep-vocals").status, ModelStatus::Ready);
    const auto original = contentOf (target);

    struct Case
    {
        const char* name;
        int64_t bytes;
        bool validModel;
        int status;
        const char* errorStart;
        bool replaces;
    };
    // The 10 MiB file has a valid graph, so its refusal shows the size rule at work; the junk is
    // exactly at the floor, so it is refused for its content. The replacing case comes last
    // because the others expect the target to equal the original.
    const Case cases[] = {
        { "10 MiB", 10 * 1024 * 1024, true, ModelStatus::Failed, "file too small", false },
        { "no model", separatorMinimum, false, ModelStatus::Failed, "ONNX load failed: ", false },
        { "valid and larger", separatorMinimum + 4096, true, ModelStatus::Ready, "", true },
    };

    const auto source = root.getChildFile ("picked model.onnx");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.validModel ? tiny::writeModel (source, separator, c.bytes) : tiny::writeJunk (source, c.bytes));

        manager.importInBackground ("sep-vocals", source);
        ASSERT_TRUE (manager.waitForBackgroundWork (20000));

        const auto r = row (manager, "sep-vocals");
        // After a refused import the row shows Failed although the target still holds the earlier
        // valid model. A Failed row does accept the next import, which the following case relies
        // on.
        EXPECT_EQ (r.status, c.status);
        EXPECT_TRUE (r.error.startsWith (c.errorStart)) << r.error;
        EXPECT_EQ (contentOf (target) == contentOf (source), c.replaces);
        EXPECT_EQ (contentOf (target) == original, ! c.replaces);
        EXPECT_TRUE (temporaryFiles().isEmpty()) << temporaryFiles().joinIntoString (", ");
    }

    // A busy row takes no import.
    {
        const juce::ScopedLock sl (manager.lock);
        // Row 1 is "sep-vocals". The status is forced under the lock, with no job behind it, so
        // nothing will reset it.
        manager.models[1].status = ModelStatus::Importing;
    }
    manager.importInBackground ("sep-vocals", source);
    // The refusal happens before anything is queued, so the pool stays empty.
    EXPECT_EQ (manager.pool.getNumJobs(), 0);
    EXPECT_EQ (row (manager, "sep-vocals").status, ModelStatus::Importing);

    // The imported file's version counts as checked: a new manager shows it Ready at once.
    ModelManager again (options());
    EXPECT_EQ (row (again, "sep-vocals").status, ModelStatus::Ready);
    EXPECT_FALSE (manager.importModel ("no-such-model", source));
}

TEST_F (ModelManagerTest, DestructionStopsAnImportAndLeavesNoTemporaryFile)
{
    const auto source = root.getChildFile ("big.onnx");
    // 130 MiB makes it likely that the import is still at work when the manager is destroyed.
    // Being junk, the file must not end up in place even if the import gets to its end.
    ASSERT_TRUE (tiny::writeJunk (source, 130 * 1024 * 1024));

    auto manager = std::make_unique<ModelManager> (options());
    manager->importInBackground ("demucs6", source);
    manager.reset();   // returns once the import has stopped, wherever it was

    EXPECT_TRUE (temporaryFiles().isEmpty()) << temporaryFiles().joinIntoString (", ");
    EXPECT_FALSE (models.getChildFile ("htdemucs_6s_fp16weights.onnx").exists());
}

} // namespace
