#include "Sub808Stage.h"

#include "FastTanh.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace dabro
{

Sub808Stage::Sub808Stage() = default;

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
    lowPass.reset();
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
    lowPass.setCoefficients (*lowPassCoefficients);
}

void Sub808Stage::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = std::min (buffer.getNumSamples(), lowBand.getNumSamples());
    const int channels = std::min (buffer.getNumChannels(), numChannels);
    if (n <= 0 || channels <= 0)
        return;

    for (int ch = 0; ch < channels; ++ch)
        lowBand.copyFrom (ch, 0, buffer, ch, 0, n);
    lowPass.process (lowBand.getWritePointer (0), channels > 1 ? lowBand.getWritePointer (1) : nullptr, n);

    const float drive = 1.0f + 9.0f * driveAmount;
    const float norm = 1.0f / std::tanh (drive);
    const float lowGain = 1.0f + 1.25f * weight;
    const float rate = static_cast<float> (sampleRate);
    const float inverseChannels = 1.0f / static_cast<float> (channels);
    const bool addSub = subAmount > 0.001f;
    const bool saturate = driveAmount > 0.001f;

    const float* lows[2] = { lowBand.getReadPointer (0), lowBand.getReadPointer (channels > 1 ? 1 : 0) };
    float* outs[2] = { buffer.getWritePointer (0), buffer.getWritePointer (channels > 1 ? 1 : 0) };

    // The follower's states are copied in and out, so the compiler need not store them after
    // every sample in case a write to the audio touched them.
    int count = crossCount;
    float previousLow = lastLow, tracked = trackedHz, smoothed = smoothedHz, cycle = phase, level = env;
    float dcIn[2] = { dcX[0], dcX[1] }, dcOut[2] = { dcY[0], dcY[1] };

    for (int i = 0; i < n; ++i)
    {
        float low = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            low += lows[ch][i];
        low *= inverseChannels;

        ++count;
        if (previousLow < 0.0f && low >= 0.0f && count > 2)
        {
            const float f = rate / static_cast<float> (count);
            if (f >= 20.0f && f <= 400.0f)
                tracked = f;
            count = 0;
        }
        previousLow = low;

        float sub = 0.0f;
        if (addSub)
        {
            smoothed = tracked + (smoothed - tracked) * glideCoef;
            cycle += std::clamp (smoothed * tuneRatio, 15.0f, 600.0f) / rate;
            if (cycle >= 1.0f)
                cycle -= 1.0f;
            level = std::abs (low) + (level - std::abs (low)) * envCoef;
            sub = ndsp::fineSineOfCycle (cycle) * level * 1.6f * subAmount;   // as close as std::sin, cheaper
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            float high = outs[ch][i] - lows[ch][i];
            if (saturate)
            {
                const float m = high * drive;
                if (model == 1)
                {
                    const float y = norm * (ndsp::fastTanh (m + 0.15f) - 0.14889f) - high;
                    dcOut[ch] = dcCoef * dcOut[ch] + (y - dcIn[ch]);
                    dcIn[ch] = y;
                    high += dcOut[ch];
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
            outs[ch][i] = low * lowGain + high + sub;
        }
    }

    crossCount = count;
    lastLow = previousLow;
    trackedHz = tracked;
    smoothedHz = smoothed;
    phase = cycle;
    env = level;
    for (int j = 0; j < 2; ++j)
    {
        dcX[j] = dcIn[j];
        dcY[j] = dcOut[j];
    }

    // Keep the tails of quiet passages out of the denormal range.
    if (std::abs (env) < 1.0e-20f)
        env = 0.0f;
    for (int j = 0; j < 2; ++j)
        if (std::abs (dcY[j]) < 1.0e-20f)
            dcY[j] = 0.0f;
}

} // namespace dabro
