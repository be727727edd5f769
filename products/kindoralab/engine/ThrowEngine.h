#pragma once

#include "KindoraParams.h"

#include "BypassCrossfade.h"
#include "CorrelationMeter.h"
#include "DryWetMix.h"
#include "EchoRing.h"
#include "EnvelopeFollower.h"
#include "LoudnessMatch.h"
#include "LoudnessMeter.h"
#include "PeakLimiter.h"
#include "PitchShifter.h"
#include "SpaceUnit.h"
#include "StereoWidener.h"
#include "TranslationMonitor.h"
#include "TruePeakMeter.h"
#include "ndsp_Math.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <vector>

namespace kindora
{

/** cos and sin of an auto-pan angle (within 0.35 pi/4 of pi/4), each the exact value rounded
    once to float. The library's float cos and sin are as close or one float step away, so the
    pan matches them to below -138 dB, at a fraction of their cost. */
void panCosSin (float angle, float& cosine, float& sine) noexcept;

#if defined(__SSE2__) || defined(_M_X64)
/** The same on two angles held as doubles, lane by lane with the same operations. */
void panCosSin2 (__m128d angle, __m128d& cosine, __m128d& sine) noexcept;
#endif

/** The signal chain of Kindora Lab: ad-lib effects hidden behind a vocal. In order: DEMON (an
    octave-range pitch-down layer), PHONE (a telephone band), STUTTER (a gate locked to the host's
    beat while the transport runs), THROW (an echo timed to the host's tempo that
    bounces between the sides and gets out of the singer's way), SPACE (a freezable tail), REVERSE (a tail that swells when the vocal stops), WIDTH
    (widener and slow auto-pan) and MIX; then a -0.3 dBFS limiter, loudness-match measurement,
    meters and the monitor simulation. No latency. Audio-thread methods never allocate.

    The owner writes the transport (setTransport) before each call. */
class ThrowEngine
{
public:
    ThrowEngine();

    /** Sizes every buffer and unit (channels clamped to 1..2), then resets. Audio stopped. */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Clears all signal state; published values keep their readings. */
    void reset() noexcept;

    /** The host's tempo (1 BPM or less means 120 when the echo time is worked out), the
        position in quarter notes at the block's first sample and whether the transport runs. */
    void setTransport (double bpm, double beatPosition, bool playing) noexcept;

    /** Processes at most the prepared block size in place. */
    void process (juce::AudioBuffer<float>& buffer, const RawParamTable& params) noexcept;

    // Published values, safe to read from the message thread ----------------------------------
    float getInputPeak() const noexcept { return inputPeak.load (std::memory_order_relaxed); }
    float getOutputPeak() const noexcept { return outputPeak.load (std::memory_order_relaxed); }
    float getThrowOpen() const noexcept { return throwOpen.load (std::memory_order_relaxed); }
    float getThrowDuckDb() const noexcept { return throwDuckDb.load (std::memory_order_relaxed); }
    /** The echo time heard, in ms; 0 while THROW is off. */
    float getThrowDelayMs() const noexcept { return throwDelayMs.load (std::memory_order_relaxed); }
    double getTempoBpm() const noexcept { return tempoBpm.load (std::memory_order_relaxed); }
    float getTruePeakDb() const noexcept { return truePeak.truePeakDb.load (std::memory_order_relaxed); }
    float getMomentaryLufs() const noexcept { return loudness.momentaryLufs.load (std::memory_order_relaxed); }
    float getShortTermLufs() const noexcept { return loudness.shortTermLufs.load (std::memory_order_relaxed); }
    float getCorrelation() const noexcept { return correlation.correlation.load (std::memory_order_relaxed); }
    float getLimiterGain() const noexcept { return limiter.minGain.load (std::memory_order_relaxed); }

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }

    static constexpr float limiterCeiling = 0.96605f;   // -0.3 dBFS

private:
    using Biquad = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    void resetEffects() noexcept;
    void processDemon (juce::AudioBuffer<float>& block, float demon) noexcept;
    void processPhone (juce::AudioBuffer<float>& block, float phone) noexcept;
    void processStutter (juce::AudioBuffer<float>& block, float stutter) noexcept;
    void processThrow (juce::AudioBuffer<float>& block, float amount, float duck, int syncIndex) noexcept;
    void processSpace (juce::AudioBuffer<float>& block, float space, float decay, float size, float duck, bool frozen) noexcept;
    void processReverse (juce::AudioBuffer<float>& block, float reverse) noexcept;
    void processWidth (juce::AudioBuffer<float>& block, float width) noexcept;
    void measureDryLevels (int channels, int numSamples) noexcept;

    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };
    std::atomic<float> throwOpen { 1.0f };
    std::atomic<float> throwDuckDb { 0.0f };
    std::atomic<float> throwDelayMs { 0.0f };
    std::atomic<double> tempoBpm { 120.0 };
    double beatPosition = 0.0;
    bool transportPlaying = false;

    double sampleRate = 44100.0;
    int numChannels = 2;
    int preparedBlockSize = 0;

    juce::AudioBuffer<float> dryCopy, phoneCopy, spaceCopy, reverseCopy;
    juce::AudioBuffer<float> bypassDry;   // the input, level-matched, for the bypass crossfade
    // Per-sample scratch: the dry block's channel mean magnitude (what every duck detector hears,
    // worked out once a block) and a stage's gains or pan angles.
    std::vector<float> dryLevels, stageScratch;

    ndsp::PitchShifter demonShifter;
    Biquad phoneHighPass, phoneLowPass;

    float stutterPhase = 0.0f;
    float gateGain = 1.0f;
    float gateCoefficient = 0.0f;

    ndsp::EchoRing throwLine;

    ndsp::SpaceUnit spaceTail, reverseTail;
    ndsp::EnvelopeFollower reverseFollower, spaceDuckFollower, throwFastFollower, throwSlowFollower;

    ndsp::StereoWidener widener;
    float autoPanPhase = 0.0f;

    ndsp::PeakLimiter limiter;
    ndsp::BypassCrossfade bypassFade;
    ndsp::DryWetMix mixer;
    bool mixPrimed = false;   // the first block after a reset takes MIX without a glide
    ndsp::TranslationMonitor monitorSim;
    ndsp::LoudnessMatch levelMatch;
    ndsp::TruePeakMeter truePeak;
    ndsp::LoudnessMeter loudness;
    ndsp::CorrelationMeter correlation;
};

} // namespace kindora
