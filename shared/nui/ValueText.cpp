/*
 * Turns parameter values into short text and typed text back into values. forParameter first tests
 * whether the parameter still formats itself in the default way; if so compact rewrites the value,
 * otherwise the parameter's own text is kept and its unit appended.
 */
#include "ValueText.h"

#include "TypedNumber.h"

#include <cmath>

namespace nui::valuetext
{

int decimalsOfStep (float step)
{
    // The same count the framework's float parameter shows by default.
    int decimals = 7;
    if (juce::approximatelyEqual (step, 0.0f))
        return decimals;
    if (juce::approximatelyEqual (std::abs (step - std::floor (step)), 0.0f))
        return 0;
    // Scales the step to an integer and strips trailing zeros: 0.01 becomes 100000, loses five
    // zeros and leaves 2 decimals.
    auto v = std::abs (juce::roundToInt (step * std::pow (10, decimals)));
    while ((v % 10) == 0 && decimals > 0)
    {
        --decimals;
        v /= 10;
    }
    return decimals;
}

bool usesDefaultFormat (const juce::RangedAudioParameter& parameter)
{
    auto* floatParameter = dynamic_cast<const juce::AudioParameterFloat*> (&parameter);
    if (floatParameter == nullptr)
        return false;

    const int decimals = decimalsOfStep (floatParameter->range.interval);
    // Two probes: a product's own format that agrees with the default at one value rarely does
    // at both ends of the range as well.
    for (const float normalised : { parameter.getValue(), 0.0f, 1.0f })
    {
        const float value = parameter.convertFrom0to1 (normalised);
        if (parameter.getText (normalised, 0) != juce::String (value, decimals))
            return false;
    }
    return true;
}

juce::String compact (double value, const juce::String& unit, int maxDecimals)
{
    auto shownUnit = unit;
    if (unit == "Hz" && std::abs (value) >= 1000.0)
    {
        value /= 1000.0;
        shownUnit = "kHz";
        // Dividing by 1000 moves the step three places down, so three more decimals are allowed.
        maxDecimals += 3;
    }

    int decimals = juce::jmin (1, maxDecimals);
    // Zero has no logarithm and keeps the default above. 0.25 asks for 2 + 1 = 3 decimals, but a
    // step of 0.01 caps it at 2.
    if (std::abs (value) > 0.0 && std::isfinite (value))
        decimals = juce::jlimit (0, juce::jmax (0, maxDecimals), 2 - (int) std::floor (std::log10 (std::abs (value))));

    auto text = juce::String (value, decimals);
    // Rounding can leave a bare minus: -0.04 at one decimal gives "-0.0", shown as "0.0".
    if (text.startsWithChar ('-') && text.removeCharacters ("-0.").isEmpty())
        text = text.substring (1);

    return shownUnit.isEmpty() ? text : text + " " + shownUnit;
}

juce::String forParameter (const juce::RangedAudioParameter& parameter)
{
    const auto unit = parameter.getLabel();

    if (usesDefaultFormat (parameter))
    {
        // Cannot be null here, since usesDefaultFormat accepts only float parameters.
        const auto* floatParameter = dynamic_cast<const juce::AudioParameterFloat*> (&parameter);
        return compact (floatParameter->get(), unit, decimalsOfStep (floatParameter->range.interval));
    }

    auto text = parameter.getCurrentValueAsText();
    if (unit.isNotEmpty())
        text << " " << unit;
    return text;
}

std::optional<double> readTyped (const juce::String& text, const juce::String& unit)
{
    auto value = readTypedNumber (text, "0123456789.,-+eE", true);
    if (value && unit == "Hz" && text.containsAnyOf ("kK"))
        *value *= 1000.0;
    return value;
}

} // namespace nui::valuetext
