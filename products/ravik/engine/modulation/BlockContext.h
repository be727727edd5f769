#pragma once

#include "SampleSet.h"
#include "Wavetable.h"

#include <cstdint>
#include <memory>

namespace ravik
{

struct EngineParams;

/** Modulation sources, numbered as the "Mod n Source" choices. */
namespace ModSource
{
    enum : int32_t
    {
        off = 0,
        env1 = 1, env2 = 2, env3 = 3, env4 = 4,
        lfo1 = 5, lfo2 = 6, lfo3 = 7, lfo4 = 8,
        velocity = 9,
        keyTrack = 10,
        macro1 = 11, macro2 = 12,
        modWheel = 13,
        count = 14
    };
}

/** Modulation destinations, numbered as the "Mod n Dest" choices. */
namespace ModDest
{
    enum : int32_t
    {
        off = 0,
        aPos = 1, bPos = 2,
        aLevel = 3, bLevel = 4,
        aWarp = 5, bWarp = 6,
        pitch = 7,
        cutoff = 8,
        reso = 9,
        pan = 10,
        subLevel = 11,
        noiseLevel = 12,
        fxDrive = 13, delayMix = 14, verbMix = 15,
        count = 16
    };
}

/** One modulation slot as read for the block: source and destination numbers and the amount as
    a fraction (-1 to 1). */
struct ModSlot
{
    int32_t source = ModSource::off;
    int32_t destination = ModDest::off;
    float amount = 0.0f;
};

/** What the engine hands to every voice, note path and effect for one block. Built on the stack
    at the start of the block; the shared pointers keep the slot objects alive until it ends. */
struct BlockContext
{
    static constexpr int maxSlots = 12;

    const EngineParams* params = nullptr;
    float lfo[4] = { 0.0f, 0.0f, 0.0f, 0.0f };   // -1 to 1
    float macro1 = 0.0f;                          // 0 to 1
    float macro2 = 0.0f;                          // 0 to 1
    float modWheel = 0.0f;                        // 0 to 1
    float pitchBend = 0.0f;                       // semitones, -2 to 2
    ModSlot slots[maxSlots];
    int numSlots = maxSlots;
    std::shared_ptr<Wavetable> tableA;
    std::shared_ptr<Wavetable> tableB;
    std::shared_ptr<SampleSet> sampleSet;
    double bpm = 120.0;
};

} // namespace ravik
