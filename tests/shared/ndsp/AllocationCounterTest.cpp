#include "AllocationCounter.h"
#include "RtPublisher.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The counter the real-time tests rely on must see a free as clearly as an allocation: here the
// audio side drops the last reference to a published object, the fault it exists to catch.
TEST (AllocationCounter, SeesALastReleaseOnTheAudioThread)
{
    ndsp::RtPublisher publisher;
    ndsp::RtSlot<std::vector<float>> slot { publisher };

    auto kept = std::make_shared<std::vector<float>> (64, 1.0f);
    std::shared_ptr<std::vector<float>> injected = kept;
    kept.reset();

    {
        qrltest::AllocationCounter counter;
        const ndsp::RtPublisher::BlockScope block (publisher);
        injected.reset();   // the last owner: frees the vector's storage and its control block
        EXPECT_EQ (counter.allocations(), 0u);
        EXPECT_GE (counter.deallocations(), 1u);
        EXPECT_GT (counter.count(), 0u);
    }

    // The same block reading through the slot frees nothing.
    slot.publish (std::make_shared<std::vector<float>> (64, 2.0f));
    {
        qrltest::AllocationCounter counter;
        const ndsp::RtPublisher::BlockScope block (publisher);
        ASSERT_NE (slot.get(), nullptr);
        EXPECT_EQ ((*slot.get())[0], 2.0f);
        EXPECT_EQ (counter.count(), 0u);
    }
}

TEST (AllocationCounter, CountsBothKindsAndIgnoresNullFrees)
{
    qrltest::AllocationCounter counter;
    // Called as functions: a new-expression may be optimised away, these calls may not.
    void* p = ::operator new (16);
    ::operator delete (p);
    ::operator delete (nullptr);
    std::free (nullptr);

    EXPECT_EQ (counter.allocations(), 1u);
    EXPECT_EQ (counter.deallocations(), 1u);
    EXPECT_EQ (counter.count(), 2u);
}
