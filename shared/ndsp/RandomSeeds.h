#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace ndsp
{

/** A well-spread seed for juce::Random from any number. juce::Random is a linear congruential
    generator, so seeds that differ by one give first draws that differ by about 1e-4 of the range;
    this finaliser (splitmix64's) spreads neighbouring numbers over the whole range, so generators
    seeded from a constant plus an index draw independent-looking sequences. Never negative. */
constexpr juce::int64 spreadSeed (std::uint64_t value) noexcept
{
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    value ^= value >> 31;
    return static_cast<juce::int64> (value & 0x7fffffffffffffffULL);
}

/** A seed for one more instance of a unit: the unit's own constant and how many instances of any
    unit asked before it in this process. Two instances (two plug-ins on two tracks) so draw
    different noise, yet a program that builds the same objects in the same order draws the same
    numbers on every run, unlike a clock seed. */
inline juce::int64 nextInstanceSeed (std::uint64_t unitConstant) noexcept
{
    static std::atomic<std::uint64_t> instances { 0 };
    return spreadSeed (unitConstant + 0x632be59bd9b4e019ULL * instances.fetch_add (1));
}

} // namespace ndsp
