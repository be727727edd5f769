#pragma once

#include "AutoSuggestion.h"
#include "ClickClipRepair.h"
#include "HumRemover.h"
#include "InputAnalyser.h"
#include "MicVoicing.h"
#include "RepairEngineParams.h"
#include "RoomReducer.h"
#include "SourceMicEq.h"
#include "SpectralDenoiser.h"

#include "AirExciter.h"
#include "BypassCrossfade.h"
#include "CorrelationMeter.h"
#include "DeEsser.h"
#include "DeHarsh.h"
#include "DryDelay.h"
#include "LoudnessMatch.h"
#include "LoudnessMeter.h"
#include "OversampledBypass.h"
#include "OversamplerPair.h"
#include "PeakLimiter.h"
#include "Saturator.h"
#include "ScopeRing.h"
#include "SoftKneeCompressor.h"
#include "StereoWidener.h"
#include "TranslationMonitor.h"
#include "TruePeakMeter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

namespace dovetone
{

/** Dovetone Fix's signal chain. Stage order: clicks and clipping first (they would fool every
    detector after them), then mains hum, broadband noise, the room tail, the equaliser chosen
    by the recording source, levelling, harshness and sibilance control, the oversampled air
    exciter, the optional studio-mic voicing and its saturation, width, the optional phone
    effect, output gain and the limiter. Meters, the scope ring and the listening simulation
    read the finished block.

    Latency: the denoiser and the click repair each delay the processed path by a fixed amount,
    the HQ oversampler adds its own; getLatencySamples reports the sum for the quality in use and
    the bypass path is the input delayed by exactly that, so A/B stays aligned. The chain runs
    while bypassed too, so leaving bypass continues it seamlessly instead of replaying audio it
    held from before.

    Threads: prepare with audio stopped (it allocates and designs the voicing responses, so they
    are in place when it returns); process on the audio thread, lock- and allocation-free. Nothing
    runs on another thread or a timer, so a render faster than real time equals playback. */
class RepairEngine
{
public:
    static constexpr int fixedLatencySamples = SpectralDenoiser::latencySamples + ClickClipRepair::latencySamples;
    static constexpr int scopeSize = ndsp::ScopeRing::size;

    RepairEngine();

    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Clears every signal state; settings, published analysis and the voicing responses stay. */
    void reset() noexcept;

    /** Processes the block in place. Before the first prepare, or for a block without channels or
        samples, the buffer is left exactly as it is. Longer blocks than prepared are processed in
        prepared-size pieces. */
    void process (juce::AudioBuffer<float>& buffer, const RepairEngineParams& params) noexcept;

    /** Takes the oversampler choice from "hq" without processing, so the latency a host hears at
        prepare time is that of the quality already chosen. */
    void chooseQuality (const RepairEngineParams& params) noexcept;

    /** The fixed stage delays plus the active oversampler's. Any thread. */
    int getLatencySamples() const noexcept;

    /** The AUTO proposal from the latest analysis and stage measurements. Message thread. */
    AutoSuggestion autoSuggest() const noexcept;

    bool isPrepared() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    /** The target the voicing and saturator follow: -1 after prepare, until the first block. */
    int getCurrentTarget() const noexcept { return currentTarget; }
    bool isVoicingSettled() const noexcept { return voicing.isSettled(); }
    const juce::AudioBuffer<float>& getDesignedIr (int target) const noexcept { return voicing.getDesign (target); }
    const ndsp::Saturator& getSaturator() const noexcept { return saturator; }
    float getLevelTrackDb() const noexcept { return levelTrackDb; }
    float getCellPhaseStep() const noexcept;
    float getOutputGain() const noexcept { return outputGain.getCurrentValue(); }

    // Published values, any thread -----------------------------------------------------------------
    float getInputPeak() const noexcept { return inputPeak.load (std::memory_order_relaxed); }
    float getOutputPeak() const noexcept { return outputPeak.load (std::memory_order_relaxed); }
    float getNoiseFloorDb() const noexcept { return denoiser.getNoiseFloorDb(); }
    float getClickRate() const noexcept { return clickRepair.getClickRate(); }
    float getClipFraction() const noexcept { return clickRepair.getClipFraction(); }
    float getHumLevel() const noexcept { return humRemover.getHumLevel(); }
    float getLevelerReductionDb() const noexcept { return leveler.minGainReductionDb.load (std::memory_order_relaxed); }
    float getHarshReductionDb() const noexcept { return harshReductionDb.load (std::memory_order_relaxed); }
    float getEssReductionDb() const noexcept { return essReductionDb.load (std::memory_order_relaxed); }
    float getLimiterGain() const noexcept { return limiter.minGain.load (std::memory_order_relaxed); }
    float getRoomGain() const noexcept { return roomReducer.getGain(); }
    float getTruePeakDb() const noexcept { return truePeak.truePeakDb.load (std::memory_order_relaxed); }
    float getMomentaryLufs() const noexcept { return loudness.momentaryLufs.load (std::memory_order_relaxed); }
    float getShortTermLufs() const noexcept { return loudness.shortTermLufs.load (std::memory_order_relaxed); }
    float getCorrelation() const noexcept { return correlation.correlation.load (std::memory_order_relaxed); }
    float getBandLevel (int index) const noexcept { return analyser.getLevel (index); }
    const ndsp::ScopeRing& getScope() const noexcept { return scope; }

private:
    using FilterSet = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    void processSlice (juce::AudioBuffer<float>& block, const RepairEngineParams& params) noexcept;
    void runChain (juce::AudioBuffer<float>& block, const RepairEngineParams& params) noexcept;
    void runLeveler (juce::AudioBuffer<float>& block, float amount) noexcept;
    void runVoicing (juce::AudioBuffer<float>& block, int target) noexcept;
    void runCellPhone (juce::AudioBuffer<float>& block) noexcept;
    void exciteAir (juce::AudioBuffer<float>& block, double rate) noexcept;

    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };
    std::atomic<float> harshReductionDb { 0.0f };
    std::atomic<float> essReductionDb { 0.0f };

    double sampleRate = 44100.0;
    int numChannels = 2;
    int preparedBlockSize = 0;
    bool prepared = false;

    SourceMicEq eq;
    std::array<FilterSet, 4> cellFilters;
    juce::dsp::Compressor<float> cellCompressor;
    float cellHeld[2] {};
    float cellPhase = 0.0f;

    ndsp::AirExciter exciter;
    SpectralDenoiser denoiser;
    ClickClipRepair clickRepair;
    HumRemover humRemover;
    ndsp::OversamplerPair oversampler;
    ndsp::OversampledBypass exciterBypass;   // an idle exciter is a pure delay, HQ or not
    ndsp::SoftKneeCompressor leveler;
    float levelTrackDb = -30.0f;
    ndsp::DeHarsh deHarsh;
    ndsp::DeEsser deEsser;
    RoomReducer roomReducer;
    ndsp::StereoWidener widener;
    ndsp::PeakLimiter limiter;
    ndsp::DryDelay dryDelay;
    juce::AudioBuffer<float> bypassBuffer;   // the delayed input of a bypassed block
    ndsp::BypassCrossfade bypassFade;
    ndsp::TranslationMonitor monitorSim;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain { 0.0f };
    ndsp::LoudnessMatch levelMatch;
    ndsp::TruePeakMeter truePeak;
    ndsp::LoudnessMeter loudness;
    ndsp::CorrelationMeter correlation;
    ndsp::ScopeRing scope;

    MicVoicing voicing;
    ndsp::Saturator saturator;
    int currentTarget = -1;

    InputAnalyser analyser;
};

} // namespace dovetone
