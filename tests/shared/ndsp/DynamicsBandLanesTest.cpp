/*
 * Runs ndsp::DeEsser and ndsp::DeHarsh beside plain scalar models of them and requires equal
 * floats at every sample. Each test sets up a unit and its reference alike, then expectSameOutput
 * feeds both the same material block by block. The references take threshold, slope and depth from
 * the unit itself, so those are set in one place, while filter and follower state is kept
 * separately on each side and carries over from block to block.
 */
#include <gtest/gtest.h>

#include "DeEsser.h"
#include "DeHarsh.h"
#include "EnvelopeFollower.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <limits>
#include <random>

// The de-esser and the de-harsh run their bands and followers in SSE lanes. These references
// compute the same units one value at a time on the framework's state-variable filter and on
// EnvelopeFollower, so any lane that rounds differently, or a channel that leaks into another,
// shows as a differing sample.
namespace
{

using Svf = juce::dsp::StateVariableTPTFilter<float>;

// Used on the way in because the filters are recursive, so one NaN would stay in their state, and
// on the way out so that no bad value leaves.
float finiteOrZero (float x) { return std::isfinite (x) ? x : 0.0f; }

// Two band-pass filters with a state per channel, and three followers shared by the channels.
struct DeEsserReference
{
    Svf low, high;
    ndsp::EnvelopeFollower lowFollower, highFollower, broadFollower;
    int channels = 2;

    void prepare (double rate, int numChannels)
    {
        channels = numChannels;
        for (auto [band, hz] : { std::pair { &low, ndsp::DeEsser::lowHz }, std::pair { &high, ndsp::DeEsser::highHz } })
        {
            band->prepare ({ rate, 512, 2 });
            band->setType (juce::dsp::StateVariableTPTFilterType::bandpass);
            // The cutoff has to stay below half the rate. At 22.05 kHz the cap is 9922.5 Hz.
            band->setCutoffFrequency (std::min (hz, static_cast<float> (0.45 * rate)));
            band->setResonance (ndsp::DeEsser::bandResonance);
        }
        for (auto* f : { &lowFollower, &highFollower })
        {
            f->prepare (rate);
            f->setTimes (0.7f, 55.0f);
        }
        broadFollower.prepare (rate);
        broadFollower.setTimes (5.0f, 120.0f);
    }

    void process (juce::AudioBuffer<float>& buffer, const ndsp::DeEsser& settings)
    {
        float* left = buffer.getWritePointer (0);
        float* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float xL = finiteOrZero (left[i]);
            const float l1 = low.processSample (0, xL), h1 = high.processSample (0, xL);
            const float xR = right != nullptr ? finiteOrZero (right[i]) : 0.0f;
            const float l2 = right != nullptr ? low.processSample (1, xR) : 0.0f;
            const float h2 = right != nullptr ? high.processSample (1, xR) : 0.0f;
            // The louder channel drives the follower, so both channels get the same cut. In mono
            // the right side is 0 and drops out.
            const float lowLevel = std::max (std::abs (l1), std::abs (l2));
            const float highLevel = std::max (std::abs (h1), std::abs (h2));
            // Levels are not negative, so an infinite one cannot cancel in the sum and one test
            // serves both bands. The continue below skips the followers, which keeps the bad level
            // out of their memory.
            if (! std::isfinite (lowLevel + highLevel))
            {
                low.reset();
                high.reset();
                left[i] = 0.0f;
                if (right != nullptr)
                    right[i] = 0.0f;
                continue;
            }
            const float eL = lowFollower.process (lowLevel), eH = highFollower.process (highLevel);
            const float eB = broadFollower.process (std::max (std::abs (xL), std::abs (xR)));
            // Share of the two bands in the broadband level: 0 up to a ratio of 0.18, 1 from 0.43,
            // and 0.48 at a ratio of 0.3. The small constant keeps the division defined on
            // silence.
            const float weight = std::clamp (((eH + eL) / (eB + 1.0e-6f) - 0.18f) * 4.0f, 0.0f, 1.0f);
            auto cut = [&] (float e) {
                // With threshold 0.04, slope 12 and depth 0.8, a level of 0.06 gives 0.24 before
                // weighting, and the depth limit is reached near 0.107.
                return e > settings.threshold ? std::min ((e - settings.threshold) * settings.slope, settings.maxDepth) * weight : 0.0f;
            };
            const float cutLow = cut (eL), cutHigh = cut (eH);
            left[i] = finiteOrZero (xL - (cutHigh * h1 + cutLow * l1));
            if (right != nullptr)
                right[i] = finiteOrZero (xR - (cutHigh * h2 + cutLow * l2));
        }
    }
};

// One band and one follower; the test sets both up from outside, so there is no prepare here.
struct DeHarshReference
{
    Svf band;
    ndsp::EnvelopeFollower follower;
    int channels = 2;

    void process (juce::AudioBuffer<float>& buffer, const ndsp::DeHarsh& settings)
    {
        float* left = buffer.getWritePointer (0);
        float* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float xL = finiteOrZero (left[i]);
            const float bL = band.processSample (0, xL);
            float level = std::abs (bL);
            const float xR = right != nullptr ? finiteOrZero (right[i]) : 0.0f;
            const float bR = right != nullptr ? band.processSample (1, xR) : 0.0f;
            if (right != nullptr)
                level = std::max (level, std::abs (bR));
            if (! std::isfinite (level))
            {
                band.reset();
                left[i] = 0.0f;
                if (right != nullptr)
                    right[i] = 0.0f;
                continue;
            }
            const float e = follower.process (level);
            const float cut = e > settings.threshold ? std::min ((e - settings.threshold) * settings.slope, settings.maxDepth) : 0.0f;
            // The floor is taken out even below the threshold. With threshold 0.05, slope 6 and
            // floor 0.1, a level of 0.1 gives 0.3 + 0.1 = 0.4. The limit of 1 stops more than the
            // whole band being subtracted.
            const float g = std::min (cut + settings.floor, 1.0f);
            left[i] = finiteOrZero (xL - g * bL);
            if (right != nullptr)
                right[i] = finiteOrZero (xR - g * bR);
        }
    }
};

