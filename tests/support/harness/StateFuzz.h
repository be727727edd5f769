#pragma once

#include "HarnessCommon.h"

namespace qrltest
{

struct StateFuzzOptions
{
    juce::int64 seed = 20261226;
    int mutations = 2000;
    double longestCallMs = 1000.0;
    juce::String stateType { "PARAMS" };     // the root tag of the product's state
    juce::String presetProperty { "presetName" }; // empty when the product keeps no preset name
    /** How many leading parameters belong to the product (a hosted plug-in adds its own after
        them); -1 means all. */
    int productParameters = -1;
};

struct StateFuzzResult : HarnessResult
{
    double slowestCallMs = 0.0;
    int calls = 0;
};

/** Hands a processor's setStateInformation everything a host or a damaged project can: every
    prefix of a real state, random byte mutations, bad length fields (0, negative, top bit, past
    the end), a wrong magic, the root in lower case (accepted) and another root (ignored), a
    document type with entities, 10^5-deep nesting, and NaN and infinite values. No call may take
    longer than longestCallMs; a block that is turned down changes nothing; parameters stay finite
    and in 0..1. A real state round-trips every parameter and the preset name. A reader that
    crashes takes the calling process with it: run the helper where that shows (a test). */
StateFuzzResult fuzzState (const ProcessorFactory& factory, const StateFuzzOptions& options = {});

} // namespace qrltest
