/*
 * Strips typed text to the allowed characters and parses its start; without requireDigit, a
 * leftover such as "-" reads as 0.
 */
#include "TypedNumber.h"

namespace nui
{

std::optional<double> readTypedNumber (const juce::String& text, const juce::String& allowedCharacters,
                                       bool requireDigit)
{
    const auto kept = text.retainCharacters (allowedCharacters).trim();

    if (kept.isEmpty() || (requireDigit && ! kept.containsAnyOf ("0123456789")))
        return std::nullopt;

    return kept.getDoubleValue();
}

} // namespace nui
