#include "StereoBiquad.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

std::vector<float> noise (int n, int seed)
{
    juce::Random random (seed);
    std::vector<float> x (static_cast<size_t> (n));
    for (auto& v : x)
        v = 2.0f * random.nextFloat() - 1.0f;
    return x;
}
}

// The section against the framework's filter, sample by sample, on one and on two channels:
// outputs equal to the bit, across odd block lengths, a change of coefficients that keeps the
// states (the KNOCK bell's gain moving) and a silent stretch where the framework's snap to zero
// must happen at the same block ends.
TEST (StereoBiquad, EqualsTheFrameworkFilterToTheBit)
{
    const juce::dsp::IIR::Coefficients<float> sections[] {
        juce::dsp::IIR::Coefficients<float> (ArrayCoefficients::makePeakFilter (48000.0, 110.0f, 0.9f, 1.8f)),
        juce::dsp::IIR::Coefficients<float> (ArrayCoefficients::makePeakFilter (48000.0, 110.0f, 0.9f, 0.6f)),
        juce::dsp::IIR::Coefficients<float> (ArrayCoefficients::makeLowPass (44100.0, 115.0f, 0.707f)),
    };

    for (const int channels : { 1, 2 })
    {
        juce::dsp::IIR::Coefficients<float>::Ptr shared (new juce::dsp::IIR::Coefficients<float> (sections[0]));
        juce::dsp::IIR::Filter<float> reference[2];
        for (auto& filter : reference)
            filter.coefficients = shared;
        dabro::StereoBiquad biquad;
        biquad.setCoefficients (sections[0]);

        auto left = noise (6000, 1), right = noise (6000, 2);
        std::fill (left.begin() + 3000, left.end(), 0.0f);   // the ring-down reaches the snap
        std::fill (right.begin() + 3000, right.end(), 0.0f);
        std::vector<float> expected[2] { left, right };

        int start = 0;
        for (int block = 0; start < 6000; ++block)
        {
            const int n = std::min (1 + (block * 97) % 509, 6000 - start);
            if (block % 7 == 3)
            {
                const auto& next = sections[static_cast<size_t> (block / 7) % 3];
                *shared = next;
                biquad.setCoefficients (next);
            }
            for (int c = 0; c < channels; ++c)
            {
                for (int i = start; i < start + n; ++i)
                    expected[c][static_cast<size_t> (i)] = reference[c].processSample (expected[c][static_cast<size_t> (i)]);
                reference[c].snapToZero();
            }
            biquad.process (left.data() + start, channels > 1 ? right.data() + start : nullptr, n);
            start += n;
        }

        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ (left[i], expected[0][i]) << channels << " channels, sample " << i;
            if (channels > 1)
            {
                ASSERT_EQ (right[i], expected[1][i]) << "sample " << i;
            }
        }
    }
}
