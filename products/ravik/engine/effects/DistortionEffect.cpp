/*
 * Shapes a block in place with either a sine folder or a saturator, then blends it with a dry
 * copy. settingsFor turns raw parameters into clamped settings, and process uses them to choose
 * between bypass, steady blend and ramp. level holds the ramp position between blocks, while
 * settled tells whether a block has been seen since the last prepare or reset.
 */
#include "DistortionEffect.h"

#include <cmath>

namespace ravik
{

DistortionEffect::Settings DistortionEffect::settingsFor (float onSwitch, float drivePercent, float character,
                                                          float mixPercent, float driveModulation) noexcept
{
    Settings s;
    // Modulation is added as a fraction, so 40 percent plus 0.25 gives 0.65. Negative modulation
    // can bring the drive low enough to turn the effect off below.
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
    level = 0.0f;
    settled = false;
}

void DistortionEffect::reset() noexcept
{
    saturator.reset();
    // level may stay as it is, because the next process call overwrites it while settled is false.
    settled = false;
}

float DistortionEffect::foldSample (float x, float drive) noexcept
{
    // d runs from 1 to 10. Larger inputs travel further round the sine and fold back, while the
    // output stays within 1.6 / sqrt (d), about 0.51 at full drive.
    const float d = 1.0f + 9.0f * drive;
    return std::sin (d * x) / std::sqrt (d) * 1.6f;
}

void DistortionEffect::process (juce::AudioBuffer<float>& block, double rate, const Settings& settings) noexcept
{
    const float target = settings.on ? 1.0f : 0.0f;

    // The first block takes the switch position at once, so a sound that starts with the effect on
    // does not fade into it.
    if (! settled)
    {
        settled = true;
        level = target;
    }

    // Exact comparison works because the ramp is clamped to its target and so lands on exactly 0
    // or 1.
    if (level == 0.0f && target == 0.0f)
        return;

    // Starting from fully off: nothing of the saturator's filter state may carry over.
    if (level == 0.0f)
        saturator.reset();

    const int numSamples = block.getNumSamples();
    const int channels = std::min (2, block.getNumChannels());

    // Grows only for a block longer than prepared for, which the engine never passes.
    distortionDry.setSize (2, std::max (numSamples, distortionDry.getNumSamples()), true, false, true);

    // The shapers overwrite the block, so the dry signal must be saved first.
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

    if (level == 1.0f && target == 1.0f)
    {
        // At practically full mix the block already holds the result.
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

        return;
    }

    // A switch moving: the shaped part comes and goes along a ramp at the oversampled rate.
    const float step = static_cast<float> (1.0 / std::max (1.0, rampSeconds * rate));
    float g = level;

    for (int ch = 0; ch < channels; ++ch)
    {
        float* wet = block.getWritePointer (ch);
        const float* dry = distortionDry.getReadPointer (ch);
        // Each channel restarts from the same level, so both follow an identical ramp; level
        // itself is updated only after the last one.
        g = level;

        for (int i = 0; i < numSamples; ++i)
        {
            g = target > g ? std::min (target, g + step) : std::max (target, g - step);
            wet[i] = dry[i] + (wet[i] - dry[i]) * settings.mix * g;
        }
    }

    level = g;
}

} // namespace ravik
