#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qrltest
{

/** Makes a fresh processor for each run: a product's processor, or a plug-in instance loaded by
    a host. */
using ProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

/** One parameter set before a run: found by parameter id, else by name; the value is in the
    parameter's own units (a choice index, Hz, 0 or 1 for a switch) when the parameter is a
    ranged one, and 0..1 otherwise (a hosted plug-in's parameters). */
struct ParameterSetting
{
    juce::String idOrName;
    float value = 0.0f;
};

using Settings = std::vector<ParameterSetting>;

/** What every helper returns: whether the processor passed, and what went wrong when not. */
struct HarnessResult
{
    bool passed = true;
    juce::String message;

    /** Records a failure; the first few reasons are kept in the message. */
    void fail (const juce::String& reason);

    explicit operator bool() const noexcept { return passed; }

private:
    int failures = 0;
};

/** How a run prepares a processor. */
struct RunSetup
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    std::optional<juce::AudioProcessor::BusesLayout> layout; // a product with a sidechain passes its own
    Settings settings;
};

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& idOrName);

/** Sets every setting, notifying the host; an unknown parameter is a failure in `result`. */
void applySettings (juce::AudioProcessor& processor, const Settings& settings, HarnessResult& result);

/** Applies the layout (when given), the settings, and prepares for the rate and block size.
    Returns the number of buffer channels a block needs (inputs and outputs share them). */
int prepareForRun (juce::AudioProcessor& processor, const RunSetup& setup, HarnessResult& result);

/** Feeds `input` through the processor in blocks of `blockSize` (the last one shorter) and
    returns the output, as many channels as the processor's buffers have. Input channels beyond
    the input's are silent. */
juce::AudioBuffer<float> processThrough (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                         int blockSize, int bufferChannels);

/** For a hosted plug-in, turns the test's message loop briefly so notices the plug-in posted
    (a changed latency, above all) reach the host as they would in a running host; nothing for a
    processor tested directly. */
void letHostCatchUp (juce::AudioProcessor& processor);

/** Uniform noise in -amplitude..amplitude, the same on every channel, from a fixed seed. */
juce::AudioBuffer<float> whiteNoise (int channels, int numSamples, float amplitude, juce::int64 seed);

/** White noise through a two-pole low-pass at cutoffHz (Butterworth), peak-normalised to
    `amplitude`. */
juce::AudioBuffer<float> lowPassedNoise (int channels, int numSamples, double sampleRate, double cutoffHz,
                                         float amplitude, juce::int64 seed);

} // namespace qrltest
