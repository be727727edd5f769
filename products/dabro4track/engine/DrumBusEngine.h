#pragma once

#include "BitCrusher.h"
#include "BypassCrossfade.h"
#include "CorrelationMeter.h"
#include "DabroParams.h"
#include "DcBlocker.h"
#include "OversampledBypass.h"
#include "DryDelay.h"
#include "EchoRing.h"
#include "FeelWobble.h"
#include "GrooveModulators.h"
#include "KnockShaper.h"
#include "LoudnessMatch.h"
#include "LoudnessMeter.h"
#include "ModulatedDelay.h"
#include "OversamplerPair.h"
#include "PeakLimiter.h"
#include "Saturator.h"
#include "SoftClipper.h"
#include "SpaceChorus.h"
#include "SpaceUnit.h"
#include "StereoBiquad.h"
#include "StereoWidener.h"
#include "Sub808Stage.h"
#include "TempoPump.h"
#include "TranslationMonitor.h"
#include "TruePeakMeter.h"
#include "VinylCrackle.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>

namespace dabro
{

/** Everything the drum bus goes through, in place, one sub-block at a time. After the input
    trim and the hit detector come the character stages (KNOCK, 808, DIRT, SPACE, BOUNCE, FEEL,
    WIDTH); a tanh clip at two or four times the rate, the output trim, a 5 Hz high-pass and a
    -0.3 dBFS limiter finish the sound; meters, the sub readout, the listening simulation and
    the sub-only solo come last. Bypassed, it plays
    the dry input delayed by its own latency (and loudness-matched when asked), so an A/B
    comparison stays in time and level.

    Threads: prepare, reset, captureSidechain and process run on the audio thread (prepare while
    processing is stopped); the published values are atomics any thread may read. The stages are
    open so tests can reach into them (for instance to seed the random generators). */
struct DrumBusEngine
{
    // Published readouts ----------------------------------------------------------------------
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };
    std::atomic<float> subLevel { 0.0f };
    std::atomic<float> subPitchHz { 0.0f };
    std::atomic<float> kickLevel { 0.0f };
    std::atomic<float> snareLevel { 0.0f };
    std::atomic<float> kickSnareBalance { 0.0f };

    /** How long the output may go on after the input falls silent: the echo, the space and the
        808 ring out, and over the last tailFadeSeconds of it the output fades to exact silence
        (the states are cleared when it ends), so what a host renders as the tail is all there is. */
    static constexpr double tailSeconds = 3.0;
    static constexpr double tailFadeSeconds = 0.1;

