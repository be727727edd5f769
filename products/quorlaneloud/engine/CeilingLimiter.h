#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace loud
{

/** A look-ahead limiter that holds the output's true (inter-sample) peak at a ceiling, so what
    the product promises is what a true-peak meter downstream reads.

    Peaks are estimated with an 8-phase interpolator, finer than the true-peak meter's, plus the
    sample values themselves. From each estimate comes the gain that sample needs; a sliding
    minimum holds that gain over the look-ahead window (with a margin either side, since the
    interpolator spreads a peak over neighbouring samples), an 80 ms release lets it recover, and
    a moving average over the window turns the step into a ramp that has fully arrived before the
    peak leaves the delay line. The stereo channels share one gain, so the image does not move.
    Material whose peaks stay under the ceiling passes at a gain of exactly 1. */
class CeilingLimiter
{
public:
    /** Sizes every ring for the rate and channel count (1..2) and resets. The only step that
        allocates. */
    void prepare (double sampleRate, int numChannels);

    /** Clears the delay line, the detector and the gain (back to 1). */
    void reset() noexcept;

    /** The ceiling as a linear gain; takes effect from the next sample. */
    void setCeiling (float linearCeiling) noexcept;

    /** Limits the buffer in place; the output is the input delayed by getLatencySamples(). */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** The delay the limiter adds: the look-ahead plus the interpolator's centre. */
    int getLatencySamples() const noexcept { return latency; }

    /** The smallest gain applied in the last processed block (1 when nothing was reduced). */
    float getMinGain() const noexcept { return minGain.load (std::memory_order_relaxed); }

    float getCeiling() const noexcept { return ceiling; }

    /** With the screen on (the default) a sample whose possible peak is provably under the
        detector's ceiling skips the interpolator; the output is the same either way. Off runs the
        interpolator on every sample, as the reference the screened path is tested against. */
    void setPeakScreening (bool enabled) noexcept { screening = enabled; }

private:
    // Eight phases of a 128-tap Kaiser-windowed sinc: finer than a meter's four phases and with a
    // passband reaching closer to Nyquist, so the peaks a reference meter finds between samples
    // are seen here first. The phases describe positions 7 to 8 samples behind the newest input.
    static constexpr int numPhases = 8;
    static constexpr int tapsPerPhase = 24;
    static constexpr int detectorCentre = 12;
    static constexpr int margin = 8;
    // Content close to Nyquist, which the detector's passband does not fully reach, and the gain's
    // own movement can lift the true peak a little above what the detector saw: the detected
    // peaks are held this much (0.08 dB) under the ceiling.
    static constexpr float detectorMargin = 0.99083194f;

    float requiredGain (int channels) noexcept;
    // Through three points in [0, v] the parabola rises at most 4/3 v within the points' span;
    // the allowance covers the float rounding of the estimates, the parabola and the bounds.
    static constexpr float parabolaRise = 4.0f / 3.0f;
    static constexpr float roundingAllowance = 1.001f;
    // The screen runs ahead over chunks of this many samples, four samples per register.
    static constexpr int screenChunk = 64;
    /** quiet[i]: screening is on and sample i of the chunk provably needs no gain reduction. */
    void screenAhead (const float (&input)[2][screenChunk], int channels, int count, bool (&quiet)[screenChunk]) const noexcept;
    bool atRest() const noexcept;
    void restFor (int steps) noexcept;
    float rampGain() const noexcept;
    int wrapQueue (int position) const noexcept { return position >= queueCapacity ? position - queueCapacity : position; }
    float slidingMinimum (float value) noexcept;

    // Tap-major, so each tap's eight phase weights sit side by side and all phases are summed
    // in one pass of vector lanes instead of eight dot products with a horizontal sum each.
    alignas (32) float coefficientsByTap[tapsPerPhase][numPhases] {};
    // Per tap, the largest weight magnitude any phase gives it: weighting |input| by these bounds
    // every phase's estimate at once, at an eighth of the interpolator's work.
    alignas (16) float tapBound[tapsPerPhase] {};
    // Each channel's newest tapsPerPhase inputs, stored twice so the window starting at
    // historyStart reads newest first without wrapping or shifting.
    alignas (32) float history[2][2 * tapsPerPhase] {};
    int historyStart = 0;

    std::vector<float> delayLine[2];         // the audio, delayed by `latency`
    int delaySize = 0;
    int delayWrite = 0;

    // Monotonic queue of (index, gain) pairs for the sliding minimum over `holdLength` samples.
    std::vector<int64_t> queueIndex;
    std::vector<float> queueGain;
    int queueHead = 0, queueCount = 0, queueCapacity = 0;
    int64_t sampleCounter = 0;

    std::vector<float> averageRing;          // the released gains of the last `window` samples
    int averageWrite = 0;
    double averageSum = 0.0;
    int samplesSinceResum = 0;
    bool resting = false;                    // atRest() as of the last step of the general path
    float restingGain = 1.0f;                // the ramp's gain then, which a rest keeps
    int steadyRun = 0;                       // equal released gains in a row (the ring's newest), up to `window`

    int numChannels = 0;
    int window = 1;                          // look-ahead ramp length
    int holdLength = 1;
    int latency = 0;
    float releaseCoefficient = 0.0f;
    float releasedGain = 1.0f;
    float ceiling = 1.0f;
    float detectorCeiling = detectorMargin;   // the level the detected peaks are held to
    bool screening = true;
    std::atomic<float> minGain { 1.0f };
};

} // namespace loud
