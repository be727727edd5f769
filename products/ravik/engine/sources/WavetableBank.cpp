#include "WavetableBank.h"

#include <algorithm>

namespace ravik
{

void WavetableBank::set (int index, std::shared_ptr<Wavetable> table)
{
    if (table == nullptr)
        return;

    // Callers pass the slot constants; anything else would write outside the bank.
    if (index < 0 || index >= numSlots)
    {
        jassertfalse;
        return;
    }

    // The old table is released here, after the exchange has dropped the shared-pointer lock.
    auto previous = std::atomic_exchange (&slots[(size_t) index], std::move (table));
    previous.reset();
}

std::shared_ptr<Wavetable> WavetableBank::get (int index) const
{
    return std::atomic_load (&slots[(size_t) std::clamp (index, 0, numSlots - 1)]);
}

} // namespace ravik
