#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

#include <emmintrin.h>

namespace ndsp
{

/** One second-order IIR section for one or two channels, computed exactly as
    juce::dsp::IIR::Filter<float> computes it (transposed direct form II on the coefficients the
    framework normalises by a0, the states snapped to zero at the end of each block), so every
    output is the same float a pair of framework filters would give. The two channels run in two
    lanes of one SSE register, which halves the serial chain of multiplies and adds per sample.

    Threads: the first setCoefficients allocates the coefficient storage (message thread, in
    prepare); later ones with the same order only refill it and are real-time safe, as are reset
    and process. */
class StereoBiquad
{
public:
    /** Takes b0 b1 b2 a0 a1 a2 as juce::dsp::IIR::ArrayCoefficients makes them; the filter state
        carries on. */
    void setCoefficients (const std::array<float, 6>& values) noexcept;

    /** Takes a second-order section the framework already holds normalised (b0 b1 b2 a1 a2 over
        a0, as its filters read them); never allocates. The filter state carries on. */
    void setCoefficients (const juce::dsp::IIR::Coefficients<float>& section) noexcept;

    void reset() noexcept;

    /** In place on n samples; right may be null (one channel). */
    void process (float* left, float* right, int n) noexcept;

    /** The section held in registers for a loop that runs several sections on each sample: take
        it with lanes(), step it once per sample (lane 0 left, lane 1 right), hand it back with
        keep(), which ends the block as process does. */
    struct Lanes
    {
        __m128 b0, b1, b2, a1, a2, s1, s2;

        __m128 step (__m128 x) noexcept
        {
            const __m128 y = _mm_add_ps (_mm_mul_ps (x, b0), s1);
            s1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (x, b1), _mm_mul_ps (y, a1)), s2);
            s2 = _mm_sub_ps (_mm_mul_ps (x, b2), _mm_mul_ps (y, a2));
            return y;
        }
    };

    Lanes lanes() const noexcept;
    void keep (const Lanes& section) noexcept;

    /** The normalised b0 b1 b2 a1 a2 in use. */
    const float* getRawCoefficients() const noexcept { return raw.data(); }

private:
    juce::dsp::IIR::Coefficients<float> normalised;
    std::array<float, 5> raw { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    float state[2][2] {};   // per channel: the two TDF-II states
};

} // namespace ndsp
