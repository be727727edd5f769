/*
 * Routes modulation in two steps: sources are gathered into an array, then each slot's scaled
 * source is summed into its destination. Both steps are stateless and return by value.
 */
#include "ModMatrix.h"

#include <algorithm>

namespace ravik
{

ModMatrix::Sources ModMatrix::blockRateSources (const BlockContext& context) noexcept
{
    Sources s;
    s.values[ModSource::lfo1] = context.lfo[0];
    s.values[ModSource::lfo2] = context.lfo[1];
    s.values[ModSource::lfo3] = context.lfo[2];
    s.values[ModSource::lfo4] = context.lfo[3];
    s.values[ModSource::macro1] = context.macro1;
    s.values[ModSource::macro2] = context.macro2;
    s.values[ModSource::modWheel] = context.modWheel;
    return s;
}

ModMatrix::Destinations ModMatrix::evaluate (const BlockContext& context, const Sources& sources) noexcept
{
    Destinations d;
    const int numSlots = std::clamp (context.numSlots, 0, BlockContext::maxSlots);

    for (int i = 0; i < numSlots; ++i)
    {
        const ModSlot& slot = context.slots[i];

        // These range checks also guard the array indices below.
        if (slot.source <= ModSource::off || slot.source >= ModSource::count
            || slot.destination <= ModDest::off || slot.destination >= ModDest::count
            || slot.amount == 0.0f)
            continue;

        // Slots sharing a destination add up without a clamp: 0.5 x 0.8 and -0.25 x 0.4 give 0.3.
        d.values[slot.destination] += slot.amount * sources.values[slot.source];
    }

    return d;
}

} // namespace ravik
