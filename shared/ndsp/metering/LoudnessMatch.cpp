#include "LoudnessMatch.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

float measureKWeightedRms (const juce::AudioBuffer<float>& buffer, EnvelopeFollower& follower,
                           juce::dsp::IIR::Filter<float> (&shelves)[2],
                           juce::dsp::IIR::Filter<float> (&highPasses)[2]) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int channels = std::min (buffer.getNumChannels(), 2);
    if (channels > 0)
    {
        const float share = channels == 2 ? 0.5f : 1.0f;

        for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
        {
            float sum = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
            {
                const float x = finiteOrZero (buffer.getSample (ch, i));
                float y = highPasses[ch].processSample (shelves[ch].processSample (x));
                if (! std::isfinite (y))
                {
                    // Only an overflowing input gets here; restart the weighting.
                    shelves[ch].reset();
                    highPasses[ch].reset();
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

    // The K-weighting of the loudness meter, one coefficient object per filter.
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const auto shelf = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (rate, 1681.0f, 0.7071f,
                                                                                 std::pow (10.0f, 0.2f));
    const auto highPass = juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (rate, 38.0f, 0.5f);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (auto* filter : { &inputShelf[ch], &outputShelf[ch] })
            filter->coefficients = new juce::dsp::IIR::Coefficients<float> (shelf);
        for (auto* filter : { &inputHighPass[ch], &outputHighPass[ch] })
            filter->coefficients = new juce::dsp::IIR::Coefficients<float> (highPass);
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
        for (auto* filter : { &inputShelf[ch], &inputHighPass[ch], &outputShelf[ch], &outputHighPass[ch] })
            filter->reset();
}

float LoudnessMatch::measureInput (const juce::AudioBuffer<float>& buffer) noexcept
{
    return measureKWeightedRms (buffer, inputFollower, inputShelf, inputHighPass);
}

float LoudnessMatch::measureOutput (const juce::AudioBuffer<float>& buffer) noexcept
{
    return measureKWeightedRms (buffer, outputFollower, outputShelf, outputHighPass);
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
