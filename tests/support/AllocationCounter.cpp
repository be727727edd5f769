/*
 * Wraps the C allocation functions and global operator new and delete so that each request updates
 * per-thread tallies before glibc does the real work. The tallies move only while the thread's
 * countingActive flag is set, which an AllocationCounter does for its lifetime. The two running
 * totals are never reset: a counter saves them when it is built and reports differences, so scopes
 * can nest. Since the state is thread_local, a counter has to be read and destroyed on the thread
 * that made it.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

// glibc's own entry points, so that both operator new and the C allocation functions (which JUCE's
// HeapBlock and AudioBuffer use) are counted exactly once.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void __libc_free (void*);

namespace
{
thread_local bool countingActive = false;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t deallocationCount = 0;
thread_local std::size_t largestSize = 0;

inline void noteAllocation (std::size_t size) noexcept
{
    if (countingActive)
    {
        ++allocationCount;
        if (size > largestSize)
            largestSize = size;
    }
}

inline void countedFree (void* p) noexcept
{
    if (p != nullptr && countingActive)
        ++deallocationCount;

    __libc_free (p);
}

void* countedAlloc (std::size_t size)
{
    noteAllocation (size);

    // operator new must return a non-null pointer even for zero bytes, so a request of 0 asks
    // glibc for 1; the tally above still records 0.
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* countedAlignedAlloc (std::size_t size, std::size_t alignment)
{
    noteAllocation (size);

    // Raises small alignments to pointer size: where pointers take 8 bytes, 4 becomes 8 and 32
    // stays 32.
    if (void* p = __libc_memalign (alignment < sizeof (void*) ? sizeof (void*) : alignment, size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

extern "C"
{
void* malloc (std::size_t size) { noteAllocation (size); return __libc_malloc (size); }
void* calloc (std::size_t n, std::size_t size) { noteAllocation (n * size); return __libc_calloc (n, size); }
// A resize counts as one allocation of the whole new size, whether or not the block moves, and
// adds no deallocation.
void* realloc (void* p, std::size_t size) { noteAllocation (size); return __libc_realloc (p, size); }
void free (void* p) { countedFree (p); }
void* memalign (std::size_t alignment, std::size_t size) { noteAllocation (size); return __libc_memalign (alignment, size); }
void* aligned_alloc (std::size_t alignment, std::size_t size) { noteAllocation (size); return __libc_memalign (alignment, size); }
int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    noteAllocation (size);
    void* p = __libc_memalign (alignment, size);
    // Failure is told through the return value alone, and *out is left untouched.
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}

namespace qrltest
{
AllocationCounter::AllocationCounter() noexcept
    : startAllocations (allocationCount), startDeallocations (deallocationCount), startLargest (largestSize),
      wasActive (countingActive)
{
    countingActive = true;
    largestSize = 0;
}

AllocationCounter::~AllocationCounter() noexcept
{
    // Restores the flag rather than clearing it, so an outer scope goes on counting. The larger
    // maximum survives: an outer 512 replaces an inner 64, while an inner 1024 stays, having
    // happened inside the outer scope too.
    countingActive = wasActive;
    if (startLargest > largestSize)
        largestSize = startLargest;
}

std::size_t AllocationCounter::largestAllocation() const noexcept
{
    return largestSize;
}

std::size_t AllocationCounter::allocations() const noexcept
{
    return allocationCount - startAllocations;
}

std::size_t AllocationCounter::deallocations() const noexcept
{
    return deallocationCount - startDeallocations;
}
} // namespace qrltest

void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAlloc (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAlloc (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return countedAlignedAlloc (size, static_cast<std::size_t> (a)); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAlignedAlloc (size, static_cast<std::size_t> (a)); }

// __libc_free takes blocks from malloc and memalign alike, so the other forms can ignore size and
// alignment.
void operator delete (void* p) noexcept { countedFree (p); }
void operator delete[] (void* p) noexcept { countedFree (p); }
void operator delete (void* p, std::size_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::size_t) noexcept { countedFree (p); }
void operator delete (void* p, std::align_val_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { countedFree (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { countedFree (p); }
