/*
 * Averages blocks to mono into a lock-free ring that one thread fills and others copy from; a
 * single writer is required because push loads the index, advances it locally and stores it back.
 */
#include "ScopeRing.h"

#include <algorithm>

namespace htune
{

void ScopeRing::push (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    const float scale = 1.0f / (float) std::max (1, numChannels);
    int index = writeIndex.load (std::memory_order_relaxed);

    for (int i = 0; i < numSamples; ++i)
    {
        float sum = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            sum += buffer.getSample (ch, i);

        samples[(size_t) (index & mask)].store (sum * scale, std::memory_order_relaxed);
        // Unsigned arithmetic keeps the ever-growing index well defined past INT_MAX.
        index = (int) ((unsigned) index + 1u);
    }

    writeIndex.store (index, std::memory_order_release);
}

int ScopeRing::readLatest (float* dest, int count) const noexcept
{
    count = std::clamp (count, 0, size);
    const int end = writeIndex.load (std::memory_order_acquire);
    // With 100 samples pushed and 256 asked for, this wraps to 2^32 - 156, which masks to slot
    // 16228, still 0 from construction.
    const unsigned first = (unsigned) end - (unsigned) count;

    for (int i = 0; i < count; ++i)
        dest[i] = samples[(size_t) ((first + (unsigned) i) & (unsigned) mask)].load (std::memory_order_relaxed);

    return end;
}

} // namespace htune
