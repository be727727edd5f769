/*
 * Averages the channels into a mono ring and copies its newest stretch back out. The two sides are
 * ordered only through the position, which is released after the samples are stored and acquired
 * before they are loaded.
 */
#include "ScopeRing.h"
#include "ndsp_Math.h"

#include <algorithm>

namespace ndsp
{

void ScopeRing::write (const float* const* channelData, int channels, int numSamples) noexcept
{
    const float scale = 1.0f / static_cast<float> (std::max (channels, 1));
    uint32_t pos = position.load (std::memory_order_relaxed);

    for (int i = 0; i < numSamples; ++i, ++pos)
    {
        float sum = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            sum += channelData[ch][i];

        samples[pos & mask].store (finiteOrZero (sum * scale), std::memory_order_relaxed);
    }

    position.store (pos, std::memory_order_release);
}

int ScopeRing::readLatest (float* destination, int n) const noexcept
{
    n = std::clamp (n, 0, size);
    const uint32_t end = position.load (std::memory_order_acquire);
    // Unsigned wraparound is harmless here: with end 10 and n 16, start becomes 4294967290, which
    // masks to slot 16378, six before slot 0.
    const uint32_t start = end - static_cast<uint32_t> (n);

    for (int i = 0; i < n; ++i)
        destination[i] = samples[(start + static_cast<uint32_t> (i)) & mask].load (std::memory_order_relaxed);

    return n;
}

} // namespace ndsp
