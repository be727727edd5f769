#include "LoudnessMatch.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

float measureKWeightedRms (const juce::AudioBuffer<float>& buffer, EnvelopeFollower& follower,
                           KWeightingFilter (&weightings)[2]) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int channels = std::min (buffer.getNumChannels(), 2);
    if (channels > 0)
    {
        const float share = channels == 2 ? 0.5f : 1.0f;
        const float* const* samples = buffer.getArrayOfReadPointers();

        for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
        {
            float sum = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
            {
                const float x = finiteOrZero (samples[ch][i]);
                float y = weightings[ch].process (x);
                if (! std::isfinite (y))
                {
                    // Only an overflowing input gets here; restart the weighting.
                    weightings[ch].reset();
                    y = 0.0f;
                }
                sum += y * y;
            }
            follower.process (sum * share);
        }
    }

    return std::sqrt (std::max (follower.value, 0.0f));
}

void LoudnessMatch::prepare (double sampleRate)
{
    for (auto* follower : { &inputFollower, &outputFollower })
    {
        follower->prepare (sampleRate);
        follower->setTimes (50.0f, 300.0f);
    }

    gainCoefficient = EnvelopeFollower::coefficientFor (120.0f, 0.0f, sampleRate);
    ratioCoefficient = EnvelopeFollower::coefficientFor (400.0f, 0.0f, sampleRate);

    // The K-weighting of the loudness meter.
    for (int ch = 0; ch < 2; ++ch)
    {
        inputWeighting[ch].prepare (sampleRate);
        outputWeighting[ch].prepare (sampleRate);
    }

    reset();
}

void LoudnessMatch::reset() noexcept
{
    gain = 1.0f;
    ratio = 1.0f;
    inputFollower.value = 0.0f;
    outputFollower.value = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
    {
        inputWeighting[ch].reset();
        outputWeighting[ch].reset();
    }
}

float LoudnessMatch::measureInput (const juce::AudioBuffer<float>& buffer) noexcept
{
    return measureKWeightedRms (buffer, inputFollower, inputWeighting);
}

float LoudnessMatch::measureOutput (const juce::AudioBuffer<float>& buffer) noexcept
{
    return measureKWeightedRms (buffer, outputFollower, outputWeighting);
}

void LoudnessMatch::updateRatio (float inputLevel, float outputLevel, int numSamples) noexcept
{
    if (! (inputLevel > silenceLevel && outputLevel > silenceLevel) || numSamples <= 0)
        return;

    const float target = std::clamp (outputLevel / inputLevel, minRatio, maxRatio);
    if (! std::isfinite (target))
        return;

    ratio = std::pow (ratioCoefficient, static_cast<float> (numSamples)) * (ratio - target) + target;
}

void LoudnessMatch::applyGain (juce::AudioBuffer<float>& buffer, bool enabled) noexcept
{
    const float target = enabled ? ratio : 1.0f;
    const int channels = buffer.getNumChannels();
    float* const* samples = buffer.getArrayOfWritePointers();

    for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
    {
        gain = (gain - target) * gainCoefficient + target;
        for (int ch = 0; ch < channels; ++ch)
            samples[ch][i] = finiteOrZero (samples[ch][i] * gain);
    }
}

} // namespace ndsp
