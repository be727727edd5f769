/*
 * Applies one expander gain to up to two channels, in place. prepare turns the time constants into
 * per-sample coefficients and ends in reset; process then takes each sample through envelope, hold
 * and gain in that order. Gain and hold count carry over between blocks, so a fade continues
 * across a block border.
 */
#include "RoomReducer.h"

#include "ControlValues.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace dovetone
{

void RoomReducer::prepare (double newSampleRate, int channels)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    numChannels = std::clamp (channels, 1, 2);
    follower.prepare (sampleRate);
    follower.setTimes (1.0f, 60.0f);
    // Share of the remaining distance kept per sample: at 48 kHz opening keeps exp(-1/96), about
    // 0.9896.
    openCoef = static_cast<float> (std::exp (-1.0 / (0.002 * sampleRate)));
    closeCoef = static_cast<float> (std::exp (-1.0 / (0.12 * sampleRate)));
    holdSamples = static_cast<int> (0.02 * sampleRate);
    reset();
}

void RoomReducer::reset() noexcept
{
    follower.value = 0.0f;
    gain = 1.0f;
    holdCount = 0;
}

void RoomReducer::setReduction (float r) noexcept
{
    threshold = engineThreshold;
    floorGain = juce::Decibels::decibelsToGain (-(64.0f * clamp01 (r) + 6.0f), -100.0f);
}

void RoomReducer::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int count = std::min (buffer.getNumChannels(), numChannels);
    if (numSamples <= 0 || count <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    float* left = buffer.getWritePointer (0);
    float* right = count > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = ndsp::finiteOrZero (left[i]);
        const float r = right != nullptr ? ndsp::finiteOrZero (right[i]) : 0.0f;
        const float envelope = follower.process (std::max (std::abs (l), std::abs (r)));

        float target = floorGain;
        if (envelope >= threshold)
        {
            // Reloaded while the envelope is loud, so the hold counts from the last such sample:
            // 960 samples at 48 kHz.
            holdCount = holdSamples;
            target = 1.0f;
        }
        else if (holdCount > 0)
        {
            --holdCount;
            target = 1.0f;
        }

        // A gain above its target is closing and takes the slow coefficient; otherwise the fast
        // one applies.
        gain = target + (gain - target) * (gain > target ? closeCoef : openCoef);

        left[i] = l * gain;
        if (right != nullptr)
            right[i] = r * gain;
    }
}

} // namespace dovetone
