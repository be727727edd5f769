#pragma once

#include "FastTanh.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace dabro
{

/** The tanh clipper that runs inside the oversampler, with make-up so a clipped full-scale
    signal lands near 0.85. Inactive at amount 0. It runs at four times the rate on every
    sample, so it uses the kit's rational tanh (within 1e-4 of the exact curve). */
struct SoftClipper
{
    float drive = 1.0f;
    float active = 0.0f;
    float makeUp = 1.0f;

    void setAmount (float x) noexcept
    {
        drive = 1.0f + 9.0f * x;
        active = x > 0.0f ? 1.0f : 0.0f;
        makeUp = drive > 1.0f ? 0.85f / std::tanh (0.8f * drive) : 1.0f;
    }

    void process (juce::AudioBuffer<float>& block) const noexcept
    {
        if (active <= 1.0e-4f)
            return;
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            ndsp::fastTanhBlock (block.getWritePointer (ch), block.getNumSamples(), 0.8f * drive, makeUp);
    }
};

} // namespace dabro
