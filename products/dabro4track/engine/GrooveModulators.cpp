#include "GrooveModulators.h"

#include "BeatPhase.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace dabro
{

namespace
{
constexpr int chunk = 64;

// The sines of the next `count` (at most chunk) phases, the double phase stepped on by one sample
// each. The phase stays double so the rate holds to the tempo; the sine itself needs no more than
// single precision, which the polynomial gives for less than the library sine costs, four at a
// time here (the same floats as one at a time).
void nextSines (double& phase, double increment, float* sines, int count) noexcept
{
    float phases[chunk];
    for (int i = 0; i < count; ++i)
        phases[i] = static_cast<float> (advanceBeatPhase (phase, increment));

    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (sines + i, ndsp::fineSineOfCycle4 (_mm_loadu_ps (phases + i)));
#endif
    for (; i < count; ++i)
        sines[i] = ndsp::fineSineOfCycle (phases[i]);
}

// sin x for x in [-pi/2, pi/2] by the odd polynomial of fineSineOfCycle (within 3e-7), in place
// of the library's sine and cosine of the pan angle.
inline float sineOfQuarterTurn (float x) noexcept
{
    const float x2 = x * x;
    const float p = -1.0f / 39916800.0f + x2 * (1.0f / 6227020800.0f);
    return x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f + x2 * p)))));
}
}

void Tremolo::process (juce::AudioBuffer<float>& block) noexcept
{
    if (depth <= 1.0e-4f)
        return;
    const int channels = block.getNumChannels();
    const int n = block.getNumSamples();
    float* const* data = block.getArrayOfWritePointers();
    float sines[chunk];
    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);
        nextSines (phase, increment, sines, count);
        for (int i = 0; i < count; ++i)
        {
            const float gain = 1.0f - depth * 0.5f * (1.0f - sines[i]);
            for (int ch = 0; ch < channels; ++ch)
                data[ch][start + i] *= gain;
        }
    }
}

void AutoPan::process (juce::AudioBuffer<float>& block) noexcept
{
    if (depth <= 1.0e-4f || block.getNumChannels() < 2)
        return;
    float* left = block.getWritePointer (0);
    float* right = block.getWritePointer (1);
    constexpr float quarterPi = juce::MathConstants<float>::pi * 0.25f;
    constexpr float halfPi = juce::MathConstants<float>::halfPi;
    const float root2 = juce::MathConstants<float>::sqrt2;
    const int n = block.getNumSamples();
    float sines[chunk];
    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);
        nextSines (phase, increment, sines, count);
        for (int i = 0; i < count; ++i)
        {
            // 0 .. pi/2 at any depth up to 1; the cosine is the sine of the angle's complement.
            const float angle = (sines[i] * depth + 1.0f) * quarterPi;
            left[start + i] *= sineOfQuarterTurn (halfPi - angle) * root2;
            right[start + i] *= sineOfQuarterTurn (angle) * root2;
        }
    }
}

} // namespace dabro
