#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace nui
{

/** Reads a number typed into a value field: every character not in `allowedCharacters` is
    dropped (so units typed after the number vanish), the rest is trimmed and its leading numeric
    part read ("12.5.7" reads 12.5, "1e3" reads 1000, a comma ends the number). Gives nothing when
    no character is left, or, with `requireDigit`, when no digit is left (a word is not a number). */
std::optional<double> readTypedNumber (const juce::String& text, const juce::String& allowedCharacters,
                                       bool requireDigit);

} // namespace nui
