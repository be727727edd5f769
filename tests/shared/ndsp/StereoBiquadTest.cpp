#include <gtest/gtest.h>

#include "StereoBiquad.h"
#include "TestSignals.h"

#include <juce_dsp/juce_dsp.h>

#include <random>
#include <vector>

namespace
{

using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;
using FrameworkFilter = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

struct BiquadCase
{
    const char* name;
    int channels;
    int blockSize;
};

void PrintTo (const BiquadCase& c, std::ostream* os) { *os << c.name; }

class StereoBiquadExactness : public ::testing::TestWithParam<BiquadCase> {};

// Noise, then a sine, then silence the states decay through (so the end-of-block snap to zero is
// met), with the response changed between blocks as the macro controls do: every output sample
// is the float the framework's filters give.
TEST_P (StereoBiquadExactness, MatchesTheFrameworkFilterBitForBit)
{
    const auto c = GetParam();
    const double rate = 48000.0;
    const std::array<std::array<float, 6>, 4> responses {
        ArrayCoefficients::makePeakFilter (rate, 3500.0f, 0.9f, 1.68f),
        ArrayCoefficients::makeHighShelf (rate, 12000.0f, 0.5f, 2.51f),
        ArrayCoefficients::makePeakFilter (rate, 2200.0f, 1.0f, 0.71f),
        ArrayCoefficients::makeLowPass (rate, 150.0f, 0.7f),
    };

    ndsp::StereoBiquad biquad;
    FrameworkFilter reference;
    reference.state = new juce::dsp::IIR::Coefficients<float> (responses[0]);
    reference.prepare ({ rate, 4096, static_cast<juce::uint32> (c.channels) });
    biquad.setCoefficients (responses[0]);

    const int part = 6000;
    std::mt19937 rng (17);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    auto input = test_signals::makeBuffer (c.channels, 3 * part, [&] (int ch, int i) {
        if (i < part)
            return 0.7f * dist (rng);
        if (i < 2 * part)
            return 0.5f * static_cast<float> (std::sin (test_signals::twoPi * (ch == 0 ? 440.0 : 97.0) * i / rate));
        return 0.0f;
    });
    auto expected = input;

    int blockIndex = 0;
    for (int start = 0; start < input.getNumSamples(); start += c.blockSize, ++blockIndex)
    {
        const int count = std::min (c.blockSize, input.getNumSamples() - start);
        const auto& response = responses[static_cast<size_t> ((blockIndex / 5) % 4)];
        *reference.state = response;
        biquad.setCoefficients (response);

        juce::AudioBuffer<float> view (expected.getArrayOfWritePointers(), c.channels, start, count);
        juce::dsp::AudioBlock<float> block (view);
        reference.process (juce::dsp::ProcessContextReplacing<float> (block));
        biquad.process (input.getWritePointer (0) + start, c.channels > 1 ? input.getWritePointer (1) + start : nullptr, count);
    }

    for (int ch = 0; ch < c.channels; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (input.getSample (ch, i), expected.getSample (ch, i)) << c.name << " channel " << ch << " at " << i;
    // The decay reached the snap: the tail is exactly silent in both.
    EXPECT_EQ (input.getSample (0, input.getNumSamples() - 1), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Layouts, StereoBiquadExactness,
                          ::testing::Values (BiquadCase { "stereo 512", 2, 512 }, BiquadCase { "stereo 61", 2, 61 },
                                             BiquadCase { "mono 512", 1, 512 }, BiquadCase { "stereo 1", 2, 1 }));

} // namespace

namespace
{
std::vector<float> uniformNoise (int n, int seed)
{
    juce::Random random (seed);
    std::vector<float> x (static_cast<size_t> (n));
    for (auto& v : x)
        v = 2.0f * random.nextFloat() - 1.0f;
    return x;
}
} // namespace

// The section against the framework's filter, sample by sample, on one and on two channels:
// outputs equal to the bit, across odd block lengths, a change of coefficients that keeps the
// states (the KNOCK bell's gain moving) and a silent stretch where the framework's snap to zero
// must happen at the same block ends.
TEST (StereoBiquad, FollowsTheFrameworkThroughCoefficientChangesAndTheSnapToZero)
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
        ndsp::StereoBiquad biquad;
        biquad.setCoefficients (sections[0]);

        auto left = uniformNoise (6000, 1), right = uniformNoise (6000, 2);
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
