#pragma once

#include "KWeightingFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace ndsp
{

/** K-weighted loudness after ITU-R BS.1770: the momentary value over a sliding 0.4 s window and
    the short-term value over the last thirty 0.1 s blocks (always divided by 30, so it reads low
    for the first three seconds after a reset). Channels weigh 1 each; no gating. Results in LUFS,
    clamped to -100..0; -100 means nothing measured. */
struct LoudnessMeter
{
    static constexpr int historySize = 30;

    double sampleRate = 44100.0;
    int32_t numChannels = 2;
    int32_t momentaryLength = 1;    // samples in 0.4 s
    int32_t momentaryPos = 0;
    int32_t blockLength = 1;        // samples in 0.1 s
    int32_t blockFill = 0;
    int32_t historyPos = 0;
    int32_t historyCount = 0;
    double blockSum = 0.0;
    double history[historySize] {};
    std::atomic<float> shortTermLufs { -100.0f };
    KWeightingFilter weighting[2];                // the two K-weighting stages of each channel
    std::vector<float> rings[2];                  // squared weighted samples of the momentary window
    double runningSums[2] {};
    double windowSums[2] {};                      // the rings summed in order up to the position
    double momentarySum = 0.0;
    std::atomic<float> momentaryLufs { -100.0f };

    /** Builds the weighting filters and sizes the windows (channels clamped to 1..2), then resets.
        The only step that allocates. */
    void prepare (double newSampleRate, int newNumChannels);

    void reset() noexcept;

    /** Measures min(buffer channels, numChannels) channels; never changes the buffer. Before
        prepare nothing is measured. */
    void process (const juce::AudioBuffer<float>& buffer) noexcept;

    /** A mean square as LUFS: -100 when it is not above 1e-10, else 10 log10(ms) - 0.691 clamped to
        -100..0. */
    static float toLufs (double meanSquare) noexcept;
};

} // namespace ndsp
