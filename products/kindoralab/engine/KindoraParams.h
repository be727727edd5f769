#pragma once

#include <array>
#include <atomic>

namespace kindora
{

/** Where each parameter sits in the table of raw values the throw engine reads on the audio
    thread; the processor binds it by these ids once. "simple" never reaches the engine. */
enum ParamIndex : int
{
    throwIndex = 0,
    demonIndex,
    widthIndex,
    phoneIndex,
    reverseIndex,
    stutterIndex,
    spaceIndex,
    decayIndex,
    sizeIndex,
    duckIndex,
    freezeIndex,
    mixIndex,
    syncIndex,
    bypassIndex,
    matchIndex,
    monitorIndex,
    numEngineParams
};

inline constexpr std::array<const char*, numEngineParams> engineParamIds {
    "throw", "demon", "width", "phone", "reverse", "stutter", "space", "decay",
    "size", "duck", "freeze", "mix", "sync", "bypass", "match", "monitor"
};

/** Raw (denormalised) parameter values: percent, 0/1 for a switch, the index for a choice. An
    entry may be null; the engine then uses that parameter's fallback. */
using RawParamTable = std::array<std::atomic<float>*, numEngineParams>;

/** The echo time of a tempo-sync choice in samples: index 0..8 of "1/4", "1/4.", "1/4T", "1/8",
    "1/8.", "1/8T", "1/16", "1/16.", "1/16T" (negative counts as "1/4", above 8 as "1/16T"); a
    tempo of 1 BPM or less counts as 120. */
double noteValueToSamples (int index, double bpm, double sampleRate) noexcept;

} // namespace kindora
