/*
 * Glides a smoothed wet share towards the latest target and blends the dry block into the wet one
 * with it; only apply() advances the glide, so one longer than a block carries on in the next.
 */
#include "DryWetMix.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

void DryWetMix::prepare (double sampleRate) noexcept
{
    const double rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 44100.0;
    value.reset (rate, rampSeconds);
    value.setCurrentAndTargetValue (value.getTargetValue());
}

void DryWetMix::reset (float mix) noexcept
{
    value.setCurrentAndTargetValue (std::isfinite (mix) ? std::clamp (mix, 0.0f, 1.0f) : 1.0f);
}

void DryWetMix::setTarget (float mix) noexcept
{
    value.setTargetValue (std::isfinite (mix) ? std::clamp (mix, 0.0f, 1.0f) : 1.0f);
}

bool DryWetMix::isFullyWet() const noexcept
{
    // Smoothing is tested too, because a glide leaving 1 still reads 1 at its start and already
    // needs the dry block.
    return ! value.isSmoothing() && value.getCurrentValue() >= 0.999f;
}

void DryWetMix::apply (juce::AudioBuffer<float>& wet, const juce::AudioBuffer<float>& dry) noexcept
{
    if (isFullyWet())
        return;

    // The pointer arrays hold two channels, so any further wet channels stay unblended.
    const int channels = std::min ({ wet.getNumChannels(), dry.getNumChannels(), 2 });
    const int numSamples = std::min (wet.getNumSamples(), dry.getNumSamples());
    float* out[2] {};
    const float* d[2] {};
    for (int ch = 0; ch < channels; ++ch)
    {
        out[ch] = wet.getWritePointer (ch);
        d[ch] = dry.getReadPointer (ch);
    }

    if (! value.isSmoothing())
    {
        const float m = value.getCurrentValue();
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                out[ch][i] = d[ch][i] + m * (out[ch][i] - d[ch][i]);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // Drawn once per sample and shared by both channels; drawing inside the channel loop would
        // run a stereo glide at double speed.
        const float m = value.getNextValue();
        for (int ch = 0; ch < channels; ++ch)
            out[ch][i] = d[ch][i] + m * (out[ch][i] - d[ch][i]);
    }
}

} // namespace ndsp
