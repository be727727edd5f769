#include "Saturator.h"
#include "FastTanh.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

float Saturator::shape (float x, float driveGain, int curveIndex) noexcept
{
    const float u = x * driveGain;

    switch (curveIndex)
    {
        case tubeCurve:
            return accurateTanh (u + 0.18f) - 0.178072f;

        case tapeCurve:
            if (u > 1.0f)
                return 1.0f;
            if (u < -1.0f)
                return -1.0f;
            return 1.5f * u - 0.5f * u * u * u;

        case transformerCurve:
            return std::atan (1.3f * u) * 0.63662f;

        default:
            return accurateTanh (u);
    }
}

void Saturator::updateNormaliser() noexcept
{
    const float g = std::abs (shape (1.0f, drive * preGain, curve));
    normaliser = g > 1.0e-4f ? 1.0f / g : 1.0f;
}

void Saturator::setModel (int newCurve) noexcept
{
    curve = std::clamp (newCurve, 0, 3);
    updateNormaliser();
}

void Saturator::setDrive (float amount, float maxDrive) noexcept
{
    mix = amount;
    drive = 1.0f + amount * (maxDrive - 1.0f);
    updateNormaliser();
}

void Saturator::setDriveDb (float dB) noexcept
{
    // Written as "not above" so that a NaN setting silences the drive rather than the output.
    preGain = dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f;
    updateNormaliser();
}

void Saturator::setSampleRate (double rate) noexcept
{
    if (rate > 0.0 && rate != dcRate)
    {
        dcRate = rate;
        dcCoefficient = static_cast<float> (std::exp (-2.0 * juce::MathConstants<double>::pi * 10.0 / rate));
    }
}

void Saturator::reset() noexcept
{
    std::fill (std::begin (dcInput), std::end (dcInput), 0.0f);
    std::fill (std::begin (dcOutput), std::end (dcOutput), 0.0f);
}

void Saturator::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (mix <= 1.0e-4f)
    {
        // Nothing to add: the audio stays as it is, except that nothing non-finite passes.
        reset();
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            float* data = buffer.getWritePointer (ch);
            for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
                data[i] = finiteOrZero (data[i]);
        }
        return;
    }

    // The DC blocker's output decays into denormals once the input stops.
    juce::ScopedNoDenormals noDenormals;

    const float k = preGain * drive;
    const int numSamples = buffer.getNumSamples();

    // The tanh curves are shaped a chunk at a time in vectors; the rest of the chain (the mix and
    // the DC blocker's recursion) follows sample by sample on the shaped values.
    const bool vectorCurve = curve == tanhCurve || curve == tubeCurve;
    const float offset = curve == tubeCurve ? 0.18f : 0.0f;
    const float shift = curve == tubeCurve ? 0.178072f : 0.0f;
    constexpr int chunk = 64;
    float dry[chunk], shaped[chunk];

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        float* data = buffer.getWritePointer (ch);
        const bool blockDc = curve == tubeCurve && ch < maxDcChannels;

        for (int start = 0; start < numSamples; start += chunk)
        {
            const int count = std::min (chunk, numSamples - start);
            float* samples = data + start;

            for (int i = 0; i < count; ++i)
            {
                dry[i] = finiteOrZero (samples[i]);
                shaped[i] = dry[i] * k;
            }

            if (vectorCurve)
            {
                accurateTanhBlock (shaped, count, offset);
                for (int i = 0; i < count; ++i)
                    shaped[i] -= shift;
            }
            else
            {
                for (int i = 0; i < count; ++i)
                    shaped[i] = shape (dry[i], k, curve);
            }

            for (int i = 0; i < count; ++i)
            {
                const float x = dry[i];
                float added = shaped[i] * normaliser - x;

                if (blockDc)
                {
                    const float y = added - dcInput[ch] + dcCoefficient * dcOutput[ch];
                    dcInput[ch] = added;
                    dcOutput[ch] = finiteOrZero (y);   // an overflow must not stick in the state
                    added = dcOutput[ch];
                }

                samples[i] = finiteOrZero (x + mix * added);
            }
        }
    }
}

} // namespace ndsp
