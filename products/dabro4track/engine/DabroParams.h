#pragma once

#include <array>
#include <atomic>

namespace dabro
{

/** Where each parameter sits in the table of raw values the engine reads on the audio thread.
    The processor binds the table by these ids once, at construction. */
enum ParamIndex : int
{
    inGainIndex = 0,
    outGainIndex,
    knockIndex,
    bounceIndex,
    dirtIndex,
    spaceIndex,
    weightIndex,
    widthIndex,
    clipIndex,
    hitIndex,
    satcharIndex,
    sdriveIndex,
    e808tuneIndex,
    syncIndex,
    bypassIndex,
    matchIndex,
    monitorIndex,
    feelIndex,
    hqIndex,
    subsoloIndex,
    numEngineParams
};

/** The parameter ids in table order. "simple" is a host parameter too but only the editor reads
    it, so it has no slot here. */
inline constexpr std::array<const char*, numEngineParams> engineParamIds {
    "inGain", "outGain", "knock", "bounce", "dirt", "space", "weight", "width", "clip", "hit",
    "satchar", "sdrive", "e808tune", "sync", "bypass", "match", "monitor", "feel", "hq", "subsolo"
};

/** Raw (denormalised) parameter values: dB, percent, semitones, 0/1 for a switch, the index of a
    choice. A null entry means the tree has no such parameter. */
using RawParamTable = std::array<std::atomic<float>*, numEngineParams>;

} // namespace dabro
