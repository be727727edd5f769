#pragma once

#include "BlockContext.h"

namespace ravik
{

/** The twelve-slot modulation matrix: every slot adds amount x source to its destination. The
    voice evaluates it per control step with all sources; the engine once per block with only the
    block-rate ones (LFOs, macros, wheel), which is what the effects read. */
struct ModMatrix
{
    /** Source values indexed by ModSource; index 0 (OFF) stays 0. */
    struct Sources
    {
        float values[ModSource::count] = {};
    };

    /** Destination values indexed by ModDest. */
    struct Destinations
    {
        float values[ModDest::count] = {};

        float operator[] (int index) const noexcept { return values[index]; }
    };

    /** The sources known for the whole block: LFO 1 to 4, the macros and the wheel. The envelopes,
        velocity and key tracking are 0. */
    static Sources blockRateSources (const BlockContext& context) noexcept;

    /** Sums the context's slots over the given sources. Slots with source or destination 0 or out
        of range, or with an amount of exactly 0, add nothing. */
    static Destinations evaluate (const BlockContext& context, const Sources& sources) noexcept;
};

} // namespace ravik
