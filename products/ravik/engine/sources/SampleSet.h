#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace ravik
{

/** One sampled zone of the SAMPLE engine. */
struct SampleZone
{
    static constexpr int maxChannels = 2;
    static constexpr int maxSamples = 2880000; // 60 s at 48 kHz

    juce::AudioBuffer<float> audio;   // one or two channels
    double sampleRate = 48000.0;
    int32_t rootNote = 60;            // MIDI note at which audio plays unshifted
    float gain = 1.0f;                // linear
};

/** The zones of a SAMPLE instrument or of the sampler's current kit. Immutable once shared. */
struct SampleSet
{
    static constexpr int maxZones = 64;

    std::vector<SampleZone> zones;
    juce::String name;

    /** Sample set stream: name, zone count, zone records. Writes whatever the set holds. */
    static void write (juce::OutputStream& out, const SampleSet& set);

    /** A new set read from a sample set stream, or null when the stream is bad in any way (a set
        is never returned partly read). A set without zones reads as null. */
    static std::shared_ptr<SampleSet> read (juce::InputStream& in);
};

} // namespace ravik
