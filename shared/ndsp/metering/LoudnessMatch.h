#pragma once

#include "EnvelopeFollower.h"
#include "KWeightingFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace ndsp
{

/** Smoothed K-weighted RMS of a block: the follower steps on the mean square of the first two
    channels after each channel's weighting. Returns the linear level after the block. */
float measureKWeightedRms (const juce::AudioBuffer<float>& buffer, EnvelopeFollower& follower,
                           KWeightingFilter (&weightings)[2]) noexcept;

/** Keeps the dry signal at the loudness of the processed one for a fair A/B comparison. The
    engine measures its input before processing and its output after, feeds both to updateRatio,
    and while the dry signal is heard calls applyGain, which glides towards the ratio (match on)
    or back to unity (match off). */
struct LoudnessMatch
{
    EnvelopeFollower inputFollower, outputFollower;     // mean square, 50 ms / 300 ms
    KWeightingFilter inputWeighting[2], outputWeighting[2];
    float gain = 1.0f;              // applied to the dry signal
    float gainCoefficient = 0.0f;   // per sample, 120 ms; 0 until prepared
    float ratio = 1.0f;             // smoothed output-to-input level ratio
    float ratioCoefficient = 0.0f;  // per sample, 400 ms; 0 until prepared

    static constexpr float minRatio = 0.1f;     // -20 dB
    static constexpr float maxRatio = 4.0f;     // +12 dB
    static constexpr float silenceLevel = 1.0e-5f;

    /** Designs the weightings and sizes the copy of the input that holdInput keeps for blocks of
        up to maximumBlockSize samples (none for 0: every input is then measured at once).
        Allocates: message thread. Resets. */
    void prepare (double sampleRate, int maximumBlockSize = 0);

    /** Clears the levels and the weightings and forgets a held input. */
    void reset() noexcept;

    float measureInput (const juce::AudioBuffer<float>& buffer) noexcept;
    float measureOutput (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Keeps a copy of the input block so that measureAndUpdate can weight it in the same pass as
        the output, which costs much less than two passes. A block longer than prepared is
        measured at once instead. An input still held from an earlier block is measured first, so
        the input follower always takes the blocks in their order. */
    void holdInput (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Measures a held input on its own: for a block whose chain, and so whose output measure,
        is skipped. Does nothing when no input is held. */
    void measureHeldInput() noexcept;

    /** Measures the held input and this output together and moves the ratio as updateRatio does.
        The followers, the weightings and the ratio end exactly as after measureInput before the
        chain, measureOutput after it and updateRatio with both levels. */
    void measureAndUpdate (const juce::AudioBuffer<float>& output, int numSamples) noexcept;

    /** Moves the ratio towards output / input (clamped to 0.1..4) with the 400 ms smoothing
        applied once for a block of numSamples; holds it while either level is silent. */
    void updateRatio (float inputLevel, float outputLevel, int numSamples) noexcept;

    /** Ramps the gain per sample towards the ratio (enabled) or 1 and multiplies every channel. */
    void applyGain (juce::AudioBuffer<float>& buffer, bool enabled) noexcept;

    /** True while an input block waits in the copy for its output. */
    bool holdsInput() const noexcept { return heldChannels > 0; }

private:
    juce::AudioBuffer<float> heldInput;     // the first two channels of the waiting input block
    std::vector<float> silentLane;          // zeros in place of the right channel of a mono side
    int heldChannels = 0;                   // 0: nothing held
    int heldSamples = 0;
};

} // namespace ndsp
