#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "CeilingLimiter.h"
#include "LoudTestSignals.h"
#include "TruePeakMeter.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace
{

struct HotCase
{
    const char* name;
    double ceilingDb;
    double rate;
};

// Tests are listed by the case's name rather than by its bytes, which hold a pointer.
void PrintTo (const HotCase& c, std::ostream* os) { *os << c.name; }

juce::AudioBuffer<float> hotMaterial (double rate)
{
    const int part = static_cast<int> (rate * 0.6);
    juce::AudioBuffer<float> out (2, part * 3);
    auto sine = loudtest::quarterRateSine (2, part, 1.0f);
    auto square = loudtest::clippedSquareBursts (2, part, rate, 1.6f);
    auto noise = loudtest::noise (2, part, 3.0f, 7);
    for (int ch = 0; ch < 2; ++ch)
    {
        out.copyFrom (ch, 0, sine, ch, 0, part);
        out.copyFrom (ch, part, square, ch, 0, part);
        out.copyFrom (ch, 2 * part, noise, ch, 0, part);
    }
    return out;
}

class CeilingLimiterHot : public ::testing::TestWithParam<HotCase> {};

// Inter-sample overs, clipped squares and noise far over full scale: every sample stays under the
// ceiling, the outside reference reads at most 0.02 dB over it and our own true-peak meter at most
// 0.1 dB.
TEST_P (CeilingLimiterHot, HoldsTheTruePeakAtTheCeiling)
{
    const auto c = GetParam();
    const float ceiling = loudtest::dbToGain (c.ceilingDb);

    loud::CeilingLimiter limiter;
    limiter.prepare (c.rate, 2);
    limiter.setCeiling (ceiling);

    ndsp::TruePeakMeter meter;
    meter.prepare (c.rate, 2);

    auto signal = hotMaterial (c.rate);
    float worstMeterDb = -100.0f;
    loudtest::inBlocks (signal, 512, [&] (juce::AudioBuffer<float>& block) {
        limiter.process (block);
        meter.process (block);
        worstMeterDb = std::max (worstMeterDb, meter.truePeakDb.load());
    });

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LE (signal.getMagnitude (ch, 0, signal.getNumSamples()), ceiling) << c.name;

    EXPECT_LE (worstMeterDb, c.ceilingDb + 0.1) << c.name;
    const double referenceDb = loudtest::gainToDb (loudtest::referenceTruePeak (signal, c.rate));
    EXPECT_LE (referenceDb, c.ceilingDb + 0.02) << c.name;
    RecordProperty ("reference_over_ceiling_db", juce::String (referenceDb - c.ceilingDb, 3).toStdString());
    RecordProperty ("meter_over_ceiling_db", juce::String (worstMeterDb - c.ceilingDb, 3).toStdString());
    EXPECT_LT (limiter.getMinGain(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P (CeilingsAndRates, CeilingLimiterHot,
                          ::testing::Values (HotCase { "0 dB 44.1k", 0.0, 44100.0 }, HotCase { "-0.3 dB 48k", -0.3, 48000.0 },
                                             HotCase { "-1 dB 48k", -1.0, 48000.0 }, HotCase { "-3 dB 96k", -3.0, 96000.0 },
                                             HotCase { "-1 dB 96k", -1.0, 96000.0 }, HotCase { "-3 dB 44.1k", -3.0, 44100.0 }));

// Material whose true peak stays below the ceiling comes out bit-exact, only delayed.
TEST (CeilingLimiter, PassesMaterialUnderTheCeilingAtUnityGain)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        loud::CeilingLimiter limiter;
        limiter.prepare (rate, 2);
        limiter.setCeiling (loudtest::dbToGain (-1.0));

        auto input = loudtest::vocalLike (2, static_cast<int> (rate), rate, 0.5f, 3);
        auto output = input;
        loudtest::inBlocks (output, 300, [&] (juce::AudioBuffer<float>& block) { limiter.process (block); });

        const int latency = limiter.getLatencySamples();
        // About a millisecond of look-ahead plus the detector's centre.
        EXPECT_GE (latency, 0.001 * rate);
        EXPECT_LE (latency, 0.0016 * rate);
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < latency; ++i)
                ASSERT_EQ (output.getSample (ch, i), 0.0f);
            for (int i = latency; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - latency)) << rate << " at " << i;
        }
        EXPECT_EQ (limiter.getMinGain(), 1.0f);
    }
}

