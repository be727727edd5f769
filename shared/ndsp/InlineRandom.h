#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <limits>

namespace ndsp
{

/** juce::Random's generator (its 48-bit linear congruence, its nextInt and nextFloat) written
    inline, for units that draw a number or two on every sample: the framework's functions are
    out-of-line calls that keep the seed in memory. The same seed gives the same sequence as
    juce::Random, so a unit moved over from it plays the same noise. */
class InlineRandom
{
public:
    explicit InlineRandom (juce::int64 seed = 1) noexcept : state (seed) {}

    void setSeed (juce::int64 newSeed) noexcept { state = newSeed; }

    int nextInt() noexcept
    {
        state = static_cast<juce::int64> (((static_cast<std::uint64_t> (state) * 0x5deece66dULL) + 11) & 0xffffffffffffULL);
        return static_cast<int> (state >> 16);
    }

    /** 0 (included) .. 1 (excluded). */
    float nextFloat() noexcept
    {
        const auto result = static_cast<float> (static_cast<juce::uint32> (nextInt()))
                            / (static_cast<float> (std::numeric_limits<juce::uint32>::max()) + 1.0f);
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    }

private:
    juce::int64 state;
};

} // namespace ndsp
