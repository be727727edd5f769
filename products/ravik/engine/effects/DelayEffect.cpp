#include "DelayEffect.h"
#include "DivisionBeats.h"

namespace ravik
{

DelayEffect::DelayEffect()
{
    delayTime.setCurrentAndTargetValue (0.0f);
}

void DelayEffect::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;

    juce::dsp::ProcessSpec spec;
    spec.sampleRate = newSampleRate;
    spec.maximumBlockSize = static_cast<juce::uint32> (std::max (1, maximumBlockSize));
    spec.numChannels = 2;

    delayLine.setMaximumDelayInSamples (8 + static_cast<int> (maxDelaySeconds * newSampleRate));
    delayLine.prepare (spec);

    // The ramp length changes with the rate; the current time carries over.
    const float current = delayTime.getCurrentValue();
    delayTime.reset (static_cast<int> (std::floor (0.08 * newSampleRate)));
    delayTime.setCurrentAndTargetValue (current);
}

void DelayEffect::reset() noexcept
{
    delayLine.reset();
}

double DelayEffect::delaySamplesFor (int divisionIndex, double bpm, double rate) noexcept
{
    const double tempo = bpm > 1.0 ? bpm : 120.0;
    const double samples = divisionBeats (divisionIndex) * (60000.0 / tempo) * 0.001 * rate;
    return juce::jlimit (1.0, std::max (1.0, maxDelaySeconds * rate), samples);
}

void DelayEffect::process (juce::AudioBuffer<float>& buffer, int numSamples, float mix, float feedback,
                           int divisionIndex, double bpm) noexcept
{
    mix = juce::jlimit (0.0f, 1.0f, mix);
    feedback = juce::jlimit (0.0f, maxFeedback, feedback);

    if (mix <= 0.001f && feedback <= 0.001f)
        return;

    delayTime.setTargetValue (static_cast<float> (delaySamplesFor (divisionIndex, bpm, sampleRate)));

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const float t = delayTime.getNextValue();

        const float echoL = delayLine.popSample (0, t);
        delayLine.pushSample (0, left[i] + echoL * feedback);
        left[i] += echoL * mix;

        const float echoR = delayLine.popSample (1, t);
        delayLine.pushSample (1, right[i] + echoR * feedback);
        right[i] += echoR * mix;
    }
}

} // namespace ravik
