#include "GrooveModulators.h"

#include "BeatPhase.h"
#include "ndsp_Math.h"

#include <cmath>

namespace dabro
{

namespace
{
// The phase stays double so the rate holds to the tempo; the sine itself needs no more than
// single precision, which the polynomial gives for less than the library sine costs.
float advance (double& phase, double increment) noexcept
{
    return ndsp::fineSineOfCycle (static_cast<float> (advanceBeatPhase (phase, increment)));
}
}

void Tremolo::process (juce::AudioBuffer<float>& block) noexcept
{
    if (depth <= 1.0e-4f)
        return;
    const int channels = block.getNumChannels();
    float* const* data = block.getArrayOfWritePointers();
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const float s = advance (phase, increment);
        const float gain = 1.0f - depth * 0.5f * (1.0f - s);
        for (int ch = 0; ch < channels; ++ch)
            data[ch][i] *= gain;
    }
}

void AutoPan::process (juce::AudioBuffer<float>& block) noexcept
{
    if (depth <= 1.0e-4f || block.getNumChannels() < 2)
        return;
    float* left = block.getWritePointer (0);
    float* right = block.getWritePointer (1);
    constexpr float quarterPi = juce::MathConstants<float>::pi * 0.25f;
    const float root2 = juce::MathConstants<float>::sqrt2;
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const float s = advance (phase, increment);
        const float angle = (s * depth + 1.0f) * quarterPi;
        left[i] *= std::cos (angle) * root2;
        right[i] *= std::sin (angle) * root2;
    }
}

} // namespace dabro
