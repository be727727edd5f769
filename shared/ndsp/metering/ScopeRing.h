#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace ndsp
{

/** A mono picture of an engine's output for the editors' spectrum and scope views. The audio
    thread writes the channel mean of every sample (relaxed stores) and publishes the running
    write position once per block with release order; a reader on the message thread loads the
    position with acquire order and copies the newest samples. No locks, no allocation.

    The ring itself knows no framework type (so it can be built alone under ThreadSanitizer);
    any buffer with getArrayOfReadPointers, getNumChannels and getNumSamples can be written. */
class ScopeRing
{
public:
    static constexpr int size = 16384;
    static constexpr int mask = size - 1;

    /** Appends the mean over the channels of each sample (audio thread). */
    void write (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** The same for a whole audio buffer. */
    template <typename Buffer>
    void write (const Buffer& buffer) noexcept
    {
        write (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), buffer.getNumSamples());
    }

    /** Copies the newest n samples (clamped to 0..size), oldest first, and returns how many were
        copied (message thread). */
    int readLatest (float* destination, int n) const noexcept;

    /** The running write position: counts every sample ever written. */
    uint32_t writePosition() const noexcept { return position.load (std::memory_order_acquire); }

private:
    std::array<std::atomic<float>, size> samples {};
    std::atomic<uint32_t> position { 0 };
};

} // namespace ndsp
