#pragma once

#include <juce_dsp/juce_dsp.h>

namespace ndsp
{

/** The K-weighting of one channel (the loudness shelf, then the high-pass) as two inline
    second-order sections, in the framework's IIR arithmetic (transposed direct form II with the
    coefficients it normalises), so each output is the float juce::dsp::IIR::Filter would give,
    without its per-sample call and coefficient look-up. prepare designs the sections the
    loudness match uses; setSections takes any other pair (the loudness meter's). */
struct KWeightingFilter
{
    float shelf[5] { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };      // b0 b1 b2 a1 a2 over a0
    float highPass[5] { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    float state[4] {};

    /** The two sections for the rate (44.1 kHz for a rate of zero or less). Allocates: message
        thread. Resets. */
    void prepare (double sampleRate)
    {
        const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
        const juce::dsp::IIR::Coefficients<float> shelfSection (
            juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (rate, 1681.0f, 0.7071f, std::pow (10.0f, 0.2f)));
        const juce::dsp::IIR::Coefficients<float> highPassSection (
            juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (rate, 38.0f, 0.5f));
        setSections (shelfSection, highPassSection);
    }

    /** Takes two second-order sections (b0 b1 b2 a1 a2 over a0, as the framework keeps them).
        Resets. */
    void setSections (const juce::dsp::IIR::Coefficients<float>& shelfSection,
                      const juce::dsp::IIR::Coefficients<float>& highPassSection) noexcept
    {
        std::copy_n (shelfSection.getRawCoefficients(), 5, shelf);
        std::copy_n (highPassSection.getRawCoefficients(), 5, highPass);
        reset();
    }

    void reset() noexcept { std::fill (std::begin (state), std::end (state), 0.0f); }

    float process (float x) noexcept
    {
        const float y = shelf[0] * x + state[0];
        state[0] = (shelf[1] * x) - (shelf[3] * y) + state[1];
        state[1] = (shelf[2] * x) - (shelf[4] * y);

        const float z = highPass[0] * y + state[2];
        state[2] = (highPass[1] * y) - (highPass[3] * z) + state[3];
        state[3] = (highPass[2] * y) - (highPass[4] * z);
        return z;
    }
};

} // namespace ndsp
