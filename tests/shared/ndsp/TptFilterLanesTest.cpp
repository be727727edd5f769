#include <gtest/gtest.h>

#include "TptFilterLanes.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <random>

namespace
{

using FrameworkFilter = juce::dsp::StateVariableTPTFilter<float>;

// Four lanes tuned apart (the de-esser's two bands, a de-harsh band, a corner near the 0.45 x
// rate limit), fed different noise: each lane's three outputs are, sample for sample, the floats
// the framework's filter gives for the same tuning (the last quarter of silence checks the decay).
TEST (TptFilterLanes, EachLaneMatchesTheFrameworkFilterBitForBit)
{
    for (double rate : { 44100.0, 48000.0, 192000.0 })
    {
        const std::array<float, 4> cutoffs { 6500.0f, 10500.0f, 3200.0f, static_cast<float> (0.45 * rate) };
        const std::array<float, 4> resonances { 0.7f, 0.7f, 1.4f, 0.5f };

        ndsp::TptFilterLanes lanes;
        std::array<FrameworkFilter, 4> references;
        for (int lane = 0; lane < 4; ++lane)
        {
            auto& reference = references[static_cast<size_t> (lane)];
            reference.prepare ({ rate, 512, 1 });
            reference.setCutoffFrequency (cutoffs[static_cast<size_t> (lane)]);
            reference.setResonance (resonances[static_cast<size_t> (lane)]);
            lanes.setLane (lane, ndsp::TptFilterCoefficients::make (rate, cutoffs[static_cast<size_t> (lane)],
                                                                    resonances[static_cast<size_t> (lane)]));
        }

        const std::array<juce::dsp::StateVariableTPTFilterType, 3> types {
            juce::dsp::StateVariableTPTFilterType::highpass, juce::dsp::StateVariableTPTFilterType::bandpass,
            juce::dsp::StateVariableTPTFilterType::lowpass
        };
        std::mt19937 rng (23);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        for (int i = 0; i < 20000; ++i)
        {
            alignas (16) float in[4];
            for (auto& x : in)
                x = (i < 15000 ? 0.8f : 0.0f) * dist (rng);
            const auto out = lanes.step (_mm_load_ps (in));
            alignas (16) float got[3][4];
            _mm_store_ps (got[0], out.highPass);
            _mm_store_ps (got[1], out.bandPass);
            _mm_store_ps (got[2], out.lowPass);

            for (int lane = 0; lane < 4; ++lane)
            {
                // The framework filter returns one of its outputs per call: the type, turned
                // from sample to sample, picks which of the three is compared.
                auto& reference = references[static_cast<size_t> (lane)];
                const auto type = types[static_cast<size_t> (i % 3)];
                reference.setType (type);
                const float expected = reference.processSample (0, in[lane]);
                ASSERT_EQ (got[i % 3][lane], expected) << rate << " lane " << lane << " at " << i;
            }
        }
    }
}

} // namespace
