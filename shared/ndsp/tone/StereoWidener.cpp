#include "StereoWidener.h"
#include "ndsp_Math.h"

#include <algorithm>

namespace ndsp
{

void StereoWidener::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
    numChannels = std::clamp (newNumChannels, 1, 2);
    ring.assign (static_cast<size_t> (4 + static_cast<int> (0.03 * sampleRate)), 0.0f);
    delaySamples = static_cast<int32_t> (0.012 * sampleRate);
    reset();
}

void StereoWidener::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
    allpass1State = 0.0f;
    allpass2State = 0.0f;
}

void StereoWidener::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (numChannels < 2 || buffer.getNumChannels() < 2 || ! (amount > 1.0e-4f) || ring.empty())
    {
        // Passed through as it is, except that nothing non-finite leaves the unit.
        for (int ch = 0, channels = std::min (buffer.getNumChannels(), 2); ch < channels; ++ch)
        {
            float* data = buffer.getWritePointer (ch);
            for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
                data[i] = finiteOrZero (data[i]);
        }
        return;
    }

    // The all-pass states decay into denormals once the input stops.
    juce::ScopedNoDenormals noDenormals;

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    const int ringLength = static_cast<int> (ring.size());
    const int delay = std::min (static_cast<int> (delaySamples), ringLength - 1);
    const float a1 = allpass1Coefficient;
    const float a2 = allpass2Coefficient;
    const float sideGain = amount + 1.0f;
    const float decorrelatedGain = amount * 0.45f;

    for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
    {
        const float l = finiteOrZero (left[i]);
        const float r = finiteOrZero (right[i]);
        const float mid = 0.5f * l + 0.5f * r;   // halves first, so full-range inputs cannot overflow
        const float side = 0.5f * l - 0.5f * r;

        ring[static_cast<size_t> (writeIndex)] = mid;
        int readIndex = writeIndex - delay;
        if (readIndex < 0)
            readIndex += ringLength;
        const float delayedMid = ring[static_cast<size_t> (readIndex)];

        const float e1 = allpass1State - a1 * delayedMid;
        allpass1State = finiteOrZero (a1 * e1 + delayedMid);
        const float e2 = allpass2State - a2 * e1;
        allpass2State = finiteOrZero (a2 * e2 + e1);

        if (++writeIndex >= ringLength)
            writeIndex = 0;

        const float widened = decorrelatedGain * e2 + sideGain * side;
        left[i] = finiteOrZero (mid + widened);
        right[i] = finiteOrZero (mid - widened);
    }
}

} // namespace ndsp
