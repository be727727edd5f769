#pragma once

#include "AutoSuggestion.h"

#include <juce_core/juce_core.h>

#include <array>
#include <utility>

namespace dovetone
{

/** One repair amount AUTO proposed and the word that names the problem it answers. */
using AutoProblem = std::pair<float, juce::String>;

/** The eight problems AUTO reports on, in their fixed reading order: noise, room, boxiness,
    harshness, clicks, clips, hum and missing air. */
std::array<AutoProblem, 8> autoProblems (const AutoSuggestion& suggestion);

/** The words of at most three problems whose amount is above 8, largest first (equal amounts keep
    the list order), joined by " / "; "CLEAN TONE" when none qualifies. */
juce::String autoSummary (const std::array<AutoProblem, 8>& problems);

/** What the engine reports while the SIMPLE view is up. */
struct StatusReadings
{
    float inputPeak = 0.0f;     // linear
    float levelerDb = 0.0f;     // gain changes in dB, 0 or below
    float essDb = 0.0f;
    float harshDb = 0.0f;
};

/** The status line under the hero dial: a prompt while the input is nearly silent, else the
    leveler's reduction, with both de-esser and de-harsh figures in proof view, or otherwise only
    the larger of them once it is audible (above 0.4 dB; ESS on a tie). */
juce::String statusLineText (const StatusReadings& readings, bool proof);

} // namespace dovetone
