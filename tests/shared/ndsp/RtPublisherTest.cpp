/*
 * Checks how objects are handed to an audio thread and later destroyed away from it. A slot
 * publishes each value in a box; a replaced box waits in the publisher's retired list while a
 * block runs, and its alive list holds one extra reference per object, so that a release inside a
 * block is not the last. Collection frees retired boxes and drops objects that nobody else holds.
 * The tests play both sides on one thread, marking blocks by hand or by scope, and count
 * destructions to see when each object goes.
 */
#include "AllocationCounter.h"
#include "RtPublisher.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
/** Counts its own destructions, so a test can see exactly when an object goes. */
struct Tracked
{
    // The counter is held by reference and must outlive the object, whose destructor still writes
    // to it.
    explicit Tracked (int& destroyedCounter) : destroyed (destroyedCounter) {}
    ~Tracked() { ++destroyed; }
    int& destroyed;
};

struct RtPublisherSlot : ::testing::Test
{
    // Members are destroyed in reverse order: the slot goes before the publisher it refers to, and
    // the counter goes last, since objects freed by either still increment it.
    int destroyed = 0;
    ndsp::RtPublisher publisher;
    ndsp::RtSlot<Tracked> slot { publisher };

    std::shared_ptr<Tracked> make() { return std::make_shared<Tracked> (destroyed); }
    void collect() { publisher.collectGarbageLocked(); }
};

TEST_F (RtPublisherSlot, NeverPublishedSlotReadsEmpty)
{
    EXPECT_EQ (slot.get(), nullptr);
    EXPECT_EQ (slot.snapshot(), nullptr);
    EXPECT_EQ (slot.getVersion(), 0);
    // A slot starts with a box of its own that holds no value, so a reader finds a box even before
    // the first publish.
    EXPECT_EQ (slot.current.load(), slot.initial);
}

TEST_F (RtPublisherSlot, PublishingBetweenBlocksFreesTheOldValueAtOnce)
{
    slot.publish (make());
    EXPECT_TRUE (publisher.retired.empty()) << "the initial box is never retired";

    slot.publish (make());
    EXPECT_EQ (slot.getVersion(), 2);
    EXPECT_TRUE (publisher.retired.empty());
    EXPECT_EQ (destroyed, 1) << "the first object went within the second publish";
    EXPECT_EQ (publisher.alive.size(), 1u);
}

TEST_F (RtPublisherSlot, PublishingDuringABlockKeepsTheOldBoxUntilTheBlockHasEnded)
{
    slot.publish (make());

    // From here until endBlock a replaced box may still be in use, so the publish below has to
    // retire it and not free it.
    publisher.beginBlock();
    const auto* seen = slot.get();
    slot.publish (make());
    collect(); // the timer firing while the block runs
    EXPECT_EQ (publisher.retired.size(), 1u);
    EXPECT_EQ (destroyed, 0);
    EXPECT_NE (seen, slot.get()) << "a block that starts now would see the new value";
    publisher.endBlock();

    collect(); // frees the box; only the keep-alive list refers to the object now
    EXPECT_TRUE (publisher.retired.empty());
    EXPECT_EQ (destroyed, 1);
}

TEST_F (RtPublisherSlot, KeepAliveHoldsOneEntryPerObjectAndNoneForEmpty)
{
    // Publishing one object twice must not add a second entry, which would keep it alive after
    // everyone else had let go.
    const auto value = make();
    slot.publish (value);
    slot.publish (value);
    slot.publish (nullptr);
    EXPECT_EQ (publisher.alive.size(), 1u);

    publisher.keepAliveLocked (nullptr);
    EXPECT_EQ (publisher.alive.size(), 1u);
}

TEST_F (RtPublisherSlot, ObjectHeldElsewhereStaysUntilThatReferenceGoes)
{
    auto heldByBank = make();
    slot.publish (heldByBank);
    slot.publish (make());

    collect();
    // One entry is for the object the bank still holds, the other for the one now in the slot.
    EXPECT_EQ (publisher.alive.size(), 2u);
    EXPECT_EQ (destroyed, 0);

    heldByBank.reset(); // not the last reference: the keep-alive list still has one
    EXPECT_EQ (destroyed, 0);
    collect();
    EXPECT_EQ (destroyed, 1);
    EXPECT_EQ (publisher.alive.size(), 1u);
}

TEST_F (RtPublisherSlot, SnapshotOutlivesLaterPublishes)
{
    slot.publish (make());
    // A snapshot owns a reference, so the object survives although its box has been replaced.
    auto snapshot = slot.snapshot();
    slot.publish (make());
    collect();
    EXPECT_EQ (destroyed, 0);

    snapshot.reset();
    EXPECT_EQ (destroyed, 0);
    collect();
    EXPECT_EQ (destroyed, 1);
}

