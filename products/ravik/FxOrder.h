#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace ravik
{

/** The text form of a packed effect order: the eight 4-bit ids in decimal, first position first,
    joined by commas ("0,1,2,3,4,5,6,7" for the default order). */
juce::String fxOrderToString (uint32_t order);

/** Reads an effect order text leniently, so any stored or typed text gives a valid order: each
    comma-separated token is read like C's atoi; ids 0 to 7 are kept in the order they first
    appear and every id not named follows in ascending order. "3,1" gives 3,1,0,2,4,5,6,7 and an
    empty text the default order. */
uint32_t parseFxOrder (const juce::String& text);

} // namespace ravik