// The gain ramps down before a peak arrives instead of stepping on it: around an isolated loud
// burst the output changes smoothly, and after the release the gain is back at 1.
TEST (CeilingLimiter, RampsBeforeAPeakAndRecovers)
{
    const double rate = 48000.0;
    loud::CeilingLimiter limiter;
    limiter.prepare (rate, 1);
    limiter.setCeiling (0.5f);

    juce::AudioBuffer<float> signal (1, 48000);
    for (int i = 0; i < signal.getNumSamples(); ++i)
        signal.setSample (0, i, 0.25f * std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * i / rate) * (i >= 10000 && i < 10500 ? 4.0f : 1.0f));
    const auto input = signal;
    limiter.process (signal);

    const int latency = limiter.getLatencySamples();
    // Before the ramp starts the output is the input, untouched.
    for (int i = latency; i < 10000 + latency - 80; ++i)
        ASSERT_EQ (signal.getSample (0, i), input.getSample (0, i - latency));
    // Well past the 80 ms release (0.6 s later) the gain is back within 0.1 % of unity.
    double worstRatio = 1.0;
    for (int i = 10500 + latency + 30000; i < signal.getNumSamples(); ++i)
        if (std::abs (input.getSample (0, i - latency)) > 0.05f)
            worstRatio = std::min (worstRatio, static_cast<double> (signal.getSample (0, i) / input.getSample (0, i - latency)));
    EXPECT_GT (worstRatio, 0.999);
    EXPECT_LE (signal.getMagnitude (0, 0, signal.getNumSamples()), 0.5f);
}

// After a reduction the recovery must arrive at a gain of exactly 1, not stall a float step
// under it: once the release is over, quiet material passes bit for bit again and the reported
// gain reads 1, with the peak screen on and off.
TEST (CeilingLimiter, RecoversToExactlyUnityGain)
{
    const double rate = 48000.0;
    for (const bool screening : { true, false })
    {
        loud::CeilingLimiter limiter;
        limiter.prepare (rate, 2);
        limiter.setCeiling (0.5f);
        limiter.setPeakScreening (screening);

        const auto tone = [rate] (int i, float level) {
            return level * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate));
        };
        juce::AudioBuffer<float> burst (2, 24000), quiet (2, 4800);
        for (int i = 0; i < burst.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                burst.setSample (ch, i, tone (i, i < 2000 ? 1.5f : 0.25f));
        limiter.process (burst);
        ASSERT_LT (limiter.getMinGain(), 0.5f);

        // Three seconds of quiet tone: far past the 80 ms release.
        int start = burst.getNumSamples();
        for (int block = 0; block < 30; ++block, start += quiet.getNumSamples())
        {
            for (int i = 0; i < quiet.getNumSamples(); ++i)
                for (int ch = 0; ch < 2; ++ch)
                    quiet.setSample (ch, i, tone (start + i, 0.25f));
            const auto input = quiet;
            limiter.process (quiet);
            if (block < 29)
                continue;

            EXPECT_EQ (limiter.getMinGain(), 1.0f) << "screening " << screening;
            const int latency = limiter.getLatencySamples();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = latency; i < quiet.getNumSamples(); ++i)
                    ASSERT_EQ (quiet.getSample (ch, i), input.getSample (ch, i - latency)) << "screening " << screening << " sample " << i;
        }
    }
}

TEST (CeilingLimiter, NeverAllocatesAndSurvivesNonFiniteInput)
{
    loud::CeilingLimiter limiter;
    limiter.prepare (48000.0, 2);
    limiter.setCeiling (0.9f);

    juce::AudioBuffer<float> block (2, 512);
    {
        qrltest::AllocationCounter counter;
        for (int b = 0; b < 50; ++b)
        {
            for (int i = 0; i < 512; ++i)
            {
                const float v = b == 10 && i == 7 ? std::numeric_limits<float>::quiet_NaN()
                              : b == 11 && i == 3 ? std::numeric_limits<float>::infinity()
                                                  : 2.0f * std::sin (0.1f * static_cast<float> (i + b * 512));
                block.setSample (0, i, v);
                block.setSample (1, i, -v);
            }
            limiter.setCeiling (b % 2 == 0 ? 0.9f : 0.7f);
            limiter.process (block);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (block.getSample (ch, i)));
        }
        EXPECT_EQ (counter.count(), 0u);
    }
    EXPECT_LE (block.getMagnitude (0, 0, 512), 0.9f);
}

struct ScreenCase
{
    const char* name;
    int channels;
    double rate;
    float ceilingDb;
    juce::AudioBuffer<float> (*make) (int channels, int samples, double rate);
};

void PrintTo (const ScreenCase& c, std::ostream* os) { *os << c.name; }

juce::AudioBuffer<float> silence (int channels, int samples, double)
{
    juce::AudioBuffer<float> b (channels, samples);
    b.clear();
    return b;
}

// Noise whose level rises from a fifth of full scale to 1.5 x over the signal, so every sample
// decision of the screen near its threshold is met, on both sides.
juce::AudioBuffer<float> risingNoise (int channels, int samples, double)
{
    auto b = loudtest::noise (channels, samples, 1.0f, 11);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, b.getSample (ch, i) * (0.2f + 1.3f * static_cast<float> (i) / static_cast<float> (samples)));
    return b;
}

