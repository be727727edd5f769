#include "RingModulator.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace ndsp
{

#if defined(__SSE2__) || defined(_M_X64)
namespace
{
    // Four lanes of finiteOrZero: x - x is 0 exactly when x is finite, NaN otherwise.
    inline __m128 finiteOrZero4 (__m128 x) noexcept
    {
        return _mm_and_ps (x, _mm_cmpeq_ps (_mm_sub_ps (x, x), _mm_setzero_ps()));
    }
} // namespace
#endif

void RingModulator::prepare (double newSampleRate, int channels) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    numChannels = std::clamp (channels, 1, 2);
    carrier.sampleRate = sampleRate;
    carrier.phase = 0.0f;
    coefficient = static_cast<float> (std::exp (-juce::MathConstants<double>::twoPi * 10.0 / sampleRate));

    for (int c = 0; c < 2; ++c)
        previousModulated[c] = previousOutput[c] = 0.0f;
}

void RingModulator::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (! (depth > 1.0e-4f))
    {
        for (int c = 0; c < 2; ++c)
            previousModulated[c] = previousOutput[c] = 0.0f;
        return;
    }

    const juce::ScopedNoDenormals noDenormals;

    const int channels = std::min (buffer.getNumChannels(), static_cast<int> (numChannels));
    const int numSamples = buffer.getNumSamples();
    if (channels < 1)
        return;

    float* data[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };

    // The carrier is worked out a chunk at a time, four sines at once; each channel then runs its
    // chunk in three passes: the product (four lanes), the blocker's recursion (one sample after
    // another, as before), the blend (four lanes). Every sample sees the same float operations
    // in the same order as a plain per-sample loop.
    constexpr int chunk = 64;
    float sines[chunk], dry[chunk], modulated[chunk], blocked[chunk];

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int count = std::min (chunk, numSamples - start);
        carrier.nextSines (sines, count);

        for (int c = 0; c < channels; ++c)
        {
            float* d = data[c] + start;

            int n = 0;
#if defined(__SSE2__) || defined(_M_X64)
            for (; n + 4 <= count; n += 4)
            {
                const __m128 x = finiteOrZero4 (_mm_loadu_ps (d + n));
                _mm_storeu_ps (dry + n, x);
                _mm_storeu_ps (modulated + n, _mm_mul_ps (_mm_loadu_ps (sines + n), x));
            }
#endif
            for (; n < count; ++n)
            {
                dry[n] = finiteOrZero (d[n]);
                modulated[n] = sines[n] * dry[n];
            }

            float lastModulated = previousModulated[c];
            float lastOutput = previousOutput[c];
            for (n = 0; n < count; ++n)
            {
                const float y = finiteOrZero (modulated[n] - lastModulated + coefficient * lastOutput);
                lastModulated = modulated[n];
                lastOutput = y;
                blocked[n] = y;
            }
            previousModulated[c] = lastModulated;
            previousOutput[c] = lastOutput;

            n = 0;
#if defined(__SSE2__) || defined(_M_X64)
            const __m128 depth4 = _mm_set1_ps (depth);
            for (; n + 4 <= count; n += 4)
            {
                const __m128 x = _mm_loadu_ps (dry + n);
                const __m128 y = _mm_loadu_ps (blocked + n);
                _mm_storeu_ps (d + n, finiteOrZero4 (_mm_add_ps (x, _mm_mul_ps (_mm_sub_ps (y, x), depth4))));
            }
#endif
            for (; n < count; ++n)
                d[n] = finiteOrZero (dry[n] + (blocked[n] - dry[n]) * depth);
        }
    }
}

} // namespace ndsp
