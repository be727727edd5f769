// Built with ThreadSanitizer: an audio-like thread writes the scope ring block by block while a
// display-like thread copies the newest samples. Besides the sanitizer's own reports, every copy
// is checked against what the writer had published: no sample may be older than the position
// the reader saw.

#include "ScopeRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{

TEST (ScopeRingStress, ReaderNeverSeesASampleOlderThanThePublishedPosition)
{
    static ndsp::ScopeRing ring;
    constexpr int blockSize = 512;
    constexpr int blocks = 12000;   // stays below 2^24 samples, so each counter is an exact float
    std::atomic<bool> done { false };

    std::thread writer ([&] {
        std::vector<float> left (blockSize), right (blockSize);
        const float* channels[] { left.data(), right.data() };
        uint32_t counter = 0;
        for (int b = 0; b < blocks; ++b)
        {
            // Both channels carry the counter, so their mean is the counter itself.
            for (int i = 0; i < blockSize; ++i, ++counter)
                left[(size_t) i] = right[(size_t) i] = static_cast<float> (counter);
            ring.write (channels, 2, blockSize);
        }
        done = true;
    });

    std::vector<float> copy (4096);
    int reads = 0, stale = 0, misplaced = 0;
    while (! done.load())
    {
        const uint32_t seen = ring.writePosition();
        const int n = ring.readLatest (copy.data(), 4096);
        ++reads;
        if (seen < 4096u)
            continue;
        // readLatest may see a later position than `seen`, never an earlier one.
        const uint32_t oldestAllowed = seen - 4096u;
        for (int i = 0; i < n; ++i)
        {
            const auto value = static_cast<uint32_t> (copy[(size_t) i]);
            stale += value < oldestAllowed ? 1 : 0;
            // A slot only ever holds counters of its own index modulo the ring size.
            misplaced += i > 0 && ((value - static_cast<uint32_t> (copy[(size_t) i - 1])) & (uint32_t) ndsp::ScopeRing::mask) != 1u ? 1 : 0;
        }
    }
    writer.join();

    EXPECT_GT (reads, 0);
    EXPECT_EQ (stale, 0);
    EXPECT_EQ (misplaced, 0);
    EXPECT_EQ (ring.writePosition(), (uint32_t) (blocks * blockSize));

    std::vector<float> last (8);
    ring.readLatest (last.data(), 8);
    EXPECT_EQ (last.back(), static_cast<float> (blocks * blockSize - 1));
}

} // namespace
