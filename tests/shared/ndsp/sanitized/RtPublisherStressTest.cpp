// Built with ThreadSanitizer: a writer and a collecting thread publish while an audio-like thread
// reads every block. A freed object that the reader can still see shows up as a race or a
// use-after-free report, and the counters below catch what a sanitizer cannot.

#include "RtPublisher.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>

namespace
{
thread_local bool onAudioThread = false;

std::atomic<int> liveObjects { 0 };
std::atomic<int> destroyedOnAudioThread { 0 };

constexpr uint64_t aliveMark = 0xA11CEA11CEA11CEull;
constexpr uint64_t deadMark = 0xDEADDEADDEADDEADull;

/** A published object; its child is reached by the reader only through it, as a song's lane
    instruments are. */
struct Payload
{
    explicit Payload (int64_t s, std::shared_ptr<Payload> c = nullptr) : serial (s), child (std::move (c))
    {
        values.fill (s);
        liveObjects.fetch_add (1);
    }

    ~Payload()
    {
        if (onAudioThread)
            destroyedOnAudioThread.fetch_add (1);
        mark = deadMark;
        values.fill (-1);
        liveObjects.fetch_sub (1);
    }

    bool intact() const noexcept { return mark == aliveMark && values.front() == serial && values.back() == serial; }

    int64_t serial;
    uint64_t mark = aliveMark;
    std::array<int64_t, 32> values {};
    std::shared_ptr<Payload> child;
};

struct Engine
{
    ndsp::RtPublisher publisher;
    ndsp::RtSlot<Payload> tableSlot { publisher };
    ndsp::RtSlot<Payload> songSlot { publisher };

    // publishSong's rule: whatever the reader may copy out of the parent is kept alive first.
    void publishWithChild (std::shared_ptr<Payload> parent)
    {
        if (parent != nullptr)
            publisher.keepAliveLocked (parent->child);
        songSlot.publish (std::move (parent));
    }
};

struct ReaderReport
{
    int64_t blocks = 0;
    int64_t emptyBlocks = 0;
    int64_t objectsRead = 0;
    int64_t brokenObjects = 0;
    int64_t oddEpochAfterBlock = 0;
};

/** One audio block; returns early on some paths the way a render does. */
void renderBlock (Engine& engine, int64_t block, std::shared_ptr<Payload>& voiceTable,
                  std::shared_ptr<Payload>& voiceChild, ReaderReport& report)
{
    const ndsp::RtPublisher::BlockScope scope (engine.publisher);

    if (block % 5 == 0)
    {
        ++report.emptyBlocks;
        return; // a zero-sample block
    }

    if (const auto* table = engine.tableSlot.get())
    {
        ++report.objectsRead;
        report.brokenObjects += table->intact() ? 0 : 1;
    }

    // The block context's copy, released at the end of the block.
    const auto context = engine.tableSlot.read();
    if (context != nullptr && block % 3 == 0)
        voiceTable = context; // a voice keeps it across blocks

    if (const auto* song = engine.songSlot.get())
    {
        ++report.objectsRead;
        report.brokenObjects += song->intact() ? 0 : 1;
        if (song->child == nullptr)
            return;
        report.brokenObjects += song->child->intact() ? 0 : 1;
        if (block % 4 == 1)
            voiceChild = song->child;
    }

    if (block % 11 == 0)
    {
        voiceTable.reset(); // a voice lets go: never the last reference
        voiceChild.reset();
    }

    for (const auto* held : { voiceTable.get(), voiceChild.get() })
        if (held != nullptr)
            report.brokenObjects += held->intact() ? 0 : 1;
}

TEST (RtPublisherStress, ReaderNeverSeesAFreedObjectAndNeverFreesOne)
{
    constexpr int publishesPerWriter = 6000;
    constexpr int64_t minimumBlocks = 20000;

    ReaderReport report;
    {
        Engine engine;
        std::atomic<int> writersDone { 0 };

        std::thread audio ([&]
        {
            onAudioThread = true;
            std::shared_ptr<Payload> voiceTable, voiceChild;
            for (int64_t block = 0; writersDone.load() < 2 || block < minimumBlocks; ++block)
            {
                renderBlock (engine, block, voiceTable, voiceChild, report);
                ++report.blocks;
                if ((engine.publisher.epoch.load() & 1u) != 0)
                    ++report.oddEpochAfterBlock;
            }
            // Released on the audio thread after the writers have stopped: still not the last
            // references, since the keep-alive list has not been collected since.
            voiceTable.reset();
            voiceChild.reset();
        });

        std::thread tableWriter ([&]
        {
            std::mt19937 random (1234);
            std::shared_ptr<Payload> heldElsewhere; // like a table the bank still holds
            for (int i = 0; i < publishesPerWriter; ++i)
            {
                auto table = std::make_shared<Payload> (i);
                if (random() % 8 == 0)
                    heldElsewhere = table;
                engine.tableSlot.publish (random() % 16 == 0 ? nullptr : table);
                if (random() % 4 == 0)
                    engine.tableSlot.publish (table); // the same object twice
                if (random() % 32 == 0)
                    heldElsewhere.reset();
            }
            writersDone.fetch_add (1);
        });

        std::thread songWriter ([&]
        {
            std::mt19937 random (99);
            auto sharedChild = std::make_shared<Payload> (-7);
            for (int i = 0; i < publishesPerWriter; ++i)
            {
                auto child = random() % 2 == 0 ? sharedChild : std::make_shared<Payload> (1000000 + i);
                engine.publishWithChild (std::make_shared<Payload> (2000000 + i, std::move (child)));

                const auto snapshot = engine.songSlot.snapshot();
                EXPECT_TRUE (snapshot == nullptr || snapshot->intact());

                if (i % 16 == 0)
                    engine.publisher.collectGarbageLocked(); // the message thread's timer
            }
            writersDone.fetch_add (1);
        });

        tableWriter.join();
        songWriter.join();
        audio.join();

        // Emptying the slots and collecting twice (boxes, then objects only the list holds)
        // frees everything: nothing leaked into the lists.
        engine.tableSlot.publish (nullptr);
        engine.songSlot.publish (nullptr);
        engine.publisher.collectGarbageLocked();
        engine.publisher.collectGarbageLocked();
        EXPECT_TRUE (engine.publisher.retired.empty());
        EXPECT_TRUE (engine.publisher.alive.empty());
        EXPECT_EQ (liveObjects.load(), 0);
    }

    EXPECT_GE (report.blocks, minimumBlocks);
    EXPECT_GT (report.objectsRead, 0);
    EXPECT_GT (report.emptyBlocks, 0);
    EXPECT_EQ (report.brokenObjects, 0);
    EXPECT_EQ (report.oddEpochAfterBlock, 0);
    EXPECT_EQ (destroyedOnAudioThread.load(), 0);
    EXPECT_EQ (liveObjects.load(), 0);
}
} // namespace
