#pragma once

#include "HarnessCommon.h"

namespace qrltest
{

struct RealTimeSafetyOptions
{
    double sampleRate = 48000.0;
    std::vector<int> preparedSizes { 1, 4096 };
    /** Host block sizes; a block longer than prepared (twice it, plus 3) is added to each run. */
    std::vector<int> blockSizes { 1, 17, 64, 512 };
    std::optional<juce::AudioProcessor::BusesLayout> layout;
    Settings settings;                      // applied before each run
    juce::StringArray skipParameters;       // ids or names the sweep leaves alone
    int randomCombinations = 50;
    juce::int64 seed = 4242;
    float largestOutput = 4.0f;
    /** How long after a NaN/inf input block non-finite output is tolerated; 0: never. */
    double nonFiniteGraceSeconds = 0.0;
};

struct RealTimeSafetyResult : HarnessResult
{
    int blocks = 0;
    std::size_t allocations = 0;    // heap operations: allocations and frees
    float largestOutput = 0.0f;
};

/** Drives processBlock the way a hard host session does and watches the audio thread: each
    parameter at its minimum, maximum and default in turn, then random combinations with switches
    flipped between blocks; inputs of silence, full-scale noise, a square wave, DC, 1e-38
    denormals, an impulse and a NaN/inf block; block sizes of 1, 17, 64 and 512 and longer than
    prepared, after preparing for 1 and for 4096 samples. No block may allocate or free
    (AllocationCounter), and every output sample must be finite and within +-largestOutput. */
RealTimeSafetyResult checkRealTimeSafety (const ProcessorFactory& factory, const RealTimeSafetyOptions& options = {});

} // namespace qrltest
