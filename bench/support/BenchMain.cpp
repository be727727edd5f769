#include "RealTime.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{
/** The console output with the real-time cost as a plain figure: a run that reported its audio
    seconds gets the label "x.xx % of one core (CPU time)" in place of that counter. The CPU time
    is the benchmark thread's, per iteration, divided by the audio the iteration processed. */
class RealTimeReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& reports) override
    {
        auto runs = reports;

        for (auto& run : runs)
        {
            const auto found = run.counters.find (qrlbench::audioSecondsCounter);
            if (found == run.counters.end())
                continue;

            const double audioSeconds = found->second.value;
            run.counters.erase (found);

            // A peer timed beside the product in the same run (BundleBench.h).
            std::optional<double> peerSeconds;
            if (const auto peer = run.counters.find (qrlbench::peerCpuSecondsCounter); peer != run.counters.end())
            {
                peerSeconds = peer->second.value;
                run.counters.erase (peer);
            }

            // Spreads of repeated runs (stddev, cv) are no costs and get no percentage.
            const bool spread = run.run_type == Run::RT_Aggregate
                                && run.aggregate_name != "mean" && run.aggregate_name != "median";

            if (spread || audioSeconds <= 0.0 || run.iterations <= 0)
                continue;

            const double cpuSeconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
            // Two decimals, or two significant digits for the tiny costs that would read 0.00.
            const double percent = 100.0 * cpuSeconds / audioSeconds;
            char text[160];
            std::snprintf (text, sizeof (text), percent >= 0.01 ? "%.2f %% of one core (CPU time)" : "%.2g %% of one core (CPU time)",
                           percent);
            if (peerSeconds.has_value() && *peerSeconds > 0.0)
            {
                const double peerPercent = 100.0 * *peerSeconds / audioSeconds;
                char peerText[96];
                std::snprintf (peerText, sizeof (peerText), "peer %.3g %% of one core, product %.3gx the peer; product", peerPercent,
                               percent / peerPercent);
                run.report_label = run.report_label.empty() ? std::string (peerText) : run.report_label + " " + peerText;
            }
            run.report_label = run.report_label.empty() ? std::string (text) : run.report_label + " " + text;
        }

        ConsoleReporter::ReportRuns (runs);
    }
};

bool asksForAnotherFormat (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], "--benchmark_format=", 19) == 0 && std::strcmp (argv[i], "--benchmark_format=console") != 0)
            return true;
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const bool otherFormat = asksForAnotherFormat (argc, argv);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    if (otherFormat)
    {
        benchmark::RunSpecifiedBenchmarks();
    }
    else
    {
        RealTimeReporter reporter;
        benchmark::RunSpecifiedBenchmarks (&reporter);
    }

    benchmark::Shutdown();
    return 0;
}
