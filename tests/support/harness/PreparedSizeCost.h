#pragma once

#include "HarnessCommon.h"

namespace qrltest
{

struct PreparedSizeCostOptions
{
    std::vector<double> sampleRates { 44100.0, 96000.0 };
    std::vector<int> callSizes { 32, 64 };
    int largePrepare = 8192;
    double seconds = 0.25;
    int repeats = 3;
    /** The largest allowed ratio of the cost after the large prepare to the cost after a prepare
        of the call size. Generous: it is there to catch a cost that grows with the prepare. */
    double largestRatio = 3.0;
    Settings settings;
};

struct PreparedSizeCostResult : HarnessResult
{
    double worstRatio = 0.0;
};

/** A host that prepares large and calls small: for each rate and call size the processor plays
    the same noise in calls of that size, once after a prepare for largePrepare samples and once
    after a prepare for the call size. The CPU time of the calling thread (the cheapest of the
    repeats, alternating the two) may differ by at most largestRatio. */
PreparedSizeCostResult checkPreparedSizeCost (const ProcessorFactory& factory, const PreparedSizeCostOptions& options = {});

} // namespace qrltest
