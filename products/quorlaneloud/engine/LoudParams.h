#pragma once

#include <array>
#include <atomic>

namespace loud
{

/** Where each parameter sits in the table of raw values the engine reads on the audio thread.
    The order is fixed: the processor binds the table by these ids once at construction. */
enum ParamIndex : int
{
    loudIndex = 0,
    gasIndex,
    airIndex,
    smoothIndex,
    harshIndex,
    sprotectIndex,
    busIndex,
    ceilingIndex,
    mixIndex,
    bypassIndex,
    matchIndex,
    satcharIndex,
    monitorIndex,
    hqIndex,
    numEngineParams
};

/** The parameter ids in table order ("simple" is the fifteenth parameter and never reaches the
    engine). */
inline constexpr std::array<const char*, numEngineParams> engineParamIds {
    "loud", "gas", "air", "smooth", "harsh", "sprotect", "bus", "ceiling",
    "mix", "bypass", "match", "satchar", "monitor", "hq"
};

/** Raw (denormalised) parameter values: percent, dB, 0/1 for a switch, the index for a choice. */
using RawParamTable = std::array<std::atomic<float>*, numEngineParams>;

} // namespace loud