struct BandCase
{
    const char* name;
    double rate;
    int channels;
    juce::dsp::StateVariableTPTFilterType type;   // the de-harsh band's
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BandCase; failures then show the name instead of raw bytes.
void PrintTo (const BandCase& c, std::ostream* os) { *os << c.name; }

// Noise with sibilant-like bursts of bright noise, one overflowing stretch (infinity, NaN,
// 1e38) and a quiet tail, in 487-sample blocks.
juce::AudioBuffer<float> material (int channels, int samples)
{
    juce::AudioBuffer<float> b (channels, samples);
    std::mt19937 rng (31);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int ch = 0; ch < channels; ++ch)
    {
        float previous = 0.0f;
        for (int i = 0; i < samples; ++i)
        {
            const float white = dist (rng);
            // The middle one of every three 2400-sample stretches: samples 2400 to 4799, then 9600
            // to 11999, and so on.
            const bool burst = (i / 2400) % 3 == 1;
            const float bright = white - previous;   // tilted up
            previous = white;
            float x = burst ? 0.6f * bright : 0.3f * white;
            if (i > samples * 3 / 4)
                x *= 1.0e-3f;
            b.setSample (ch, i, x);
        }
    }
    b.setSample (0, samples / 2, std::numeric_limits<float>::infinity());
    // channels - 1 is the right channel in stereo and the only one in mono, so the mono case meets
    // all four bad values.
    b.setSample (channels - 1, samples / 2 + 7, std::numeric_limits<float>::quiet_NaN());
    // Finite, so unlike the infinity and the NaN it passes the input check and reaches the filters
    // at full size.
    b.setSample (0, samples / 2 + 11, 1.0e38f);
    b.setSample (channels - 1, samples / 2 + 12, -1.0e38f);
    return b;
}

// Processes one second of material in place through views into a and b. The last block is shorter,
// 274 samples at 48 kHz. Exact comparison also fails on NaN, which never equals itself, even if
// both sides produce it.
template <typename Unit, typename Reference>
void expectSameOutput (Unit& unit, Reference& reference, const BandCase& c)
{
    auto a = material (c.channels, static_cast<int> (c.rate));
    auto b = a;
    for (int start = 0; start < a.getNumSamples(); start += 487)
    {
        const int count = std::min (487, a.getNumSamples() - start);
        juce::AudioBuffer<float> viewA (a.getArrayOfWritePointers(), c.channels, start, count);
        juce::AudioBuffer<float> viewB (b.getArrayOfWritePointers(), c.channels, start, count);
        unit.process (viewA);
        reference.process (viewB, unit);
    }
    for (int ch = 0; ch < c.channels; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << c.name << " channel " << ch << " at " << i;
}

class BandLanes : public ::testing::TestWithParam<BandCase> {};

TEST_P (BandLanes, DeEsserGivesTheOneLaneReferenceOutput)
{
    const auto c = GetParam();
    ndsp::DeEsser unit;
    unit.prepare (c.rate, c.channels);
    unit.amount = 0.8f;
    unit.slope = 12.0f;
    unit.maxDepth = 0.8f;
    unit.threshold = 0.04f;
    DeEsserReference reference;
    reference.prepare (c.rate, c.channels);
    expectSameOutput (unit, reference, c);
}

TEST_P (BandLanes, DeHarshGivesTheOneLaneReferenceOutput)
{
    const auto c = GetParam();
    ndsp::DeHarsh unit;
    DeHarshReference reference;
    reference.channels = c.channels;
    // Both filters have the same type, so one loop gives them identical settings.
    for (auto* band : { &unit.band, &reference.band })
    {
        band->setType (c.type);
        band->setCutoffFrequency (3200.0f);
        band->setResonance (1.4f);
    }
    unit.follower.setTimes (1.0f, 45.0f);
    unit.prepare (c.rate, c.channels);
    reference.band.prepare ({ c.rate, 512, 2 });
    // The reference follower is never prepared itself; it gets its set-up from this copy, which
    // must come after unit.prepare and before any audio runs, or the two would start from
    // different states.
    reference.follower = unit.follower;
    unit.threshold = 0.05f;
    unit.slope = 6.0f;
    unit.maxDepth = 0.7f;
    unit.floor = 0.1f;
    expectSameOutput (unit, reference, c);
}

INSTANTIATE_TEST_SUITE_P (
    RatesAndLayouts, BandLanes,
    ::testing::Values (BandCase { "stereo 48k band-pass", 48000.0, 2, juce::dsp::StateVariableTPTFilterType::bandpass },
                       BandCase { "mono 44.1k low-pass", 44100.0, 1, juce::dsp::StateVariableTPTFilterType::lowpass },
                       BandCase { "stereo 22.05k high-pass", 22050.0, 2, juce::dsp::StateVariableTPTFilterType::highpass },
                       BandCase { "stereo 192k band-pass", 192000.0, 2, juce::dsp::StateVariableTPTFilterType::bandpass }));

} // namespace
