#pragma once

#include "DryDelay.h"
#include "OversamplerPair.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace ndsp
{

/** A straight path beside a stage that runs inside an OversamplerPair. The oversampler's filters
    change the signal even when the stage does nothing; while the stage is idle the block takes
    the straight path instead, its input delayed by the oversampler's whole-sample latency, so an
    idle stage is a pure delay of exactly the latency the engine reports. The oversampler keeps
    running on the block all the while, so it holds the current signal when the stage wakes, and
    the change between the two paths is a linear fade of fadeSamples.

    Threads: prepare allocates with audio stopped; reset and process are real-time safe. */
class OversampledBypass
{
public:
    /** Room for numChannels (1..2) channels, blocks of maxBlockSize and delays up to maxDelay. */
    void prepare (int numChannels, int maxBlockSize, int maxDelay, int fadeSamples);

    /** Clears the straight path's delay; the next block takes its path without a fade. */
    void reset() noexcept;

    /** Runs `stage` through the oversampler when `stageActive`, the straight path when not, and
        fades between them when that changes. */
    template <typename Stage>
    void process (juce::AudioBuffer<float>& block, OversamplerPair& oversampler, bool stageActive, Stage&& stage)
    {
        const float target = stageActive ? 1.0f : 0.0f;
        if (share < 0.0f)
            share = target;   // from cleared states there is nothing to fade from

        const int delay = oversampler.getLatencySamples();
        if (target >= 1.0f && share >= 1.0f)
        {
            delayLine.process (block, delay, false);
            oversampler.process (block, stage);
            return;
        }

        const auto straight = takeStraight (block, delay);
        oversampler.process (block, stage);
        mix (block, straight, target);
    }

private:
    juce::AudioBuffer<float> takeStraight (const juce::AudioBuffer<float>& block, int delay) noexcept;
    void mix (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& straight, float target) noexcept;

    DryDelay delayLine;
    juce::AudioBuffer<float> straightBuffer;
    int fadeLength = 1;
    float share = -1.0f;   // 0: the straight path, 1: the oversampled stage; -1: take the target
};

} // namespace ndsp
