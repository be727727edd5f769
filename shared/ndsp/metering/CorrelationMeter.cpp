#include "CorrelationMeter.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <xmmintrin.h>
#include <emmintrin.h>

namespace ndsp
{

namespace
{
// Keeps the product of the two powers inside float range for any finite input.
constexpr float inputLimit = 1.0e9f;
}

void CorrelationMeter::prepare (double sampleRate, int newNumChannels) noexcept
{
    numChannels = std::clamp (newNumChannels, 1, 2);
    smoothing = sampleRate > 0.0 ? std::exp (-1.0f / (0.15f * static_cast<float> (sampleRate))) : 0.0f;
    reset();
}

void CorrelationMeter::reset() noexcept
{
    productLR = 0.0f;
    powerL = 0.0f;
    powerR = 0.0f;
    correlation.store (1.0f);
}

void CorrelationMeter::process (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (numChannels < 2 || buffer.getNumChannels() < 2)
    {
        correlation.store (1.0f);
        return;
    }

    // The smoothed powers decay towards zero in silence.
    juce::ScopedNoDenormals noDenormals;

    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (1);
    const int n = buffer.getNumSamples();

    // The three smoothers step together in the lanes of one vector (L*R, L*L, R*R and an idle
    // lane), each with the scalar arithmetic, so the three chains of dependent steps overlap.
    const __m128 k = _mm_set1_ps (smoothing);
    __m128 state = _mm_setr_ps (productLR, powerL, powerR, 0.0f);
    const auto step = [&] (__m128 products) { state = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (state, products), k), products); };

    const __m128 magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 infinity = _mm_set1_ps (std::numeric_limits<float>::infinity());
    const __m128 lowest = _mm_set1_ps (-inputLimit), highest = _mm_set1_ps (inputLimit);
    const auto sanitise = [&] (__m128 x) {
        x = _mm_and_ps (x, _mm_cmplt_ps (_mm_and_ps (x, magnitudeBits), infinity));
        return _mm_min_ps (_mm_max_ps (x, lowest), highest);
    };

    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        // The products of four samples at once, then turned so that each vector holds one
        // sample's three products: first, second, third and fourth sample.
        const __m128 l = sanitise (_mm_loadu_ps (left + i));
        const __m128 r = sanitise (_mm_loadu_ps (right + i));
        __m128 first = _mm_mul_ps (l, r), second = _mm_mul_ps (l, l), third = _mm_mul_ps (r, r), fourth = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS (first, second, third, fourth);
        step (first);
        step (second);
        step (third);
        step (fourth);
    }
    for (; i < n; ++i)
    {
        const float l = std::clamp (finiteOrZero (left[i]), -inputLimit, inputLimit);
        const float r = std::clamp (finiteOrZero (right[i]), -inputLimit, inputLimit);
        step (_mm_setr_ps (l * r, l * l, r * r, 0.0f));
    }

    alignas (16) float lanes[4];
    _mm_store_ps (lanes, state);
    productLR = lanes[0];
    powerL = lanes[1];
    powerR = lanes[2];

    const float value = productLR / std::sqrt (std::max (powerL * powerR, 1.0e-9f));
    correlation.store (std::clamp (value, -1.0f, 1.0f));
}

} // namespace ndsp
