#pragma once

#include "Vst3Host.h"

namespace qrltest
{

struct Vst3NullOptions
{
    /** Host parameters by name, in 0..1, that put every stage at zero or off. */
    Settings settings;
    std::vector<double> sampleRates { 44100.0, 48000.0, 96000.0, 192000.0 };
    /** Each size is also the size the host prepares for. */
    std::vector<int> blockSizes { 64, 333, 512, 2048 };
    double seconds = 0.4;
    /** Largest difference from the delayed input, relative to the input's peak. */
    double thresholdDb = -90.0;
};

/** A speech-like test signal: phrases of low-passed noise near -10 dBFS with pauses near -65 dBFS
    between them (so level-keyed stages would close), decorrelated between the channels so a
    width stage shows. Deterministic for a given rate. */
juce::AudioBuffer<float> phrasesAndPauses (int channels, int numSamples, double sampleRate);

/** Loads one instance, applies the settings, and at every rate and block size plays the
    phrases-and-pauses signal: the output must be the input delayed by the latency the instance
    reports, to within thresholdDb. */
HarnessResult checkVst3Null (Vst3Bundle& bundle, const Vst3NullOptions& options);

} // namespace qrltest
