/*
 * Runs the loudness meter and libebur128 side by side on noise and sweeps at 44.1 and 48 kHz, and
 * fails when their readings part by 0.1 LU or more. Each signal goes through a fresh pair of
 * meters block by block, and only the largest gap of each reading is kept. The test bounds those
 * gaps after checking that enough blocks were compared for them to mean something.
 */
#include <gtest/gtest.h>

#include "LoudnessMeter.h"
#include "MeasurementSignals.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// The meter against an independent implementation of the recommendation, sample for sample.
namespace
{

struct Ebur128Deleter
{
    // ebur128_destroy takes the address of the pointer and nulls it, which here touches only the
    // by-value parameter.
    void operator() (ebur128_state* s) const { ebur128_destroy (&s); }
};

struct Disagreement
{
    double momentary = 0.0;
    double shortTerm = 0.0;
    int comparisons = 0;
};

// Feeds both meters the same 0.1 s blocks and compares them at every block end once the 3 s
// short-term window is full.
Disagreement compareWithReference (const juce::AudioBuffer<float>& signal, double rate)
{
    const int channels = signal.getNumChannels();
    std::unique_ptr<ebur128_state, Ebur128Deleter> reference (
        ebur128_init (static_cast<unsigned> (channels), static_cast<unsigned long> (rate), EBUR128_MODE_M | EBUR128_MODE_S));

    ndsp::LoudnessMeter meter;
    meter.prepare (rate, channels);

    const int block = static_cast<int> (rate * 0.1);
    // At 44.1 kHz a block is 4410 samples and this is 132300, so the thirtieth block is the first
    // one compared.
    const int fullAfter = 30 * block;
    std::vector<float> interleaved (static_cast<size_t> (block * channels));
    Disagreement worst;

    auto copy = signal;
    measure::forEachBlock (copy, block, [&] (juce::AudioBuffer<float>& view, int start) {
        meter.process (view);

        for (int i = 0; i < view.getNumSamples(); ++i)
            for (int ch = 0; ch < channels; ++ch)
                interleaved[static_cast<size_t> (i * channels + ch)] = view.getSample (ch, i);
        ebur128_add_frames_float (reference.get(), interleaved.data(), static_cast<size_t> (view.getNumSamples()));

        if (start + view.getNumSamples() < fullAfter)
            return;

        double momentary = 0.0, shortTerm = 0.0;
        // A failed ASSERT leaves only this callback, so the block is not counted and the next one
        // still runs.
        ASSERT_EQ (ebur128_loudness_momentary (reference.get(), &momentary), EBUR128_SUCCESS);
        ASSERT_EQ (ebur128_loudness_shortterm (reference.get(), &shortTerm), EBUR128_SUCCESS);

        worst.momentary = std::max (worst.momentary, std::abs (meter.momentaryLufs.load() - momentary));
        worst.shortTerm = std::max (worst.shortTerm, std::abs (meter.shortTermLufs.load() - shortTerm));
        ++worst.comparisons;
    });

    return worst;
}

} // namespace

TEST (LoudnessMeterReference, AgreesWithLibebur128)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        const int samples = static_cast<int> (rate * 6.0);
        struct Case { const char* name; juce::AudioBuffer<float> signal; };
        Case cases[] = {
            { "pink noise", measure::pinkNoise (2, samples, 0.3f, 2024) },
            { "slow sweep 20 Hz to 20 kHz", measure::logSweep (2, samples, 20.0, 20000.0, rate, 0.4f) },
            { "slow sweep 20 kHz to 20 Hz", measure::logSweep (2, samples, 20000.0, 20.0, rate, 0.4f) },
        };

        for (auto& c : cases)
        {
            const auto worst = compareWithReference (c.signal, rate);
            // Six seconds make 60 blocks, of which the 30th to the 60th are compared: 31. Without
            // this check a run that compared nothing would pass with gaps of zero.
            EXPECT_GT (worst.comparisons, 25) << c.name;
            EXPECT_LT (worst.momentary, 0.1) << c.name << " at " << rate;
            EXPECT_LT (worst.shortTerm, 0.1) << c.name << " at " << rate;
        }
    }
}
