#pragma once

#include "HalfBandOversampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

namespace ndsp
{

/** A high-quality (x4) and an economical (x2) oversampler side by side, both built in prepare, so
    that switching quality per block costs nothing. process runs a caller-supplied stage, any
    callable taking (juce::AudioBuffer<float>& block, double rate), in place on the oversampled
    block. Unprepared, the stage runs on the caller's buffer at the base rate. A quality change
    resets nothing; an oversampler taken back into use simply resumes with the filter state it
    had. */
struct OversamplerPair
{
    using Oversampler = HalfBandOversampler;

    std::unique_ptr<Oversampler> hq;     // null until prepared
    std::unique_ptr<Oversampler> eco;
    std::atomic<bool> useHq { true };    // written at block start, read by latency queries
    std::atomic<int32_t> hqLatency { 0 };   // whole samples, set by prepare
    std::atomic<int32_t> ecoLatency { 0 };
    int32_t numChannels = 2;
    int32_t hqRatio = 4;
    int32_t ecoRatio = 1;                // 2 once prepared
    double sampleRate = 44100.0;
    int32_t maximumBlockSize = 512;      // the block size the oversamplers are initialised for

    /** Null for factorExponent <= 0, else a cascade of IIR half-band stages of factor
        2^factorExponent for numChannels channels with a whole-sample latency, prepared for
        maximumBlockSize samples. */
    std::unique_ptr<Oversampler> makeOversampler (int factorExponent) const;

    /** The engines' prepare step: two channels, the base rate, x4 and x2, replacing any previous
        oversamplers. Message thread, audio stopped. */
    void prepare (double newSampleRate, int newMaximumBlockSize);

    /** Resets the filter states of both oversamplers. */
    void reset() noexcept;

    /** Latency of the active oversampler, whole samples (its filters are topped up to an
        integer); 0 when it does not exist. Any thread, also while another one
        prepares: it reads only the figures prepare worked out, never the oversamplers. */
    int getLatencySamples() const noexcept;

    /** Runs the stage at the oversampled rate of the active oversampler, in place. A block longer
        than maximumBlockSize is handled in consecutive slices, so the prepared buffers are never
        overrun. Only min(buffer channels, numChannels) channels are oversampled; non-finite
        samples are replaced by zero before each filter so they cannot stick in its state. */
    template <typename Stage>
    void process (juce::AudioBuffer<float>& block, Stage&& stage)
    {
        const bool highQuality = useHq.load();
        Oversampler* active = highQuality ? hq.get() : eco.get();

        if (active == nullptr)
        {
            stage (block, sampleRate);
            return;
        }

        const int channels = std::min (block.getNumChannels(), builtChannels());
        const int numSamples = block.getNumSamples();
        if (channels <= 0 || numSamples <= 0)
            return;

        const double rate = static_cast<double> (highQuality ? hqRatio : ecoRatio) * sampleRate;
        const int slice = std::max (1, static_cast<int> (maximumBlockSize));
        float* const* channelData = block.getArrayOfWritePointers();

        for (int start = 0; start < numSamples; start += slice)
        {
            const int count = std::min (slice, numSamples - start);
            float* base[2] {};
            for (int ch = 0; ch < channels; ++ch)
                base[ch] = channelData[ch] + start;
            guardSamples (base, channels, count);

            auto oversampled = active->processUp (base, channels, count);
            stage (oversampled, rate);

            guardSamples (oversampled.getArrayOfWritePointers(), oversampled.getNumChannels(), oversampled.getNumSamples());
            active->processDown (base, channels, count);
        }
    }

    /** numChannels clamped to 1..2: the channel count the oversamplers are built for. */
    int builtChannels() const noexcept { return std::clamp (static_cast<int> (numChannels), 1, 2); }

    /** In place: NaN and infinities become 0, and finite samples are limited to +-1e15 (far
        beyond any signal, yet small enough that the half-band filters cannot overflow). */
    static void guardSamples (float* const* channelData, int numChannels, int numSamples) noexcept;
};

} // namespace ndsp