// Inter-sample overs whose sample values sit just under the ceiling while the waveform peaks
// between them over it.
juce::AudioBuffer<float> overBetweenSamples (int channels, int samples, double)
{
    return loudtest::quarterRateSine (channels, samples, 0.95f);
}

// The interpolator's worst case: a square wave at Nyquist whose phase flips every 25 samples.
// Around each flip the taps' signs line up with the interpolating sinc's, so the estimate between
// samples reaches over twice the sample values and the screen's bound is nearly tight. The level
// rises through the ceiling over the signal.
juce::AudioBuffer<float> flippingNyquistSquare (int channels, int samples, double)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
        {
            const float level = 0.25f + 0.3f * static_cast<float> (i) / static_cast<float> (samples);
            const float sign = ((i % 2 == 0) == ((i / 25) % 2 == 0)) ? 1.0f : -1.0f;
            b.setSample (ch, i, level * sign * (ch == 0 ? 1.0f : 0.9f));
        }
    return b;
}

// Quiet noise with short loud bursts: the gain falls, releases and comes back to rest at unity
// again and again.
juce::AudioBuffer<float> burstsOverQuiet (int channels, int samples, double rate)
{
    auto b = loudtest::noise (channels, samples, 0.3f, 13);
    const int period = static_cast<int> (0.3 * rate), burst = static_cast<int> (0.05 * rate);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            if (i % period < burst)
                b.setSample (ch, i, 5.0f * b.getSample (ch, i));
    return b;
}

juce::AudioBuffer<float> vocalNearCeiling (int channels, int samples, double rate)
{
    return loudtest::vocalLike (channels, samples, rate, 0.62f, 5);
}

juce::AudioBuffer<float> hotMix (int channels, int samples, double rate)
{
    auto b = hotMaterial (rate);
    juce::AudioBuffer<float> out (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        out.copyFrom (ch, 0, b, ch, 0, std::min (samples, b.getNumSamples()));
    return out;
}

class CeilingLimiterScreen : public ::testing::TestWithParam<ScreenCase> {};

// Skipping the interpolator where the peak provably stays under the ceiling changes nothing: the
// output and the reported gain equal those of the interpolator run on every sample, bit for bit.
TEST_P (CeilingLimiterScreen, GivesTheSameOutputAsTheFullDetector)
{
    const auto c = GetParam();
    loud::CeilingLimiter screened, reference;
    reference.setPeakScreening (false);
    for (auto* limiter : { &screened, &reference })
    {
        limiter->prepare (c.rate, c.channels);
        limiter->setCeiling (loudtest::dbToGain (c.ceilingDb));
    }

    auto a = c.make (c.channels, static_cast<int> (c.rate * 1.5), c.rate);
    auto b = a;
    std::vector<float> gainsA, gainsB;
    loudtest::inBlocks (a, 333, [&] (juce::AudioBuffer<float>& block) { screened.process (block); gainsA.push_back (screened.getMinGain()); });
    loudtest::inBlocks (b, 333, [&] (juce::AudioBuffer<float>& block) { reference.process (block); gainsB.push_back (reference.getMinGain()); });

    for (int ch = 0; ch < c.channels; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << c.name << " channel " << ch << " at " << i;
    EXPECT_EQ (gainsA, gainsB) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Material, CeilingLimiterScreen,
    ::testing::Values (ScreenCase { "silence", 2, 48000.0, -1.0f, silence },
                       ScreenCase { "rising noise -1 dB", 2, 48000.0, -1.0f, risingNoise },
                       ScreenCase { "rising noise mono 0 dB 44.1k", 1, 44100.0, 0.0f, risingNoise },
                       ScreenCase { "rising noise -3 dB 96k", 2, 96000.0, -3.0f, risingNoise },
                       ScreenCase { "overs between samples 0 dB", 2, 48000.0, 0.0f, overBetweenSamples },
                       ScreenCase { "flipping Nyquist square -1 dB", 2, 48000.0, -1.0f, flippingNyquistSquare },
                       ScreenCase { "flipping Nyquist square mono 0 dB", 1, 44100.0, 0.0f, flippingNyquistSquare },
                       ScreenCase { "bursts over quiet -1 dB", 2, 48000.0, -1.0f, burstsOverQuiet },
                       ScreenCase { "vocal near -1 dB 44.1k", 2, 44100.0, -1.0f, vocalNearCeiling },
                       ScreenCase { "hot mix -0.3 dB", 2, 48000.0, -0.3f, hotMix }),
    [] (const auto& info) { return std::to_string (info.index); });

} // namespace