    double sampleRate = 44100.0;
    double bpm = 120.0;
    double beatPosition = 0.0;   // quarter notes at the coming sub-block's first sample
    bool beatLocked = false;     // the host plays and says where: the groove follows its beat
    int blockSize = 512;
    int numChannels = 2;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGain { 0.0f }, outputGain { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> hitGain { 1.0f };   // MAKE IT HIT's +3 dB
    float hitAmount = 0.0f;     // MAKE IT HIT's share of the knock, drive and clip, glided
    bool gainsPrimed = false;   // the first block after a reset takes the gains without a glide

    KnockShaper knockShaper;
    juce::dsp::IIR::Coefficients<float>::Ptr knockBellCoefficients { new juce::dsp::IIR::Coefficients<float>() };
    ndsp::StereoBiquad knockBell;
    ndsp::Saturator knockSaturator;
    Sub808Stage sub;
    ndsp::Saturator dirtSaturator;
    BitCrusher crusher;
    ndsp::ModulatedDelay wow;
    VinylCrackle crackle;
    SpaceChorus chorus;
    ndsp::EchoRing tempoDelay;
    juce::AudioBuffer<float> tempoDelayWet;
    ndsp::SpaceUnit space;
    juce::AudioBuffer<float> spaceBuffer;
    TempoPump pump;
    Tremolo tremolo;
    AutoPan pan;
    juce::AudioBuffer<float> sidechainBuffer;   // sized in prepare, never resized while processing
    int sidechainChannels = 0;                  // what the last capture filled
    int sidechainSamples = 0;
    bool sidechainActive = false;
    ndsp::StereoWidener widener;
    ndsp::FeelWobble feel;
    SoftClipper clipper;
    ndsp::OversampledBypass clipBypass;        // an idle clipper is a pure delay
    ndsp::DcBlocker dcBlocker;
    ndsp::OversamplerPair oversampler;
    ndsp::PeakLimiter limiter;
    ndsp::DryDelay dryDelay;
    ndsp::TranslationMonitor monitor;
    juce::dsp::StateVariableTPTFilter<float> subSolo[2];
    ndsp::LoudnessMatch loudnessMatch;
    ndsp::TruePeakMeter truePeak;
    ndsp::LoudnessMeter loudness;
    ndsp::CorrelationMeter correlation;
    float knockEqGainDb = -1.0f;

    // The bypass switch's hand-over to and from the input one latency late.
    juce::AudioBuffer<float> alignedDry;
    ndsp::BypassCrossfade bypassFade;

    // The tail's end: samples of digital silence at the input so far, and the lengths in samples.
    int64_t silentInput = 0;
    int64_t tailSamples = 1;
    int64_t tailFadeSamples = 1;

    // 808 readout of the finished output.
    float readoutLow = 0.0f, readoutEnv = 0.0f, readoutLast = 0.0f, readoutHz = 0.0f;
    int readoutCount = 0;

    // Kick/snare detector; cleared only at construction.
    float low90 = 0.0f, low280 = 0.0f, kickEnv = 0.0f, snareEnv = 0.0f, lastBand = 0.0f;

    DrumBusEngine();

    /** Sizes every buffer and line for blocks of up to newBlockSize samples and `channels` (1..2)
        channels, then resets. Audio stopped. */
    void prepare (double newSampleRate, int newBlockSize, int channels);

    /** Clears every signal state; settings, the detector and the kick/snare readouts stay. */
    void reset() noexcept;

    /** The host tempo; 1 BPM or less (or not a number) counts as 120. */
    void setTempo (double hostBpm) noexcept;

    /** Where the coming sub-block starts on the host's timeline, in quarter notes, while the
        host plays and gives a position: BOUNCE's pump, tremolo and auto-pan then take their
        phase from it. Without one (locked false) they run free from their last phase. */
    void setBeatPosition (double quarterNotes, bool locked) noexcept;

    /** Copies the sidechain of the coming sub-block into the buffer prepared for it (at most two
        channels and the prepared block length) and decides whether it is live: present, not
        empty and peaking above 1e-5. Never allocates. */
    void captureSidechain (const juce::AudioBuffer<float>& sidechain, bool present) noexcept;

    /** One sub-block in place; at most the prepared length. An empty buffer changes nothing. */
    void process (juce::AudioBuffer<float>& buffer, const RawParamTable& params) noexcept;

    /** Latency of the oversampler selected now plus the feel stage's fixed centre, in whole
        samples. */
    int latencySamples() const noexcept { return oversampler.getLatencySamples() + feel.latencySamples(); }

    /** Counts the input's silence (lastInputSound: the block's last non-zero input sample, -1 for
        none) and, once it has lasted into the tail's last tenth of a second,
        fades the finished block out; at the tail's end it clears the ringing states, and from
        there on a silent input gives exactly silent output. */
    void endTail (juce::AudioBuffer<float>& block, int lastInputSound) noexcept;

    /** The clip stage, run by the oversampler at the raised rate. */
    void clipOversampled (juce::AudioBuffer<float>& block) noexcept { clipper.process (block); }

    /** Delay of the SPACE echo in samples for a "sync" index at the current tempo and rate. */
    float tempoDelaySamples (int syncIndex) const noexcept;

private:
    void resetSignalState() noexcept;
    void detectHits (const juce::AudioBuffer<float>& block) noexcept;
    void runKnock (juce::AudioBuffer<float>& block, float knock, float hit) noexcept;
    void runDirt (juce::AudioBuffer<float>& block, float dirt) noexcept;
    void runSpace (juce::AudioBuffer<float>& block, float amount, int syncIndex) noexcept;
    void runBounce (juce::AudioBuffer<float>& block, float bounce) noexcept;
    void readOut808 (const juce::AudioBuffer<float>& block) noexcept;
    void runMeters (const juce::AudioBuffer<float>& block) noexcept;
};

} // namespace dabro
