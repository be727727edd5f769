#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define DABRO_STEREO_BIQUAD_SSE 1
#else
 #define DABRO_STEREO_BIQUAD_SSE 0
#endif

namespace dabro
{

/** A second-order section run on one or two channels at once, in the framework's IIR arithmetic
    (transposed direct form II on the coefficients it keeps normalised by a0, the same products
    and sums in the same order), so every output is the float that juce::dsp::IIR::Filter's
    processSample gives. The two channels sit in two lanes of one vector: the section's feedback
    makes each sample wait on the one before, and the lanes let both channels wait together.
    Channels and coefficients are set by the owner; nothing here allocates. */
class StereoBiquad
{
public:
    /** Takes the five raw values (b0 b1 b2 a1 a2 over a0) of a second-order section; the states
        stay, as the framework's filter keeps them when its coefficients are refilled. */
    void setCoefficients (const juce::dsp::IIR::Coefficients<float>& section) noexcept
    {
        jassert (section.getFilterOrder() == 2);
        std::copy_n (section.getRawCoefficients(), 5, coefficients);
    }

    void reset() noexcept { std::fill (std::begin (state), std::end (state), 0.0f); }

    /** Filters `left` (and `right`, when not null) in place over n samples, then rounds states
        below 1e-8 to zero, as the framework's snapToZero does after a block. */
    void process (float* left, float* right, int n) noexcept
    {
        const float b0 = coefficients[0], b1 = coefficients[1], b2 = coefficients[2];
        const float a1 = coefficients[3], a2 = coefficients[4];

        if (right == nullptr)
        {
            float s0 = state[0], s1 = state[2];
            for (int i = 0; i < n; ++i)
            {
                const float x = left[i];
                const float y = (b0 * x) + s0;
                s0 = (b1 * x) - (a1 * y) + s1;
                s1 = (b2 * x) - (a2 * y);
                left[i] = y;
            }
            state[0] = s0;
            state[2] = s1;
        }
        else
        {
#if DABRO_STEREO_BIQUAD_SSE
            // Lane 0 is the left channel, lane 1 the right; lanes 2 and 3 carry zeros.
            const __m128 vb0 = _mm_set1_ps (b0), vb1 = _mm_set1_ps (b1), vb2 = _mm_set1_ps (b2);
            const __m128 va1 = _mm_set1_ps (a1), va2 = _mm_set1_ps (a2);
            __m128 s0 = _mm_setr_ps (state[0], state[1], 0.0f, 0.0f);
            __m128 s1 = _mm_setr_ps (state[2], state[3], 0.0f, 0.0f);
            for (int i = 0; i < n; ++i)
            {
                const __m128 x = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
                const __m128 y = _mm_add_ps (_mm_mul_ps (vb0, x), s0);
                s0 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (vb1, x), _mm_mul_ps (va1, y)), s1);
                s1 = _mm_sub_ps (_mm_mul_ps (vb2, x), _mm_mul_ps (va2, y));
                _mm_store_ss (left + i, y);
                _mm_store_ss (right + i, _mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
            }
            alignas (16) float lanes0[4], lanes1[4];
            _mm_store_ps (lanes0, s0);
            _mm_store_ps (lanes1, s1);
            state[0] = lanes0[0];
            state[1] = lanes0[1];
            state[2] = lanes1[0];
            state[3] = lanes1[1];
#else
            float s0[2] = { state[0], state[1] }, s1[2] = { state[2], state[3] };
            float* channels[2] = { left, right };
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                {
                    const float x = channels[c][i];
                    const float y = (b0 * x) + s0[c];
                    s0[c] = (b1 * x) - (a1 * y) + s1[c];
                    s1[c] = (b2 * x) - (a2 * y);
                    channels[c][i] = y;
                }
            state[0] = s0[0];
            state[1] = s0[1];
            state[2] = s1[0];
            state[3] = s1[1];
#endif
        }

        for (auto& s : state)
            if (! (s < -1.0e-8f || s > 1.0e-8f))
                s = 0.0f;
    }

private:
    float coefficients[5] { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    float state[4] {};   // first state of the left and right channel, then the second of each
};

} // namespace dabro
