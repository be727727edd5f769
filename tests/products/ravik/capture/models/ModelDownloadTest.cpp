/*
 * Runs ModelManager downloads against a loopback HTTP server and checks that the model in place
 * changes only after a transfer that both completed and passed validation. The fixture keeps one
 * valid model as bytes, the tests publish it or damaged forms of it under routes, and a manager
 * whose options name one route fetches it while the test polls the row. Outcomes are read from the
 * row, the models folder and the server's connection and byte counters.
 */
#include "LoopbackHttpServer.h"
#include "ModelManager.h"
#include "ModelTestSupport.h"

#include "../../RavikTestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

using ravik::capture::ModelManager;
using ravik::capture::ModelStatus;
using Response = ravik_test::LoopbackHttpServer::Response;
namespace tiny = ravik_test::onnx;

constexpr int64_t basicPitchMinimum = 204800;

// The length is passed explicitly, so zero bytes inside a model do not cut the string short.
std::string fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

class ModelDownloadTest : public ravik_test::ModelManagerTestBase
{
protected:
    void SetUp() override
    {
        // Must come first: it creates the root folder that the scratch model below is written to.
        ModelManagerTestBase::SetUp();
        // Only the loopback server may answer.
        for (const auto* name : { "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
            ::unsetenv (name);
        ASSERT_TRUE (server.isListening());

        const auto scratch = root.getChildFile ("served.onnx");
        ASSERT_TRUE (tiny::writeModel (scratch, tiny::basicPitchModel(), basicPitchMinimum));
        goodModel = fileBytes (scratch);
        scratch.deleteFile();
    }

    ModelManager::Options downloadFrom (const std::string& path, int timeoutMs = 5000)
    {
        auto o = options();
        o.basicPitchUrl = juce::URL (server.url (path));
        o.downloadTimeoutMs = timeoutMs;
        // 4 MiB leaves ample room for the 204800-byte good model, yet stops a body that never
        // ends.
        o.maxDownloadBytes = 4 * 1024 * 1024;
        return o;
    }

    juce::File target() const { return models.getChildFile ("nmp.onnx"); }

    // A fixture member, so it outlives the managers that are local to a test body.
    ravik_test::LoopbackHttpServer server;
    std::string goodModel;
};

TEST_F (ModelDownloadTest, OnlyAValidatedDownloadReplacesTheModel)
{
    // 300000 bytes is above the 204800-byte minimum, so this body gets as far as the graph check
    // and fails there, not as a failed download.
    const std::string junk (300000, 'j');
    server.route ("/good", { 200, goodModel });
    server.route ("/short", { 200, goodModel.substr (0, 1000) });
    server.route ("/truncated", { 200, goodModel.substr (0, 1000), (int64_t) goodModel.size() });
    server.route ("/junk", { 200, junk });
    server.route ("/endless", { 200, goodModel, -1, true });
    // Announces 1 TiB against the 4 MiB cap while carrying only 1000 bytes. The int64_t is needed
    // because the shift would overflow a 32-bit int.
    server.route ("/announced-too-large", { 200, goodModel.substr (0, 1000), int64_t (1) << 40 });
    // A few bytes, then silence: the transfer's speed drops below the floor at once.
    server.route ("/stalled", { 200, goodModel.substr (0, 50), (int64_t) goodModel.size(), false, true });

    struct Case
    {
        const char* path;
        int status;
        const char* errorStart;
    };
    // "/good" has to stay last: it replaces the target, and the failing cases compare the target
    // with the original.
    const Case cases[] = {
        { "/missing", ModelStatus::Failed, "download failed" },
        { "/short", ModelStatus::Failed, "download failed" },
        { "/truncated", ModelStatus::Failed, "download failed" },
        { "/junk", ModelStatus::Failed, "ONNX load failed: " },
        { "/endless", ModelStatus::Failed, "download failed" },
        { "/announced-too-large", ModelStatus::Failed, "download failed" },
        { "/stalled", ModelStatus::Failed, "download failed" },
        { "/good", ModelStatus::Ready, "" },
    };

    // An earlier, different valid model sits in place; only the good download may replace it.
    ASSERT_TRUE (tiny::writeModel (target(), tiny::basicPitchModel(), basicPitchMinimum + 512));
    // This model is 205312 bytes, 512 more than goodModel, so the two contents cannot be mistaken
    // for each other.
    const auto original = contentOf (target());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // The server's counter runs on across cases, so each case measures the difference.
        const auto sentBefore = server.bytesSent();
        ModelManager manager (downloadFrom (c.path, 1000));
        // The model already in place is checked in the background first. A row that is still busy
        // would ignore startDownload.
        ASSERT_TRUE (manager.waitForBackgroundWork (20000));

        manager.startDownload ("basicpitch");
        ASSERT_TRUE (waitWhile (manager, "basicpitch", ModelStatus::Downloading));

        const auto r = row (manager, "basicpitch");
        EXPECT_EQ (r.status, c.status);
        EXPECT_TRUE (r.error.startsWith (c.errorStart)) << r.error;
        EXPECT_TRUE (temporaryFiles().isEmpty()) << temporaryFiles().joinIntoString (", ");
        if (c.status == ModelStatus::Ready)
        {
            EXPECT_EQ (fileBytes (target()), goodModel);
        }
        else
        {
            EXPECT_EQ (contentOf (target()), original) << "a failed download leaves the old model as it was";
        }
        // The cap stops an endless body after a few MiB.
        EXPECT_LT (server.bytesSent() - sentBefore, 64 * 1024 * 1024);
    }
}

TEST_F (ModelDownloadTest, OneDownloadAtATimeAndDestructionStopsAStalledOne)
{
    server.route ("/stalled", { 200, goodModel.substr (0, 1000), (int64_t) goodModel.size(), false, true });

    std::atomic<int> reports { 0 };
    std::atomic<bool> destroyed { false };
    std::atomic<bool> reportedBeforeDestructionEnded { false };
    juce::String reportedError;

    auto o = downloadFrom ("/stalled", 60000);   // far longer than the test may take
    // Captures locals by reference; they are declared before the manager, so they still exist when
    // its destructor triggers this call.
    o.onDownloadFinished = [&] (const juce::String& id, bool ok, const juce::String& error)
    {
        EXPECT_EQ (id, "basicpitch");
        EXPECT_FALSE (ok);
        reportedError = error;
        reportedBeforeDestructionEnded = ! destroyed.load();
        ++reports;
    };

    auto manager = std::make_unique<ModelManager> (o);
    manager->startDownload ("basicpitch");
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    // Waits for the connection so that destruction below interrupts a transfer that is really
    // under way.
    while (server.connections() == 0 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (5);
    ASSERT_EQ (server.connections(), 1);

    manager->startDownload ("basicpitch");
    // A second manager on the same folder (another plug-in instance) may not write the same file.
    ModelManager other (downloadFrom ("/stalled", 60000));
    other.startDownload ("basicpitch");
    // Gives a wrongly started second download time to connect before the count is read.
    juce::Thread::sleep (100);
    EXPECT_EQ (server.connections(), 1) << "a second download does not start while one runs";
    EXPECT_EQ (row (*manager, "basicpitch").status, ModelStatus::Downloading);
    EXPECT_EQ (row (other, "basicpitch").status, ModelStatus::NotInstalled);

    const auto started = juce::Time::getMillisecondCounter();
    manager.reset();
    destroyed = true;
    // With a 60000 ms timeout, finishing within 5 seconds shows that the destructor cancelled the
    // transfer and did not wait for it to time out.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u);
    EXPECT_EQ (reports.load(), 1);
    EXPECT_TRUE (reportedBeforeDestructionEnded.load());
    EXPECT_EQ (reportedError, "download failed");
    EXPECT_TRUE (temporaryFiles().isEmpty()) << temporaryFiles().joinIntoString (", ");
}

TEST_F (ModelDownloadTest, RowsWithoutAddressOrBusyRowsDoNotDownload)
{
    ModelManager manager (downloadFrom ("/good"));
    // downloadFrom sets an address for Basic Pitch only, so this row has nothing to fetch.
    manager.startDownload ("sep-vocals");
    manager.startDownload ("no-such-model");
    {
        const juce::ScopedLock sl (manager.lock);
        // Row 0 is "basicpitch". Its status is set by hand under the manager's lock to make the
        // row look busy without real work.
        manager.models[0].status = ModelStatus::Importing;
    }
    manager.startDownload ("basicpitch");
    juce::Thread::sleep (50);
    EXPECT_EQ (manager.download, nullptr);
    EXPECT_EQ (server.connections(), 0);
    EXPECT_EQ (row (manager, "sep-vocals").status, ModelStatus::NotInstalled);
}

} // namespace
