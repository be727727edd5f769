/*
 * Filters one or two channels in place through a single second-order section. Both setCoefficients
 * overloads end with the same five floats in raw, which the stereo and mono paths of process read.
 * The per-channel states carry over from one call to the next, and a coefficient change leaves
 * them alone; only reset clears them outright.
 */
#include "StereoBiquad.h"

#include <algorithm>


namespace ndsp
{

namespace
{
// The framework's rule for a state at the end of a block: anything within 1e-8 of zero becomes 0.
inline float snapped (float x) noexcept
{
    // A NaN fails both comparisons and so also becomes 0, while an infinity is kept.
    return (x < -1.0e-8f || x > 1.0e-8f) ? x : 0.0f;
}
} // namespace

void StereoBiquad::setCoefficients (const std::array<float, 6>& values) noexcept
{
    // The framework's own assignment does the normalisation, so the raw values are its floats.
    normalised = values;
    std::copy_n (normalised.getRawCoefficients(), 5, raw.begin());
}

void StereoBiquad::setCoefficients (const juce::dsp::IIR::Coefficients<float>& section) noexcept
{
    // Order 2 means five stored values, the number the copy below reads.
    jassert (section.getFilterOrder() == 2);
    std::copy_n (section.getRawCoefficients(), 5, raw.begin());
}

void StereoBiquad::reset() noexcept
{
    for (auto& channel : state)
        channel[0] = channel[1] = 0.0f;
}

StereoBiquad::Lanes StereoBiquad::lanes() const noexcept
{
    return { _mm_set1_ps (raw[0]), _mm_set1_ps (raw[1]), _mm_set1_ps (raw[2]), _mm_set1_ps (raw[3]), _mm_set1_ps (raw[4]),
             _mm_setr_ps (state[0][0], state[1][0], 0.0f, 0.0f), _mm_setr_ps (state[0][1], state[1][1], 0.0f, 0.0f) };
}

void StereoBiquad::keep (const Lanes& section) noexcept
{
    alignas (16) float first[4], second[4];
    _mm_store_ps (first, section.s1);
    _mm_store_ps (second, section.s2);
    for (int ch = 0; ch < 2; ++ch)
    {
        state[ch][0] = snapped (first[ch]);
        state[ch][1] = snapped (second[ch]);
    }
}

void StereoBiquad::process (float* left, float* right, int n) noexcept
{
    const float b0 = raw[0], b1 = raw[1], b2 = raw[2], a1 = raw[3], a2 = raw[4];

    if (right != nullptr)
    {
        auto section = lanes();
        for (int i = 0; i < n; ++i)
        {
            const __m128 y = section.step (_mm_setr_ps (left[i], right[i], 0.0f, 0.0f));
            left[i] = _mm_cvtss_f32 (y);
            // Only lane 0 can be extracted directly, so the right channel is first shuffled down
            // from lane 1.
            right[i] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
        }
        keep (section);
        return;
    }

    float* channels[2] { left, right };
    // Here right is null, so the second pass is skipped and state[1] keeps its last values.
    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = channels[ch];
        if (x == nullptr)
            continue;
        float s1 = state[ch][0], s2 = state[ch][1];
        for (int i = 0; i < n; ++i)
        {
            const float input = x[i];
            const float output = (input * b0) + s1;
            x[i] = output;
            // s1 takes the old s2, so it has to be updated before s2 is overwritten.
            s1 = (input * b1) - (output * a1) + s2;
            s2 = (input * b2) - (output * a2);
        }
        state[ch][0] = snapped (s1);
        state[ch][1] = snapped (s2);
    }
}

} // namespace ndsp
