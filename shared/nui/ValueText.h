#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace nui
{

/** How the kit's knobs write and read a parameter's value. A parameter that brings its own
    formatting keeps it; one left with the framework's default (every digit its step allows,
    "6800.0 Hz") is shown with three significant digits, never more decimals than its step has,
    and in kHz from 1000 Hz on ("6.80 kHz"). */
namespace valuetext
{

/** The value with its unit after a space (no space when the unit is empty). */
juce::String forParameter (const juce::RangedAudioParameter& parameter);

/** Three significant digits, at most maxDecimals decimals; "Hz" from 1000 on becomes "kHz".
    Zero shows one decimal (when the step has one), and never as "-0". */
juce::String compact (double value, const juce::String& unit, int maxDecimals);

/** Whether the parameter's text is the framework's default formatting of its value. */
bool usesDefaultFormat (const juce::RangedAudioParameter& parameter);

/** The decimals the framework's default formatting shows for a step (7 for a step of 0). */
int decimalsOfStep (float step);

/** Reads a typed value in the parameter's own units: the leading number, times 1000 when the
    unit is "Hz" and the text says kHz ("7.2k", "7.2 kHz"). Nothing when no digit is typed. */
std::optional<double> readTyped (const juce::String& text, const juce::String& unit);

} // namespace valuetext
} // namespace nui
