#include "Sub808Stage.h"

#include "FastTanh.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace dabro
{

Sub808Stage::Sub808Stage()
{
    for (auto& filter : lowPass)
        filter.coefficients = lowPassCoefficients;
}

void Sub808Stage::prepare (double newSampleRate, int blockSize, int channels)
{
    sampleRate = newSampleRate;
    numChannels = std::clamp (channels, 1, 2);
    blockSize = std::max (1, blockSize);
    if (lowBand.getNumChannels() != numChannels || lowBand.getNumSamples() != blockSize)
        lowBand.setSize (numChannels, blockSize, false, false, true);
    setCrossover (crossoverHz);
    envCoef = static_cast<float> (std::exp (-1.0 / (0.012 * sampleRate)));
    dcCoef = static_cast<float> (std::exp (-2.0 * juce::MathConstants<double>::pi * 10.0 / sampleRate));
    glide = std::clamp (glide, 0.0f, 1.0f);
    glideCoef = static_cast<float> (std::exp (-1.0 / ((2.0 + 178.0 * glide) * 0.001 * sampleRate)));
    reset();
}

void Sub808Stage::reset() noexcept
{
    for (auto& filter : lowPass)
        filter.reset();
    lowBand.clear();
    phase = 0.0f;
    trackedHz = smoothedHz = 55.0f;
    lastLow = 0.0f;
    crossCount = 0;
    env = 0.0f;
    for (int j = 0; j < 2; ++j)
        dcX[j] = dcY[j] = 0.0f;
}

void Sub808Stage::setCrossover (float hz) noexcept
{
    crossoverHz = std::clamp (hz, 50.0f, 400.0f);
    // Refilled in place: the coefficient storage is reserved by the first assignment.
    *lowPassCoefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (sampleRate, crossoverHz, 0.707f);
}

void Sub808Stage::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = std::min (buffer.getNumSamples(), lowBand.getNumSamples());
    const int channels = std::min (buffer.getNumChannels(), numChannels);
    if (n <= 0 || channels <= 0)
        return;

    for (int ch = 0; ch < channels; ++ch)
    {
        const float* in = buffer.getReadPointer (ch);
        float* low = lowBand.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            low[i] = lowPass[ch].processSample (in[i]);
        lowPass[ch].snapToZero();
    }

    const float drive = 1.0f + 9.0f * driveAmount;
    const float norm = 1.0f / std::tanh (drive);
    const float lowGain = 1.0f + 1.25f * weight;
    const float rate = static_cast<float> (sampleRate);
    const float inverseChannels = 1.0f / static_cast<float> (channels);

    for (int i = 0; i < n; ++i)
    {
        float low = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            low += lowBand.getSample (ch, i);
        low *= inverseChannels;

        ++crossCount;
        if (lastLow < 0.0f && low >= 0.0f && crossCount > 2)
        {
            const float f = rate / static_cast<float> (crossCount);
            if (f >= 20.0f && f <= 400.0f)
                trackedHz = f;
            crossCount = 0;
        }
        lastLow = low;

        float sub = 0.0f;
        if (subAmount > 0.001f)
        {
            smoothedHz = trackedHz + (smoothedHz - trackedHz) * glideCoef;
            phase += std::clamp (smoothedHz * tuneRatio, 15.0f, 600.0f) / rate;
            if (phase >= 1.0f)
                phase -= 1.0f;
            env = std::abs (low) + (env - std::abs (low)) * envCoef;
            sub = ndsp::fineSineOfCycle (phase) * env * 1.6f * subAmount;   // as close as std::sin, cheaper
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            float* data = buffer.getWritePointer (ch);
            float high = data[i] - lowBand.getSample (ch, i);
            if (driveAmount > 0.001f)
            {
                const float m = high * drive;
                if (model == 1)
                {
                    const float y = norm * (ndsp::fastTanh (m + 0.15f) - 0.14889f) - high;
                    dcY[ch] = dcCoef * dcY[ch] + (y - dcX[ch]);
                    dcX[ch] = y;
                    high += dcY[ch];
                }
                else if (model == 2)
                {
                    high = norm * (m > 1.0f ? 1.0f : m < -1.0f ? -1.0f : 1.5f * m - 0.5f * m * m * m);
                }
                else
                {
                    high = norm * ndsp::fastTanh (m);
                }
            }
            data[i] = low * lowGain + high + sub;
        }
    }
    // Keep the tails of quiet passages out of the denormal range.
    if (std::abs (env) < 1.0e-20f)
        env = 0.0f;
    for (int j = 0; j < 2; ++j)
        if (std::abs (dcY[j]) < 1.0e-20f)
            dcY[j] = 0.0f;
}

} // namespace dabro