// A voice keeps its copy across blocks; letting go on the audio thread never frees the object.
TEST_F (RtPublisherSlot, ReplacedValueHeldByAVoiceGoesAtTheFirstCollectionAfterRelease)
{
    slot.publish (make());

    std::shared_ptr<Tracked> voice;
    {
        const ndsp::RtPublisher::BlockScope block (publisher);
        // The copy is taken inside the block but owns a reference, so it may be kept after the
        // block ends.
        voice = slot.read();
    }
    slot.publish (make());
    collect();
    EXPECT_EQ (destroyed, 0);

    {
        const ndsp::RtPublisher::BlockScope block (publisher);
        // This lowers the count without reaching zero, because the alive list still refers to the
        // object; the destructor therefore waits for the collection.
        voice.reset();
    }
    EXPECT_EQ (destroyed, 0);
    collect();
    EXPECT_EQ (destroyed, 1);
}

// The song rule: objects reached only through a published object are kept alive as well.
TEST_F (RtPublisherSlot, SharedChildOfAPublishedParentHasOneEntry)
{
    struct Parent { std::shared_ptr<Tracked> first, second; };
    ndsp::RtSlot<Parent> parentSlot { publisher };

    auto shared = make();
    auto parent = std::make_shared<Parent> (Parent { shared, shared });
    // Publishing registers only the parent, so the children are added by hand, and before the
    // publish, so that a reader never reaches one without an entry. Both members point to the same
    // child, which leaves two entries: child and parent.
    publisher.keepAliveLocked (parent->first);
    publisher.keepAliveLocked (parent->second);
    parentSlot.publish (parent);
    EXPECT_EQ (publisher.alive.size(), 2u);

    std::shared_ptr<Tracked> voice;
    {
        const ndsp::RtPublisher::BlockScope block (publisher);
        voice = parentSlot.get()->first;
    }
    shared.reset();
    parent.reset();
    parentSlot.publish (nullptr);
    // The voice still holds the child, so it must survive this collection even though its parent
    // is no longer published.
    collect();
    {
        const ndsp::RtPublisher::BlockScope block (publisher);
        voice.reset();
    }
    EXPECT_EQ (destroyed, 0) << "released on the audio thread: not the last reference";
    collect();
    EXPECT_EQ (destroyed, 1);
    EXPECT_TRUE (publisher.alive.empty());
}

TEST_F (RtPublisherSlot, EpochIsOddInsideAndEvenAfterEveryBlock)
{
    const auto render = [this] (int samples)
    {
        // The scope object ends the block on every way out, including the early return below.
        const ndsp::RtPublisher::BlockScope block (publisher);
        EXPECT_EQ (publisher.epoch.load() % 2, 1u);
        if (samples == 0)
            return; // the early exit of an empty block
        (void) slot.get();
    };

    for (int samples : { 0, 64, 0, 0, 512 })
    {
        render (samples);
        EXPECT_EQ (publisher.epoch.load() % 2, 0u);
    }
    // Each of the five blocks moves the epoch twice, once on entry and once on exit, and empty
    // blocks count as well.
    EXPECT_EQ (publisher.epoch.load(), 10u);
}

TEST_F (RtPublisherSlot, AudioThreadReadsWithoutAllocating)
{
    slot.publish (make());
    std::shared_ptr<Tracked> voice;

    // Started after the publish, whose allocations belong to the publishing side.
    qrltest::AllocationCounter counter;
    for (int i = 0; i < 100; ++i)
    {
        const ndsp::RtPublisher::BlockScope block (publisher);
        const auto context = slot.read();
        if (i % 2 == 0)
            voice = context;
        (void) slot.getVersion();
    }
    voice.reset();
    EXPECT_EQ (counter.count(), 0u);
}

TEST (RtPublisher, DestroyingSlotsAndPublisherFreesEverything)
{
    int destroyed = 0;
    {
        ndsp::RtPublisher publisher;
        // Declared after the publisher, so both slots are destroyed before it.
        ndsp::RtSlot<Tracked> a { publisher }, b { publisher };
        a.publish (std::make_shared<Tracked> (destroyed));
        publisher.beginBlock();
        a.publish (std::make_shared<Tracked> (destroyed)); // retired while a block runs
        b.publish (std::make_shared<Tracked> (destroyed));
        publisher.endBlock();
    }
    // No explicit collection has run, so teardown has to free whatever is left: the retired value
    // and the two still published.
    EXPECT_EQ (destroyed, 3);
}
} // namespace
