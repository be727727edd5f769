#pragma once

#include "PitchShifter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <vector>

namespace ndsp
{

/** A small reverb: mono pre-delay feeding four damped delay lines whose lengths wobble with LFOs,
    coupled by a 4 x 4 Householder matrix; a stereo decode with variable width; and, if wanted, a
    shimmer that pitches the tail up an octave and feeds it back in. The output is fully wet: it replaces the
    input and the owner mixes it back. `freeze` holds the tank (no input, no damping, unity
    feedback). Unprepared, the unit outputs silence. */
struct SpaceUnit
{
    struct Lfo
    {
        double sampleRate = 44100.0;
        float phase = 0.0f;       // [0, 1)
        float increment = 0.0f;
    };

    static constexpr int numLines = 4;
    static constexpr std::array<double, numLines> lineSeconds { 0.037, 0.043, 0.053, 0.061 };
    static constexpr std::array<double, numLines> lfoRatesHz { 0.71, 1.13, 0.53, 0.97 };

    double sampleRate = 44100.0;
    int32_t numChannels = 2;
    std::array<std::vector<float>, numLines> lines;     // line k holds lineLength[k] + 8 samples
    std::array<int32_t, numLines> lineLength {};
    std::array<int32_t, numLines> lineWrite {};
    std::array<float, numLines> dampState {};
    std::array<Lfo, numLines> lfos {};
    // The pre-delay: a ring read linearly behind a position that steps backwards, the framework
    // delay line's arithmetic without its per-sample modulo and calls.
    std::vector<float> preDelayRing = std::vector<float> (48001, 0.0f);
    int preDelayPosition = 0;
    PitchShifter shimmerShifter;
    juce::AudioBuffer<float> shimmerBuffer;
    // The shimmer re-enters the tank a fixed time later (returnDelay samples, about 10.7 ms),
    // kept in this ring, so tails do not depend on how a host splits its blocks.
    std::vector<float> shimmerReturn;
    int32_t returnDelay = 512;
    int32_t returnPosition = 0;
    int32_t maxBlock = 512;
    float size = 0.7f;
    float feedback = 0.8f;
    float damping = 0.4f;
    float preDelaySamples = 1.0f;
    float shimmer = 0.0f;
    float width = 1.0f;
    bool freeze = false;

    // One-pole high-pass on the shimmer return. Without it sub-audio energy, which the octave
    // shift cannot move out of the way, recirculates with a gain above one and the tank runs away
    // at high shimmer and decay settings.
    static constexpr double returnHighPassHz = 80.0;
    float returnHighPassCoefficient = 0.0f;
    float returnHighPassInput = 0.0f;
    float returnHighPassOutput = 0.0f;

    SpaceUnit();

    /** The shimmer's loop delay at a rate: 512 samples at 48 kHz, scaled with the rate. */
    static int shimmerReturnDelay (double rate) noexcept;

    /** Allocates every line and buffer for the rate and the largest chunk, then resets.
        channels (clamped to 1..2) is how many of a buffer's channels process works on. */
    void prepare (double newSampleRate, int channels, int maxBlockSize);

    /** The same for two channels. */
    void prepare (double newSampleRate, int maxBlockSize) { prepare (newSampleRate, 2, maxBlockSize); }

    /** Returns all signal state to silence; sizes and settings stay. */
    void reset() noexcept;

    /** Maps the 0..1 controls (and the pre-delay in ms) to the unit's settings, clamped. */
    void setParameters (float newSize, float decay, float newDamping, float preDelayMs,
                        float newShimmer, float newWidth) noexcept;

    /** In place; the right channel is used when both the buffer and the unit have two. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** In place on one or two channels (right may be null); runs are cut into chunks of at most
        min(maxBlock, returnDelay) samples, so the output is the same however calls are split. */
    void processChunk (float* left, float* right, int count) noexcept;

private:
    /** What one chunk reads of the settings: the loop's feedback and damping (freeze applied),
        the decode's outer width and the pre-delay split into whole and fractional samples. */
    struct TankSettings
    {
        float feedback, damping, outerWidth;
        int preDelayWhole;
        float preDelayFraction;
    };
    TankSettings tankSettings() const noexcept;

    void runChunk (float* left, float* right, int count) noexcept;
    void runTankVector (float* left, float* right, int count) noexcept;
};

} // namespace ndsp
