#include <gtest/gtest.h>

#include "HalfBandOversampler.h"
#include "MeasurementSignals.h"
#include "OversamplerPair.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{

constexpr double baseRate = 48000.0;
constexpr int settle = 2048;
constexpr int window = 4096;   // tones sit on exact bins of this window, so there is no leakage

double binFrequency (double hz, double rate, int length) { return std::round (hz * length / rate) * rate / length; }

/** Energy of x at the given frequency (a bin of the window) and the energy of everything else. */
std::pair<double, double> splitEnergy (const std::vector<float>& x, double hz, double rate)
{
    double re = 0.0, im = 0.0, total = 0.0;
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
    for (size_t i = 0; i < x.size(); ++i)
    {
        re += x[i] * std::cos (w * (double) i);
        im += x[i] * std::sin (w * (double) i);
        total += (double) x[i] * x[i];
    }
    const double tone = 2.0 * (re * re + im * im) / (double) x.size();
    return { tone, std::max (total - tone, 1.0e-30) };
}

/** Any oversampler, run as the products run one: up, a stage on the oversampled block, down. */
struct Chain
{
    int factor = 1;
    std::function<void (juce::AudioBuffer<float>&, const std::function<void (juce::AudioBuffer<float>&)>&)> run;
};

Chain newChain (int exponent)
{
    auto o = std::make_shared<ndsp::HalfBandOversampler>();
    o->prepare (1, exponent, 512);
    return { 1 << exponent, [o] (juce::AudioBuffer<float>& block, const std::function<void (juce::AudioBuffer<float>&)>& stage) {
                auto up = o->processUp (block.getArrayOfWritePointers(), 1, block.getNumSamples());
                stage (up);
                o->processDown (block.getArrayOfWritePointers(), 1, block.getNumSamples());
            } };
}

// The filter the products ran before: the framework's polyphase IIR at maximum quality.
Chain frameworkChain (int exponent)
{
    using Os = juce::dsp::Oversampling<float>;
    auto o = std::make_shared<Os> (1, (size_t) exponent, Os::filterHalfBandPolyphaseIIR, true, true);
    o->initProcessing (512);
    return { 1 << exponent, [o] (juce::AudioBuffer<float>& block, const std::function<void (juce::AudioBuffer<float>&)>& stage) {
                juce::dsp::AudioBlock<float> base (block);
                auto up = o->processSamplesUp (base);
                float* ch[1] { up.getChannelPointer (0) };
                juce::AudioBuffer<float> upBuffer (ch, 1, (int) up.getNumSamples());
                stage (upBuffer);
                o->processSamplesDown (base);
            } };
}

struct Quality
{
    double passbandDeviationDb = 0.0;   // worst |gain| in dB over 20 Hz..20 kHz, up and down
    double worstImageDb = -300.0;       // interpolation: energy off the tone relative to the tone
    double worstAliasDb = -300.0;       // decimation: what a tone above the base band leaves in it
};

Quality measureQuality (const std::function<Chain()>& makeChain)
{
    Quality q;
    const int blocks = (settle + window) / 512;

    // Interpolation: a base-rate tone; the oversampled block holds the tone and its images.
    for (double hz : { 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 18000.0, 20000.0 })
    {
        auto chain = makeChain();
        const double f = binFrequency (hz, baseRate, window);
        std::vector<float> captured;
        int n = 0;
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> block (1, 512);
            for (int i = 0; i < 512; ++i, ++n)
                block.setSample (0, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * f * n / baseRate)));
            chain.run (block, [&] (juce::AudioBuffer<float>& up) {
                if (b * 512 >= settle)
                    captured.insert (captured.end(), up.getReadPointer (0), up.getReadPointer (0) + up.getNumSamples());
            });
        }
        const auto [tone, rest] = splitEnergy (captured, f, baseRate * chain.factor);
        const double gainDb = 10.0 * std::log10 (tone / (0.125 * (double) captured.size()));   // a 0.5 tone holds 0.125 N
        q.passbandDeviationDb = std::max (q.passbandDeviationDb, std::abs (gainDb));
        q.worstImageDb = std::max (q.worstImageDb, 10.0 * std::log10 (rest / tone));
    }

    // Decimation: a tone written into the oversampled block, inside the base band or above it.
    const int factorProbe = makeChain().factor;
    const double topHz = baseRate * factorProbe / 2.0;
    for (double hz = 100.0; hz < topHz - 500.0; hz += 1000.0)
    {
        const bool inBand = hz <= 20000.0;
        const bool aliasesIntoBand = std::fmod (hz, baseRate) >= baseRate - 20000.0 || std::fmod (hz, baseRate) <= 20000.0;
        if (! inBand && (! aliasesIntoBand || hz < baseRate - 20000.0))
            continue;

        auto chain = makeChain();
        const double rate = baseRate * chain.factor;
        const double f = binFrequency (hz, rate, window * chain.factor);
        std::vector<float> out;
        long m = 0;
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> block (1, 512);
            block.clear();
            chain.run (block, [&] (juce::AudioBuffer<float>& up) {
                for (int i = 0; i < up.getNumSamples(); ++i, ++m)
                    up.setSample (0, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * f * (double) m / rate)));
            });
            if (b * 512 >= settle)
                out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + 512);
        }
        double energy = 0.0;
        for (float s : out)
            energy += (double) s * s;
        const double levelDb = 10.0 * std::log10 (std::max (energy / out.size(), 1.0e-30) / 0.125);
        if (inBand)
            q.passbandDeviationDb = std::max (q.passbandDeviationDb, std::abs (levelDb));
        else
            q.worstAliasDb = std::max (q.worstAliasDb, levelDb);
    }
    return q;
}

} // namespace

