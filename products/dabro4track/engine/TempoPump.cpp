/*
 * Scales a block by a moving gain, either swelling along the beat phase or falling as a sidechain
 * gets louder. process moves the phase and duck moves the follower, and neither moves while depth
 * is about 0. prepare comes before both, and setTempo after it, since the increment is worked out
 * from the sample rate.
 */
#include "TempoPump.h"

#include "BeatPhase.h"

#include <algorithm>
#include <cmath>

namespace dabro
{

void TempoPump::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    follower.prepare (sampleRate);
    follower.setTimes (2.0f, 140.0f);
    reset();
}

void TempoPump::reset() noexcept
{
    phase = 0.0;
    follower.value = 0.0f;
}

void TempoPump::process (juce::AudioBuffer<float>& block) noexcept
{
    if (depth <= 1.0e-4f)
        return;
    const int channels = block.getNumChannels();
    float* const* data = block.getArrayOfWritePointers();
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const double p = advanceBeatPhase (phase, increment);
        // The square root rises fastest at the start: with depth 0.8, a quarter into the beat the
        // gain is 0.2 + 0.8 * 0.5 = 0.6.
        const float gain = (1.0f - depth) + depth * static_cast<float> (std::sqrt (p));
        for (int ch = 0; ch < channels; ++ch)
            data[ch][i] *= gain;
    }
}

void TempoPump::duck (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& sidechain,
                      int sidechainChannels, int sidechainSamples) noexcept
{
    const int n = block.getNumSamples();
    if (depth <= 1.0e-4f || n <= 0)
        return;
    const int scChannels = std::clamp (sidechainChannels, 0, sidechain.getNumChannels());
    const int scSamples = std::clamp (sidechainSamples, 0, sidechain.getNumSamples());
    const int channels = block.getNumChannels();
    float* const* data = block.getArrayOfWritePointers();

    for (int i = 0; i < n; ++i)
    {
        float level = 0.0f;
        if (i < scSamples)
            for (int ch = 0; ch < scChannels; ++ch)
                level = std::max (level, std::abs (sidechain.getSample (ch, i)));
        const float v = follower.process (level);
        // An envelope of 0.25 already gives the full duck to 1 - depth; 0.1 at depth 0.5 gives 1 -
        // 0.4 * 0.5 = 0.8.
        const float gain = 1.0f - std::clamp (4.0f * v, 0.0f, 1.0f) * depth;
        for (int ch = 0; ch < channels; ++ch)
            data[ch][i] *= gain;
    }
}

} // namespace dabro
