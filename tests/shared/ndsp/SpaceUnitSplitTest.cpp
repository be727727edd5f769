/*
 * Renders one noise burst and its shimmer tail with several prepared sizes and call lengths, and
 * compares each result with a rendering prepared for 64 samples and called with 64.
 */
#include <gtest/gtest.h>

#include "SpaceUnit.h"

#include <cmath>
#include <random>

// The shimmer re-enters the tank a fixed time later, so a tail is the same whatever the prepared
// size and however a host splits its calls.
namespace
{

// Calls processChunk directly, with callSize free to exceed preparedSize. The fixed seed gives
// renderings at one rate identical input: 0.1 s of noise, then silence up to 2 s.
juce::AudioBuffer<float> renderTail (int preparedSize, int callSize, double rate)
{
    ndsp::SpaceUnit unit;
    unit.prepare (rate, 2, preparedSize);
    unit.setParameters (0.9f, 0.9f, 0.2f, 20.0f, 1.0f, 1.0f);

    const int length = static_cast<int> (2.0 * rate);
    juce::AudioBuffer<float> signal (2, length);
    signal.clear();
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int i = 0; i < static_cast<int> (0.1 * rate); ++i)
        for (int ch = 0; ch < 2; ++ch)
            signal.setSample (ch, i, dist (rng));

    for (int start = 0; start < length; start += callSize)
    {
        const int n = std::min (callSize, length - start);
        unit.processChunk (signal.getWritePointer (0) + start, signal.getWritePointer (1) + start, n);
    }
    return signal;
}

TEST (SpaceUnitSplit, ShimmerTailDoesNotDependOnTheCallSize)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        const auto reference = renderTail (64, 64, rate);
        // The last two pairs make calls longer than the prepared size.
        for (const auto& [prepared, calls] : { std::pair { 2048, 512 }, std::pair { 2048, 64 }, std::pair { 64, 512 }, std::pair { 512, 1000 } })
        {
            const auto other = renderTail (prepared, calls, rate);
            float worst = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < reference.getNumSamples(); ++i)
                    worst = std::max (worst, std::abs (reference.getSample (ch, i) - other.getSample (ch, i)));
            EXPECT_LT (worst, 1.0e-6f) << "prepared " << prepared << ", calls of " << calls << " at " << rate;
        }
        // The second half must still carry sound, or the comparison would prove little about the
        // tail.
        EXPECT_GT (reference.getRMSLevel (0, reference.getNumSamples() / 2, reference.getNumSamples() / 2), 1.0e-4f);
    }
    // The return delay grows with the rate, so both values are the same time, about 10.7 ms.
    EXPECT_EQ (ndsp::SpaceUnit::shimmerReturnDelay (48000.0), 512);
    EXPECT_EQ (ndsp::SpaceUnit::shimmerReturnDelay (96000.0), 1024);
}

} // namespace
