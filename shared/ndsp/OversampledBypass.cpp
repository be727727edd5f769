/*
 * Crossfades between an oversampled stage's output and a delayed copy of its input. The header's
 * process calls takeStraight first, because the oversampler then overwrites the block in place,
 * and mix afterwards. The fade position, share, persists between blocks, so a fade may span
 * several of them.
 */
#include "OversampledBypass.h"

namespace ndsp
{

void OversampledBypass::prepare (int numChannels, int maxBlockSize, int maxDelay, int fadeSamples)
{
    const int channels = std::clamp (numChannels, 1, 2);
    delayLine.prepare (channels, std::max (1, maxDelay) + 1);
    straightBuffer.setSize (channels, std::max (1, maxBlockSize), false, true, false);
    fadeLength = std::max (1, fadeSamples);
    reset();
}

void OversampledBypass::reset() noexcept
{
    delayLine.reset();
    share = -1.0f;
}

juce::AudioBuffer<float> OversampledBypass::takeStraight (const juce::AudioBuffer<float>& block, int delay) noexcept
{
    const int channels = std::min (block.getNumChannels(), straightBuffer.getNumChannels());
    // A block longer than the prepared size is cut here, and mix takes its length from this
    // result, so samples past n keep the stage's output.
    const int n = std::min (block.getNumSamples(), straightBuffer.getNumSamples());
    // Refers to straightBuffer's memory instead of owning any, so the returned buffer is valid
    // only until the next call.
    juce::AudioBuffer<float> straight (straightBuffer.getArrayOfWritePointers(), channels, n);
    for (int ch = 0; ch < channels; ++ch)
        straight.copyFrom (ch, 0, block, ch, 0, n);
    delayLine.process (straight, delay, true);
    return straight;
}

void OversampledBypass::mix (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& straight, float target) noexcept
{
    const int channels = straight.getNumChannels();
    const int n = straight.getNumSamples();

    if (target <= 0.0f && share <= 0.0f)
    {
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, straight, ch, 0, n);
        return;
    }

    // A fadeLength of 4 gives shares 0.25, 0.5, 0.75, 1. A target that flips mid-fade turns back
    // from the current share, without a jump.
    const float step = (target > share ? 1.0f : -1.0f) / static_cast<float> (fadeLength);
    for (int i = 0; i < n; ++i)
    {
        share = std::clamp (share + step, 0.0f, 1.0f);
        if (share >= 1.0f)
            continue;   // the stage's own samples, exactly
        for (int ch = 0; ch < channels; ++ch)
        {
            const float s = straight.getSample (ch, i);
            block.setSample (ch, i, share <= 0.0f ? s : s + (block.getSample (ch, i) - s) * share);
        }
    }
}

} // namespace ndsp
