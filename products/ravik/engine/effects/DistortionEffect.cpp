#include "DistortionEffect.h"

#include <cmath>

namespace ravik
{

DistortionEffect::Settings DistortionEffect::settingsFor (float onSwitch, float drivePercent, float character,
                                                          float mixPercent, float driveModulation) noexcept
{
    Settings s;
    s.drive = juce::jlimit (0.0f, 1.0f, drivePercent * 0.01f + driveModulation);
    s.mix = juce::jlimit (0.0f, 1.0f, mixPercent * 0.01f);
    s.character = std::max (0, static_cast<int> (character));
    s.on = onSwitch >= 0.5f && s.drive > 0.001f && s.mix > 0.001f;
    return s;
}

void DistortionEffect::prepare (int maximumOversampledBlock)
{
    distortionDry.setSize (2, std::max (1, maximumOversampledBlock));
    distortionDry.clear();
    saturator.reset();
}

void DistortionEffect::reset() noexcept
{
    saturator.reset();
}

float DistortionEffect::foldSample (float x, float drive) noexcept
{
    const float d = 1.0f + 9.0f * drive;
    return std::sin (d * x) / std::sqrt (d) * 1.6f;
}

void DistortionEffect::process (juce::AudioBuffer<float>& block, double rate, const Settings& settings) noexcept
{
    if (! settings.on)
        return;

    const int numSamples = block.getNumSamples();
    const int channels = std::min (2, block.getNumChannels());

    // Grows only for a block longer than prepared for, which the engine never passes.
    distortionDry.setSize (2, std::max (numSamples, distortionDry.getNumSamples()), true, false, true);

    for (int ch = 0; ch < channels; ++ch)
        distortionDry.copyFrom (ch, 0, block, ch, 0, numSamples);

    if (settings.character >= fold)
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            float* data = block.getWritePointer (ch);

            for (int i = 0; i < numSamples; ++i)
                data[i] = foldSample (data[i], settings.drive);
        }
    }
    else
    {
        saturator.setSampleRate (rate);
        saturator.setModel (settings.character + 1);
        saturator.setDrive (settings.drive, 8.0f);
        saturator.process (block);
    }

    if (settings.mix < 0.999f)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            float* wet = block.getWritePointer (ch);
            const float* dry = distortionDry.getReadPointer (ch);

            for (int i = 0; i < numSamples; ++i)
                wet[i] = dry[i] + (wet[i] - dry[i]) * settings.mix;
        }
    }
}

} // namespace ravik
