/*
 * Works out the gains that end each engine block: a loudness match moved once per block, an output
 * gain from decibels, and a per-sample ramp that applies both. It keeps no state; the caller
 * stores the match gain and ramp and passes them back.
 */
#include "OutputStage.h"

namespace ravik
{

float OutputStage::nextMatchGain (float matchGain, float momentaryLufs, bool matchOn) noexcept
{
    if (! matchOn)
        return matchGain + (1.0f - matchGain) * matchStep;

    // The negated comparison makes a NaN loudness hold the gain too.
    if (! (momentaryLufs > matchSilenceLufs))
        return matchGain;

    // At -30 LUFS the 14 dB needed are held to 12, a gain of about 3.98.
    const float targetDb = juce::jlimit (-matchLimitDb, matchLimitDb, matchTargetLufs - momentaryLufs);
    const float target = std::pow (10.0f, targetDb / 20.0f);
    return matchGain + (target - matchGain) * matchStep;
}

float OutputStage::outputGain (float decibels) noexcept
{
    return decibels <= -100.0f ? 0.0f : std::pow (10.0f, decibels / 20.0f);
}

float OutputStage::applyBypassRamp (juce::AudioBuffer<float>& mix, int numSamples, float ramp, float target, float gain) noexcept
{
    float* left = mix.getWritePointer (0);
    float* right = mix.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        ramp += (target - ramp) * bypassStep;
        const float g = gain * ramp;
        left[i] *= g;
        right[i] *= g;
    }

    // The ramp decays towards 0 for ever; keep it out of the denormal range.
    return std::abs (ramp - target) < 1.0e-9f ? target : ramp;
}

} // namespace ravik
