#pragma once

#include "GraphRecords.h"
#include "KeyDetection.h"
#include "PitchCorrector.h"
#include "ScopeRing.h"
#include "TuneEngineParams.h"

#include "CorrelationMeter.h"
#include "DeEsser.h"
#include "DeHarsh.h"
#include "BypassCrossfade.h"
#include "OversampledBypass.h"
#include "DryDelay.h"
#include "DryWetMix.h"
#include "EchoRing.h"
#include "LoudnessMatch.h"
#include "LoudnessMeter.h"
#include "FeelWobble.h"
#include "ModulatedDelay.h"
#include "OversamplerPair.h"
#include "PeakLimiter.h"
#include "PitchShifter.h"
#include "RingModulator.h"
#include "Saturator.h"
#include "StereoBiquad.h"
#include "StereoWidener.h"
#include "TranslationMonitor.h"
#include "TruePeakMeter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

namespace htune
{

/** The whole vocal chain: pitch correction, formant and flavour colour, robot, doubler, de-harsh
    and de-ess, oversampled saturation, feel, width, mix, snap offset, limiter, meters and the
    playback-system monitor, plus the aligned dry path for A/B. Runs on the audio thread; every
    buffer is sized in prepare. Unprepared, audio passes through untouched. */
class TuneEngine
{
public:
    TuneEngine();

    /** Sizes everything for the rate, the longest block and 1..2 channels, then resets. */
    void prepare (double sampleRate, int maxBlockSize, int numChannels);

    /** Takes the live and HQ switches now rather than at the next block, so that the latency
        reported right after prepare already matches them. Not for the audio thread while it
        processes: call it where prepare is called. */
    void applyLatencyModes (const TuneEngineParams& params) noexcept;

    /** Clears signal, detection, histogram and meter state (not the scopes or the graph queue). */
    void reset() noexcept;

    /** The chain, in place, for one block; longer blocks than prepared run in slices. */
    void process (juce::AudioBuffer<float>& buffer, const TuneEngineParams& params) noexcept;

    /** Look-ahead + snap stage (20 ms unless live) + oversampler latency + the feel stage's
        fixed centre, in samples. */
    int getLatencySamples() const noexcept;

    /** The key that best fits what has been sung since the last reset. Any thread. */
    KeyGuess detectKey() const noexcept;

    // Fed by the processor before each block.
    void setTransport (double positionInQuarterNotes, bool playing) noexcept
    {
        graphPosition = positionInQuarterNotes;
        graphActive = playing;
    }
    void setForcedNote (float note) noexcept { corrector.forcedNote = note; }
    void setHeldNotes (uint64_t low, uint64_t high) noexcept
    {
        corrector.heldNotes[0] = low;
        corrector.heldNotes[1] = high;
    }

    // Readings for the editor and tests.
    PitchCorrector& getCorrector() noexcept { return corrector; }
    const PitchCorrector& getCorrector() const noexcept { return corrector; }
    float getInputPeak() const noexcept { return inputPeak.load (std::memory_order_relaxed); }
    float getOutputPeak() const noexcept { return outputPeak.load (std::memory_order_relaxed); }
    float getHistogramBin (int pitchClass) const noexcept;
    const ndsp::ScopeRing& getOutputScope() const noexcept { return outputScope; }
    const ndsp::ScopeRing& getTunedScope() const noexcept { return tunedScope; }
    GraphPointFifo& getGraphFifo() noexcept { return graphFifo; }
    const ndsp::TruePeakMeter& getTruePeakMeter() const noexcept { return truePeak; }
    const ndsp::LoudnessMeter& getLoudnessMeter() const noexcept { return loudness; }
    const ndsp::CorrelationMeter& getCorrelationMeter() const noexcept { return correlation; }
    bool isPrepared() const noexcept { return preparedBlockSize > 0; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** The saturation stage the oversampler runs, at the rate it runs at. */
    void saturateOversampled (juce::AudioBuffer<float>& block, double rate) noexcept;


private:
    void processSlice (juce::AudioBuffer<float>& buffer, const TuneEngineParams& params) noexcept;
    void resetSignalState() noexcept;
    void copyInto (juce::AudioBuffer<float>& work, const juce::AudioBuffer<float>& source) noexcept;
    void applySnapDelay (juce::AudioBuffer<float>& buffer, const TuneEngineParams& params) noexcept;
    void updateFormantFilters (float shift) noexcept;
    void blendFormantsStereo (float* left, float* right, int numSamples, float depth) noexcept;

    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };
    double sampleRate = 44100.0;
    int numChannels = 2;
    int preparedBlockSize = 0;

    juce::AudioBuffer<float> tunedCopy, formantCopy, octaveCopy, alignedDry;

    ndsp::EchoRing snapDelay;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> snapDelaySmoothed;
    bool snapDelayPrimed = false;

    PitchCorrector corrector;
    std::array<ndsp::StereoBiquad, 3> formantPeaks;
    ndsp::StereoBiquad flavourShelf;
    ndsp::PitchShifter octaveShifter;
    ndsp::RingModulator robot;
    ndsp::ModulatedDelay doubler;
    ndsp::DeHarsh deHarsh;
    ndsp::DeEsser deEsser;
    ndsp::Saturator saturator;
    ndsp::OversamplerPair oversampling;
    ndsp::OversampledBypass saturatorBypass;   // an idle saturator is a pure delay
    ndsp::StereoWidener widener;
    ndsp::FeelWobble feel;
    ndsp::PeakLimiter limiter;
    ndsp::DryDelay dryDelay;
    ndsp::DryDelay mixAlign;   // holds the tuned voice back to meet the oversampled, felt path
    ndsp::DryWetMix mixer;
    bool mixPrimed = false;   // the first block after a reset takes MIX without a glide
    ndsp::BypassCrossfade bypassFade;
    ndsp::TranslationMonitor monitor;
    ndsp::LoudnessMatch loudnessMatch;
    ndsp::TruePeakMeter truePeak;
    ndsp::LoudnessMeter loudness;
    ndsp::CorrelationMeter correlation;

    ndsp::ScopeRing outputScope, tunedScope;

    float lastFormantShift = -999.0f;
    float lastFlavour = -1.0f;

    std::array<std::atomic<float>, 12> pitchClassHistogram {};
    float lastHistogramNote = -1.0f;

    GraphPointFifo graphFifo;
    double graphPosition = 0.0;
    bool graphActive = false;

};

} // namespace htune
