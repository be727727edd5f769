#pragma once

#include "HarnessCommon.h"

namespace qrltest
{

struct BypassRoundTripOptions
{
    RunSetup setup;
    double burstSeconds = 0.25;     // noise just before the bypass goes on
    double bypassedSeconds = 2.0;   // silence while bypassed: longer than the product's tail
    double afterSeconds = 1.0;      // silence after the bypass goes off, all of it checked
    float limitDb = -80.0f;
};

struct BypassRoundTripResult : HarnessResult
{
    float peakAfterDb = -200.0f;    // the loudest output once the bypass is off again
};

/** Plays a noise burst, turns the bypass (getBypassParameter()) on at the block where the burst
    ends, feeds silence, turns the bypass off and feeds silence again. Whatever the processor kept
    of the burst must not come back: after the bypass goes off the output stays below limitDb. */
BypassRoundTripResult checkBypassRoundTrip (const ProcessorFactory& factory, const BypassRoundTripOptions& options = {});

} // namespace qrltest
