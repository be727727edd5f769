#pragma once

#include "HarnessCommon.h"

namespace qrltest
{

/** A built VST3 bundle as a host sees it: its description and fresh instances of it, made through
    the framework's VST3 hosting, so only the bundle's public interfaces are used. */
class Vst3Bundle
{
public:
    /** bundle: the ".vst3" folder. The module is scanned at once; error() says why nothing was
        found. */
    explicit Vst3Bundle (const juce::File& bundle);

    /** The bundle of a module file <bundle>/Contents/<architecture>/<module>.so. */
    static juce::File bundleOfModule (const juce::File& moduleFile);

    bool isLoaded() const noexcept { return description != nullptr; }
    const juce::String& error() const noexcept { return loadError; }
    const juce::PluginDescription& getDescription() const { return *description; }

    /** A new instance prepared by the host for the rate and block size; null (and error() set)
        when the bundle cannot make one. */
    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512);

    /** load() as a ProcessorFactory, for the processor helpers (latency, bypass, state, ...). */
    ProcessorFactory factory (double sampleRate = 48000.0, int blockSize = 512);

private:
    juce::File file;
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::PluginDescription> description;
    juce::String loadError;
};

/** What a product's bundle must say about itself. */
struct Vst3Expectations
{
    juce::String name;
    juce::String manufacturer { "Quorlane" };
    juce::String version { "1.0.0" };
    juce::String category;                  // e.g. "Fx|Dynamics"; empty: not checked
    bool isInstrument = false;
    int numInputChannels = 2, numOutputChannels = 2;
    bool acceptsMidi = false, producesMidi = false;
    std::optional<double> tailSeconds;
    int productParameters = 0;              // the product's own, first in the host's list
    /** The name of the product's own bypass switch (its A/B), which the host's bypass must be;
        empty when the product has none and the wrapper adds one after the product's parameters. */
    juce::String bypassName;
};

/** The description and a loaded instance against the expectations: names, version, category,
    channels, MIDI, tail, parameter count, and that the host's bypass parameter is the product's
    own switch (or, without one, the one the wrapper adds right after the product's). */
HarnessResult checkVst3Description (Vst3Bundle& bundle, const Vst3Expectations& expected);

/** What one playback run produced. */
struct Vst3Capture
{
    double sampleRate = 0.0;
    int blockSize = 0, preparedSize = 0;
    juce::AudioBuffer<float> output;        // the main output, the whole run
    bool finite = true;
};

struct Vst3PlayOptions
{
    std::vector<double> sampleRates { 44100.0, 48000.0, 96000.0 };
    /** Each size is also the size the host prepares for. A VST3 host may not send more samples
        than it prepared for, and the framework's VST3 wrapper overruns its scratch buffers when
        one does, so blocks longer than prepared are played to the processor itself
        (checkRealTimeSafety), not through the bundle. */
    std::vector<int> blockSizes { 1, 17, 64, 512, 4096 };
    double seconds = 0.25;
    /** Called once on the instance before the runs. */
    std::function<void (juce::AudioPluginInstance&)> setup;
    /** Fills one block (cleared before): audio on the inputs and MIDI; `start` is the block's
        first sample in the run. Default: noise low-passed at 4 kHz on every input. */
    std::function<void (juce::AudioBuffer<float>&, juce::MidiBuffer&, int start, double sampleRate)> stimulus;
    /** An empty string when the run is right, else what is wrong. Default: finite and not silent. */
    std::function<juce::String (const Vst3Capture&)> check;
};

/** Plays the instance at every rate and block size. */
HarnessResult checkVst3Playback (Vst3Bundle& bundle, const Vst3PlayOptions& options = {});

struct Vst3StateOptions
{
    int productParameters = 0;
    /** (index, 0..1 value) pairs to set; empty: every product parameter to a random end or step. */
    std::vector<std::pair<int, float>> changes;
    juce::int64 seed = 7;
};

/** Sets parameters through the host, saves, loads a second instance from the state and compares
    every product parameter (within 1e-6), the changed ones exactly. */
HarnessResult checkVst3StateRoundTrip (Vst3Bundle& bundle, const Vst3StateOptions& options);

struct Vst3SwitchRestoreOptions
{
    int productParameters = 0;
    std::vector<juce::int64> seeds { 3, 17, 2024, 99991 };
};

/** A host's validation pass: every product parameter, in a shuffled order, gets a random raw
    value (switches and choices too, so a switch may hold 0.64), the state is saved, every
    parameter gets other random values, and the state is restored. Each parameter must then read
    what a fresh instance reads after restoring the same state (a switch saved at 0.64 reads 1). */
HarnessResult checkVst3RestoreOverRandomValues (Vst3Bundle& bundle, const Vst3SwitchRestoreOptions& options);

struct Vst3FuzzOptions
{
    int productParameters = 0;
    int blocks = 600;
    int blockSize = 256;
    int changesPerBlock = 4;
    juce::int64 seed = 20240611;
    float largestOutput = 100.0f;
    /** Fills each block (cleared before); default: noise low-passed at 4 kHz on the inputs. */
    std::function<void (juce::AudioBuffer<float>&, juce::MidiBuffer&, int block, juce::Random&)> stimulus;
};

/** Moves random product parameters between blocks while playing: every output finite and below
    largestOutput. */
HarnessResult fuzzVst3Parameters (Vst3Bundle& bundle, const Vst3FuzzOptions& options);

} // namespace qrltest
