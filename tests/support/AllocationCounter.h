#pragma once

#include <cstddef>

namespace qrltest
{

/** Counts heap operations made on the calling thread while a scope is alive: allocations and
    frees alike, since freeing on the audio thread (a last shared_ptr let go, a queue dropping a
    command) is as unsafe there as allocating. Global operator new and delete and the malloc
    family are routed through the counter in every test binary; freeing a null pointer is no
    heap operation and is not counted. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter() noexcept;

    /** Allocations plus frees: zero for real-time safe code. */
    std::size_t count() const noexcept { return allocations() + deallocations(); }

    std::size_t allocations() const noexcept;
    std::size_t deallocations() const noexcept;

    /** The largest single request in bytes made on this thread since the scope began. */
    std::size_t largestAllocation() const noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    std::size_t startAllocations;
    std::size_t startDeallocations;
    std::size_t startLargest;
    bool wasActive;
};

} // namespace qrltest
