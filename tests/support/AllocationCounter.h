#pragma once

#include <cstddef>

namespace qrltest
{

/** Counts heap allocations made on the calling thread while a scope is alive. Global operator
    new and malloc-family calls are routed through the counter in every test binary. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter() noexcept;

    std::size_t count() const noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    std::size_t startCount;
    bool wasActive;
};

} // namespace qrltest
