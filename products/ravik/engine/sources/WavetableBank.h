#pragma once

#include "Wavetable.h"

#include <array>
#include <memory>

namespace ravik
{

/** The processor's six table slots, indexed by the "aTable" / "bTable" choice. Every access is the
    standard atomic shared-pointer load or exchange, so any thread may read a slot while another
    replaces it. Not for the audio thread: those functions may take a lock, and a copy dropped
    there could free a table; the engine receives its tables through real-time publisher slots. */
class WavetableBank
{
public:
    enum Slot
    {
        basics = 0,
        pulse,
        harmonia,
        vox,
        digital,
        captured,
        numSlots
    };

    /** Stores a table in a slot; an empty pointer (or an index outside 0..5) leaves the bank as
        it was. The replaced table is released after the exchange, never while the shared-pointer
        lock is held. */
    void set (int index, std::shared_ptr<Wavetable> table);

    /** A copy of the pointer in a slot; the index is clamped to 0..5. */
    std::shared_ptr<Wavetable> get (int index) const;

private:
    std::array<std::shared_ptr<Wavetable>, numSlots> slots;
};

} // namespace ravik
