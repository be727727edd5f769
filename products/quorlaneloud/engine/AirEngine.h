#pragma once

#include "CeilingLimiter.h"
#include "LoudParams.h"

#include "AirExciter.h"
#include "BypassCrossfade.h"
#include "CorrelationMeter.h"
#include "DeEsser.h"
#include "DeHarsh.h"
#include "DryDelay.h"
#include "DryWetMix.h"
#include "EnvelopeFollower.h"
#include "LoudnessMatch.h"
#include "LoudnessMeter.h"
#include "OversamplerPair.h"
#include "Saturator.h"
#include "ScopeRing.h"
#include "SoftKneeCompressor.h"
#include "StereoBiquad.h"
#include "TranslationMonitor.h"
#include "TruePeakMeter.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

namespace loud
{

/** The whole signal chain of Quorlane Loud: presence and gas peaks, a parallel air layer (a
    shelved, excited and oversampled copy that is faded back in more while the vocal is quiet),
    a smooth dip, saturation voicing, bus glue, de-harsh, de-ess, the dry/wet mix and a true-peak
    ceiling; then loudness-match measurement, meters, the scope ring and the monitor simulation.

    Every path out of the engine shares one latency: the oversampler's (the main block and the dry
    copy wait for the air layer) plus the ceiling's look-ahead. The bypass path is the input
    delayed by that amount, so A/B does not move in time. Audio-thread methods never allocate. */
class AirEngine
{
public:
    AirEngine();

    /** Sizes every buffer and unit for the rate, block size and channel count (clamped to 1..2),
        then resets. Audio stopped. */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Clears every signal state; published values keep their last readings. */
    void reset() noexcept;

    /** Processes at most the prepared block size in place. */
    void process (juce::AudioBuffer<float>& buffer, const RawParamTable& params) noexcept;

    /** Takes the oversampling factor from "hq" without processing, so the latency a host is told
        at prepare time is that of the mode already chosen. */
    void chooseQuality (const RawParamTable& params) noexcept;

    /** Oversampler latency plus the ceiling's look-ahead, for the oversampler the last block
        chose. */
    int latencySamples() const noexcept;

    /** Recomputes the coefficients of the macro filters whose amount moved. */
    void updateMacroEq (const RawParamTable& params) noexcept;

    /** The oversampled stage: the exciter on the air copy. */
    void processAirLayer (juce::AudioBuffer<float>& block, double rate) noexcept;

    // Published values, safe to read from the message thread ----------------------------------
    float getInputPeak() const noexcept { return inputPeak.load (std::memory_order_relaxed); }
    float getOutputPeak() const noexcept { return outputPeak.load (std::memory_order_relaxed); }
    float getAirLevel() const noexcept { return airLevel.load (std::memory_order_relaxed); }
    float getCeilingDb() const noexcept { return ceilingDb.load (std::memory_order_relaxed); }
    float getBusReductionDb() const noexcept { return busGlue.minGainReductionDb.load (std::memory_order_relaxed); }
    float getHarshReductionDb() const noexcept { return harshReductionDb.load (std::memory_order_relaxed); }
    float getEssReductionDb() const noexcept { return essReductionDb.load (std::memory_order_relaxed); }
    float getCeilingGain() const noexcept { return limiter.getMinGain(); }
    float getTruePeakDb() const noexcept { return truePeak.truePeakDb.load (std::memory_order_relaxed); }
    float getMomentaryLufs() const noexcept { return loudness.momentaryLufs.load (std::memory_order_relaxed); }
    float getShortTermLufs() const noexcept { return loudness.shortTermLufs.load (std::memory_order_relaxed); }
    float getCorrelation() const noexcept { return correlation.correlation.load (std::memory_order_relaxed); }
    const ndsp::ScopeRing& getScope() const noexcept { return scope; }

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }

    /** The oversampler's share of the latency, for tests of the alignment. */
    int oversamplerLatencySamples() const noexcept { return oversampler.getLatencySamples(); }

    static constexpr float exciterCornerHz = 8000.0f;

private:
    void processSlice (juce::AudioBuffer<float>& block, const RawParamTable& params) noexcept;
    void resetSignalState() noexcept;
    void runInputFilters (juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& air) noexcept;
    void crossFadeAirLayer (juce::AudioBuffer<float>& buffer, float air, float sprotect) noexcept;
    void runBusGlue (juce::AudioBuffer<float>& buffer, float bus) noexcept;

    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };
    std::atomic<float> airLevel { 1.0f };
    std::atomic<float> harshReductionDb { 0.0f };
    std::atomic<float> essReductionDb { 0.0f };

    double sampleRate = 44100.0;
    int numChannels = 2;
    int preparedBlockSize = 0;

    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> airBuffer;
    juce::AudioBuffer<float> bypassBuffer;   // the latency-aligned dry input of this block

    ndsp::StereoBiquad presenceEq, gasEq, airShelf, smoothCut;

    ndsp::AirExciter exciter;
    ndsp::OversamplerPair oversampler;
    ndsp::Saturator saturator;
    ndsp::SoftKneeCompressor busGlue;
    ndsp::DeHarsh deHarsh;
    ndsp::DeEsser deEsser;
    ndsp::EnvelopeFollower vocalFollower;
    CeilingLimiter limiter;
    ndsp::DryDelay dryDelay;       // the bypass path
    ndsp::DryDelay mainAlign;      // holds the main block back to meet the oversampled air layer
    ndsp::DryDelay dryAlign;       // holds the dry copy back by the same amount
    ndsp::TranslationMonitor monitorSim;
    ndsp::LoudnessMatch levelMatch;
    ndsp::TruePeakMeter truePeak;
    ndsp::LoudnessMeter loudness;
    ndsp::CorrelationMeter correlation;
    ndsp::ScopeRing scope;

    std::atomic<float> ceilingDb { -1.0f };
    ndsp::BypassCrossfade bypassFade;
    ndsp::DryWetMix mixer;
    bool mixPrimed = false;   // the first block after a reset takes MIX without a glide

    float lastLoud = -1.0f, lastGas = -1.0f, lastAir = -1.0f, lastSmooth = -1.0f;
};

} // namespace loud
