#pragma once

#include "RealTime.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qrlbench
{

/** A plug-in as a plain host loads it: a built VST3 bundle (the ".vst3" folder or the module file
    inside it) or an installed LV2 plug-in by its URI, through the framework's own hosting. */
struct HostedPlugin
{
    enum class Format { vst3, lv2 };

    Format format = Format::vst3;
    juce::String location;      // bundle or module path (VST3), URI (LV2)
    juce::String displayName;   // how the benchmark line names it

    static HostedPlugin vst3 (const juce::String& bundleOrModulePath, const juce::String& name);
    static HostedPlugin lv2 (const juce::String& uri, const juce::String& name);

    /** A new instance made for the rate and block size, or null with `error` saying why. */
    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate, int blockSize, juce::String& error) const;
};

/** What the timed blocks carry. */
struct BundleBenchInput
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    /** Peak of the seeded uniform white noise on the first two main input channels (0.5:
        -6 dBFS); 0 for silence. */
    float noisePeak = 0.5f;
    juce::int64 seed = 38;
    /** Optional MIDI for the block starting at `start` (a sample count from the run's start). */
    std::function<void (juce::MidiBuffer&, juce::int64 start, double sampleRate)> midi;
    /** Called once on the loaded product, and on the peer, before timing (parameters,
        programs...); empty: each starts as it loads. */
    std::function<void (juce::AudioPluginInstance&)> productSetup, peerSetup;
    /** Blocks each plug-in plays in turn per iteration: long enough that the clock reads cost
        nothing, short enough that both see the same machine load. */
    int blocksPerTurn = 16;
};

/** Plays the product and, when given, its peer in alternating turns of blocks of the same noise,
    with the floating point unit's denormal flushing switched off before every turn (as the worst
    host leaves it). The benchmark's own CPU time is the product's alone; the peer's is carried in
    a counter, which the suite's reporter prints before the product's figure as the peer's
    percentage and the ratio. */
void timeInterleaved (benchmark::State& state, juce::AudioPluginInstance& product, juce::AudioPluginInstance* peer,
                      const BundleBenchInput& input);

/** Registers "<name>" (loads both, skips with an error when the product is missing, times the
    product alone when the peer is not installed) and returns true, for a static initialiser. */
bool registerBundleBenchmark (const std::string& name, HostedPlugin product, std::optional<HostedPlugin> peer,
                              BundleBenchInput input = {});

} // namespace qrlbench
