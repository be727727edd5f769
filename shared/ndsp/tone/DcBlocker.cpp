#include "DcBlocker.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

float DcBlocker::coefficientFor (double cutoffHz, double sampleRate) noexcept
{
    if (! (sampleRate > 0.0))
        return 1.0f;   // no usable rate: pass everything, block only true DC

    return static_cast<float> (std::exp (-2.0 * juce::MathConstants<double>::pi * cutoffHz / sampleRate));
}

void DcBlocker::reset() noexcept
{
    std::fill (std::begin (lastInput), std::end (lastInput), 0.0f);
    std::fill (std::begin (lastOutput), std::end (lastOutput), 0.0f);
}

void DcBlocker::process (juce::AudioBuffer<float>& buffer) noexcept
{
    // The output decays into denormals after a DC step or once the input stops.
    juce::ScopedNoDenormals noDenormals;

    const int channels = std::min (buffer.getNumChannels(), maxChannels);
    const int numSamples = buffer.getNumSamples();
    const float r = coefficient;

    for (int ch = 0; ch < channels; ++ch)
    {
        float* data = buffer.getWritePointer (ch);
        float x1 = lastInput[ch];
        float y1 = lastOutput[ch];

        for (int i = 0; i < numSamples; ++i)
        {
            const float x = finiteOrZero (data[i]);
            const float y = finiteOrZero (x - x1 + r * y1);   // an overflow must not stick in the state
            x1 = x;
            y1 = y;
            data[i] = y;
        }

        lastInput[ch] = x1;
        lastOutput[ch] = y1;
    }
}

} // namespace ndsp
