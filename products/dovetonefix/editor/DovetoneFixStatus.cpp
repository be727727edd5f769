/*
 * Turns repair amounts and meter readings into short display texts. autoProblems pairs each amount
 * with its word and autoSummary ranks those pairs, while statusLineText works from its own
 * readings alone.
 */
#include "DovetoneFixStatus.h"

#include <algorithm>
#include <cmath>

namespace dovetone
{

std::array<AutoProblem, 8> autoProblems (const AutoSuggestion& s)
{
    return { { { s.nr, "NOISE" }, { s.room, "ROOM" }, { s.boxy, "BOXY" }, { s.harsh, "HARSH" },
               { s.declick, "CLICKS" }, { s.declip, "CLIPS" }, { s.hum, "HUM" }, { s.air, "AIR" } } };
}

juce::String autoSummary (const std::array<AutoProblem, 8>& problems)
{
    auto ranked = problems;
    // Stability settles ties: NOISE 20, ROOM 35, HARSH 20 and the rest at 0 give "ROOM / NOISE /
    // HARSH".
    std::stable_sort (ranked.begin(), ranked.end(),
                      [] (const AutoProblem& a, const AutoProblem& b) { return a.first > b.first; });

    juce::StringArray words;
    for (const auto& problem : ranked)
        if (problem.first > 8.0f && words.size() < 3)
            words.add (problem.second);

    return words.isEmpty() ? juce::String ("CLEAN TONE") : words.joinIntoString (" / ");
}

juce::String statusLineText (const StatusReadings& r, bool proof)
{
    // The negated test also sends a NaN peak to the prompt.
    if (! (r.inputPeak >= 0.004f))
        return "PLAY VOCAL TO SEE THE FIX";

    auto text = "LEVEL " + juce::String (r.levelerDb, 1) + "dB";
    const auto ess = " / ESS " + juce::String (r.essDb, 1);
    const auto harsh = " / HARSH " + juce::String (r.harshDb, 1);

    if (proof)
        return text + ess + harsh;

    const float essSize = std::abs (r.essDb), harshSize = std::abs (r.harshDb);
    // Sizes are compared because reductions are negative: ESS -1.2 with HARSH -0.9 appends only
    // ESS.
    if (essSize > 0.4f || harshSize > 0.4f)
        text += essSize >= harshSize ? ess : harsh;

    return text;
}

} // namespace dovetone
