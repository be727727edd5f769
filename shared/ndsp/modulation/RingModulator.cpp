#include "RingModulator.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

void RingModulator::prepare (double newSampleRate, int channels) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    numChannels = std::clamp (channels, 1, 2);
    carrier.sampleRate = sampleRate;
    carrier.phase = 0.0f;
    coefficient = static_cast<float> (std::exp (-juce::MathConstants<double>::twoPi * 10.0 / sampleRate));

    for (int c = 0; c < 2; ++c)
        previousModulated[c] = previousOutput[c] = 0.0f;
}

void RingModulator::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (! (depth > 1.0e-4f))
    {
        for (int c = 0; c < 2; ++c)
            previousModulated[c] = previousOutput[c] = 0.0f;
        return;
    }

    const juce::ScopedNoDenormals noDenormals;

    const int channels = std::min (buffer.getNumChannels(), static_cast<int> (numChannels));
    const int numSamples = buffer.getNumSamples();
    if (channels < 1)
        return;

    float* data[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };

    for (int n = 0; n < numSamples; ++n)
    {
        const float s = carrier.nextSine();

        for (int c = 0; c < channels; ++c)
        {
            const float x = finiteOrZero (data[c][n]);
            const float m = s * x;
            const float y = finiteOrZero (m - previousModulated[c] + coefficient * previousOutput[c]);
            previousModulated[c] = m;
            previousOutput[c] = y;
            data[c][n] = finiteOrZero (x + (y - x) * depth);
        }
    }
}

} // namespace ndsp
