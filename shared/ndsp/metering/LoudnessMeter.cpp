#include "LoudnessMeter.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ndsp
{

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;

// Far beyond any real signal, yet small enough that the squared, weighted sample stays finite.
constexpr float inputLimit = 1.0e9f;

// The K-weighting stages of ITU-R BS.1770 as analogue designs, mapped to the given rate with the
// bilinear transform. At 48 kHz they give the coefficients tabulated in the recommendation; a
// plain RBJ shelf at 1681 Hz would read a 1 kHz tone about 0.26 LU low.
Coefficients::Ptr makeKWeightingShelf (double rate)
{
    constexpr double f0 = 1681.974450955533;
    constexpr double gainDb = 3.999843853973347;
    constexpr double q = 0.7071752369554196;

    const double k = std::tan (juce::MathConstants<double>::pi * f0 / rate);
    const double vh = std::pow (10.0, gainDb / 20.0);
    const double vb = std::pow (vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;

    return new Coefficients (static_cast<float> ((vh + vb * k / q + k * k) / a0),
                             static_cast<float> (2.0 * (k * k - vh) / a0),
                             static_cast<float> ((vh - vb * k / q + k * k) / a0),
                             1.0f,
                             static_cast<float> (2.0 * (k * k - 1.0) / a0),
                             static_cast<float> ((1.0 - k / q + k * k) / a0));
}

Coefficients::Ptr makeKWeightingHighPass (double rate)
{
    constexpr double f0 = 38.13547087602444;
    constexpr double q = 0.5003270373238773;

    const double k = std::tan (juce::MathConstants<double>::pi * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;

    return new Coefficients (1.0f, -2.0f, 1.0f, 1.0f,
                             static_cast<float> (2.0 * (k * k - 1.0) / a0),
                             static_cast<float> ((1.0 - k / q + k * k) / a0));
}
} // namespace

float LoudnessMeter::toLufs (double meanSquare) noexcept
{
    if (! (meanSquare > 1.0e-10))
        return -100.0f;

    return static_cast<float> (std::clamp (10.0 * std::log10 (meanSquare) - 0.691, -100.0, 0.0));
}

void LoudnessMeter::prepare (double newSampleRate, int newNumChannels)
{
    // An unusable rate would make the filter design and the window lengths meaningless.
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
    numChannels = std::clamp (newNumChannels, 1, 2);

    const auto shelfCoefficients = makeKWeightingShelf (sampleRate);
    const auto highPassCoefficients = makeKWeightingHighPass (sampleRate);
    for (auto& channel : weighting)
        channel.setSections (*shelfCoefficients, *highPassCoefficients);

    momentaryLength = std::max (1, static_cast<int> (sampleRate * 0.4));
    blockLength = std::max (1, static_cast<int> (sampleRate * 0.1));

    for (auto& ring : rings)
        ring.assign (static_cast<size_t> (momentaryLength), 0.0f);

    reset();
}

void LoudnessMeter::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        weighting[ch].reset();
        std::fill (rings[ch].begin(), rings[ch].end(), 0.0f);
        runningSums[ch] = 0.0;
    }

    momentaryPos = 0;
    blockFill = 0;
    blockSum = 0.0;
    historyPos = 0;
    historyCount = 0;
    std::fill (std::begin (history), std::end (history), 0.0);
    momentarySum = 0.0;

    momentaryLufs.store (-100.0f);
    shortTermLufs.store (-100.0f);
}

void LoudnessMeter::process (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (rings[0].size() != static_cast<size_t> (momentaryLength) || rings[1].size() != rings[0].size())
        return;   // not prepared

    // The weighting filters ring down into denormals after the signal stops.
    juce::ScopedNoDenormals noDenormals;

    const int channels = std::min (buffer.getNumChannels(), static_cast<int> (numChannels));
    const int numSamples = buffer.getNumSamples();
    const double windowLength = static_cast<double> (momentaryLength);

    const float* const* samples = buffer.getArrayOfReadPointers();

    for (int i = 0; i < numSamples; ++i)
    {
        // The momentary reading is published once a block, from the block's last sample.
        const bool last = i == numSamples - 1;
        double shares = 0.0;

        for (int ch = 0; ch < channels; ++ch)
        {
            const float x = std::clamp (finiteOrZero (samples[ch][i]), -inputLimit, inputLimit);
            const float y = weighting[ch].process (x);
            const float q = y * y;

            float& slot = rings[ch][static_cast<size_t> (momentaryPos)];
            runningSums[ch] += static_cast<double> (q) - static_cast<double> (slot);
            slot = q;
            blockSum += q;
            if (last)
                shares += std::max (runningSums[ch], 0.0) / windowLength;
        }

        if (++momentaryPos >= momentaryLength)
        {
            // Once a window, drop the rounding error the running sums have gathered.
            momentaryPos = 0;
            for (int ch = 0; ch < 2; ++ch)
                runningSums[ch] = std::accumulate (rings[ch].begin(), rings[ch].end(), 0.0);
        }

        if (last)
            momentarySum = shares;

        if (++blockFill >= blockLength)
        {
            history[historyPos] = blockSum / static_cast<double> (blockLength);
            blockSum = 0.0;
            blockFill = 0;
            historyPos = (historyPos + 1) % historySize;
            historyCount = std::min (historyCount + 1, historySize);

            const double sum = std::accumulate (history, history + historyCount, 0.0);
            shortTermLufs.store (toLufs (sum / historySize));
        }
    }

    momentaryLufs.store (toLufs (momentarySum));
}

} // namespace ndsp
