#pragma once

#include "Fft.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace htune
{

/** Real-time monophonic pitch correction. A YIN-style detector tracks the voice on the channel
    mean every hop; the target note comes from a forced note, held MIDI notes or a scale; the
    target glides and the voice is re-pitched by overlap-adding pitch-synchronous Hann grains.
    The output is the input delayed by a fixed look-ahead, cross-faded towards the grains by
    confidence x amount. All memory is sized in prepare; process is allocation-free. */
class PitchCorrector
{
public:
    enum ScaleMode : int { chromatic = 0, major = 1, minor = 2, custom = 3 };

    // Controls: written by the owner before each block.
    bool liveTracking = false;
    float correctAmount = 0.0f;      // 0..1
    float glideCoefficient = 0.0f;   // per detection hop
    float grainRate = 1.0f;          // source samples read per output sample inside a grain
    float humanize = 0.0f;           // 0..1
    int key = 0;                     // 0 = C
    int scaleMode = chromatic;
    uint32_t customScaleMask = 0xFFFu;
    uint64_t heldNotes[2] {};        // bit n of word n / 64: MIDI note n is held
    bool midiTargets = true;
    float forcedNote = -1.0f;        // >= 0 overrides every other target

    /** Sizes every buffer for the rate, channel count (clamped to 1..2) and block size, derives
        the detector range and resets. Not real-time safe. */
    void prepare (double sampleRate, int numChannels, int maxBlockSize);

    /** Re-derives the detector range, hop and look-ahead from the rate and liveTracking. */
    void updateDetectorRange() noexcept;

    /** Clears the signal and detection state; the controls keep their values. */
    void reset() noexcept;

    /** Corrects min(buffer channels, prepared channels) channels in place; further channels are
        left alone. Unprepared, the audio passes through unchanged. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** The target for a detected (fractional) note: held MIDI notes first, then the scale. */
    float chooseTargetNote (float detected) const noexcept;

    bool isInScale (int note) const noexcept;

    /** Caps the applied amount, so that lowering the correction acts at once. */
    void capEffectiveAmount (float limit) noexcept;

    // Readings, safe to read from any thread.
    bool isVoiced() const noexcept { return publishedVoiced.load (std::memory_order_relaxed); }
    float getConfidence() const noexcept { return publishedConfidence.load (std::memory_order_relaxed); }
    float getDetectedNote() const noexcept { return publishedDetectedNote.load (std::memory_order_relaxed); }
    float getTargetNote() const noexcept { return publishedTargetNote.load (std::memory_order_relaxed); }

    // Configuration and state, for the owner and tests (audio thread).
    int getLookahead() const noexcept { return lookahead; }
    int getHopSize() const noexcept { return hopSize; }
    int getMinLag() const noexcept { return minLag; }
    int getMaxLag() const noexcept { return maxLag; }
    int getAnalysisWindow() const noexcept { return analysisWindow; }
    int getRingSize() const noexcept { return ringSize; }
    float getMinFrequency() const noexcept { return minFrequency; }
    float getSmoothedPeriod() const noexcept { return smoothedPeriod; }
    float getGlidedTarget() const noexcept { return glidedTarget; }
    float getEffectiveAmount() const noexcept { return effectiveAmount; }
    double getSampleRate() const noexcept { return sampleRate; }
    bool isPrepared() const noexcept { return ringSize > 0; }

    /** Sum over i < count of (a[i] - b[i])^2, vectorised; the detector's inner loop. */
    static float sumOfSquaredDifferences (const float* a, const float* b, int count) noexcept;

    /** The largest shift the grains may apply either way, as a ratio (two octaves). */
    static constexpr float maxShiftRatio = 4.0f;

private:
    void detectPitch() noexcept;
    static bool frameIsAboveSilence (const float* frame, int length) noexcept;
    float normalisedDifference (int tau) noexcept;
    void computeWholeDifference() noexcept;
    void placeGrain (int numChannels, float periodAtBlockStart) noexcept;
    void publish() noexcept;

    double sampleRate = 44100.0;
    int numChannels = 1;
    float minFrequency = 70.0f;
    float maxFrequency = 900.0f;
    int minLag = 49;
    int maxLag = 630;
    int analysisWindow = 1260;
    int ringSize = 0;
    int ringMask = 0;
    int hopSize = 315;
    int hopCounter = 0;
    int lookahead = 1516;

    std::array<std::vector<float>, 2> inputRing;
    std::array<std::vector<float>, 2> outputRing;
    std::vector<float> analysisRing;
    std::vector<float> detectorFrame;
    std::vector<float> differenceFunction;
    std::vector<double> lagDifferenceScratch, runningSumScratch;   // per lag, for the divisions
    // The frame's autocorrelation through one transform pair, for every lag at once.
    std::unique_ptr<ndsp::Fft> correlationFft;
    std::vector<float> correlationHead, correlationFrame;   // 2 * transform size each
    std::vector<float> grainWindow;      // Hann taps for the current grain half-length
    int grainWindowHalf = -1;

    int64_t writePosition = 0;
    int64_t readPosition = 0;
    double nextGrainPosition = 0.0;
    double lastGrainCentre = 0.0;
    bool haveGrainCentre = false;
    float smoothedPeriod = 275.625f;

    // Detection scratch: how far the cumulative-mean difference has been computed in this frame.
    int differenceComputedUpTo = 0;
    double differenceRunningSum = 0.0;

    bool voiced = false;
    float confidence = 0.0f;
    float detectedNote = 60.0f;
    float targetNote = 60.0f;
    float glidedTarget = 60.0f;

    float effectiveAmount = 0.0f;
    float humanizeRamp = 0.0f;
    int lastTargetNote = -1;

    std::atomic<bool> publishedVoiced { false };
    std::atomic<float> publishedConfidence { 0.0f };
    std::atomic<float> publishedDetectedNote { 60.0f };
    std::atomic<float> publishedTargetNote { 60.0f };
};

} // namespace htune