// Against the filters the products used before, at the products' two factors: no more images, no
// more aliasing, no less flat a passband.
TEST (HalfBandOversampler, RejectsImagesAndAliasesAtLeastAsWellAsTheFrameworkFilter)
{
    for (int exponent : { 1, 2 })
    {
        const auto before = measureQuality ([&] { return frameworkChain (exponent); });
        const auto after = measureQuality ([&] { return newChain (exponent); });

        std::printf ("x%d passband deviation %.2e / %.2e dB, worst image %.1f / %.1f dB, worst alias %.1f / %.1f dB"
                     " (framework / half-band)\n",
                     1 << exponent, before.passbandDeviationDb, after.passbandDeviationDb,
                     before.worstImageDb, after.worstImageDb, before.worstAliasDb, after.worstAliasDb);

        EXPECT_LE (after.worstImageDb, before.worstImageDb + 0.5) << "x" << (1 << exponent);
        EXPECT_LE (after.worstAliasDb, before.worstAliasDb + 0.5) << "x" << (1 << exponent);
        EXPECT_LE (after.passbandDeviationDb, std::max (before.passbandDeviationDb, 1.0e-3)) << "x" << (1 << exponent);
        EXPECT_LT (after.worstImageDb, -80.0);
        EXPECT_LT (after.worstAliasDb, -60.0);
    }
}

// The reported latency is a whole number, and a click comes out centred on it at every factor and
// for any block split.
TEST (HalfBandOversampler, LatencyIsAWholeSampleCountForAnyBlockSplit)
{
    for (int exponent : { 1, 2, 3 })
        for (int blockSize : { 1, 7, 64, 333 })
        {
            ndsp::HalfBandOversampler o;
            o.prepare (1, exponent, 333);
            const int latency = o.getLatencyInSamples();
            EXPECT_GE (latency, (int) std::ceil (o.getFilterDelay()));
            EXPECT_LE (latency, (int) std::ceil (o.getFilterDelay()) + 1);

            // A slow sine (low frequencies see the exact filter delay) comes out shifted by latency.
            auto input = measure::sine (1, 6000, 300.0, baseRate, 0.5f);
            auto output = input;
            measure::forEachBlock (output, blockSize, [&] (juce::AudioBuffer<float>& b, int) {
                auto up = o.processUp (b.getArrayOfWritePointers(), 1, b.getNumSamples());
                juce::ignoreUnused (up);
                o.processDown (b.getArrayOfWritePointers(), 1, b.getNumSamples());
            });
            float worst = 0.0f;
            for (int i = 3000; i < 6000; ++i)
                worst = std::max (worst, std::abs (output.getSample (0, i) - input.getSample (0, i - latency)));
            EXPECT_LT (worst, 5.0e-4f) << "x" << (1 << exponent) << " block " << blockSize;
        }
}

// Both channels share one register; neither may leak into the other, and a mono unit gives the
// left channel of a stereo one exactly.
TEST (HalfBandOversampler, ChannelsStayApartAndMonoMatchesStereo)
{
    const auto left = measure::whiteNoise (1, 2000, 0.5f, 11);
    const auto right = measure::whiteNoise (1, 2000, 0.5f, 12);

    for (int exponent : { 1, 2 })
    {
        ndsp::HalfBandOversampler stereo, mono;
        stereo.prepare (2, exponent, 500);
        mono.prepare (1, exponent, 500);

        juce::AudioBuffer<float> both (2, 2000), leftOnly (1, 2000);
        both.copyFrom (0, 0, left, 0, 0, 2000);
        both.copyFrom (1, 0, right, 0, 0, 2000);
        leftOnly.copyFrom (0, 0, left, 0, 0, 2000);

        for (int start = 0; start < 2000; start += 500)
        {
            float* s[2] { both.getWritePointer (0) + start, both.getWritePointer (1) + start };
            auto up = stereo.processUp (s, 2, 500);
            ASSERT_EQ (up.getNumSamples(), 500 << exponent);
            up.applyGain (1, 0, up.getNumSamples(), 0.5f);   // touch only the right channel
            stereo.processDown (s, 2, 500);

            float* m[1] { leftOnly.getWritePointer (0) + start };
            mono.processUp (m, 1, 500);
            mono.processDown (m, 1, 500);
        }
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ (both.getSample (0, i), leftOnly.getSample (0, i)) << i;

        // The right channel, halved in the middle, is the left's process applied to half of right.
        ndsp::HalfBandOversampler reference;
        reference.prepare (1, exponent, 2000);
        auto halfRight = right;
        halfRight.applyGain (0.5f);
        float* r[1] { halfRight.getWritePointer (0) };
        reference.processUp (r, 1, 2000);
        reference.processDown (r, 1, 2000);
        for (int i = 0; i < 2000; ++i)
            ASSERT_NEAR (both.getSample (1, i), halfRight.getSample (0, i), 1.0e-6f) << i;
    }
}
