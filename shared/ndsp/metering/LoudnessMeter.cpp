#include "LoudnessMeter.h"

#include "KWeightingLanes.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <emmintrin.h>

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
        windowSums[ch] = 0.0;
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

namespace
{
/** The squares of one run of samples in which no window or block ends: each channel's weighted
    square into its ring, the running sums and the block sum, with the arithmetic of one sample and
    one channel at a time (the two channels' weightings in two vector lanes give the same floats).
    The window sums add each slot's new value in ring order, so at the wrap they are the very sums
    a pass over the rings would give, without that pass. */
struct Run
{
    const float* input[2];
    float* ring[2];
    int length;
};

void squaresOfMono (const Run& run, KWeightingFilter& weighting, double& runningSum, double& windowSum, double& blockSum) noexcept
{
    double sum = runningSum, window = windowSum, block = blockSum;
    for (int j = 0; j < run.length; ++j)
    {
        const float x = std::clamp (finiteOrZero (run.input[0][j]), -inputLimit, inputLimit);
        const float y = weighting.process (x);
        const float q = y * y;
        sum += static_cast<double> (q) - static_cast<double> (run.ring[0][j]);
        run.ring[0][j] = q;
        window += q;
        block += q;
    }
    runningSum = sum;
    windowSum = window;
    blockSum = block;
}

void squaresOfStereo (const Run& run, KWeightingFilter (&weighting)[2], double (&runningSums)[2], double (&windowSums)[2],
                      double& blockSum) noexcept
{
    const KWeightingLanes::Filters filters { &weighting[0], &weighting[1], nullptr, nullptr };
    KWeightingLanes lanes (filters);
    const auto pair = [] (float x, float y) { return _mm_setr_ps (x, y, 0.0f, 0.0f); };

    const __m128 magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 infinity = _mm_set1_ps (std::numeric_limits<float>::infinity());
    const __m128 lowest = _mm_set1_ps (-inputLimit), highest = _mm_set1_ps (inputLimit);

    __m128d sums = _mm_setr_pd (runningSums[0], runningSums[1]);
    __m128d windows = _mm_setr_pd (windowSums[0], windowSums[1]);
    double block = blockSum;
    const float* left = run.input[0];
    const float* right = run.input[1];
    float* leftRing = run.ring[0];
    float* rightRing = run.ring[1];

    for (int j = 0; j < run.length; ++j)
    {
        __m128 x = pair (left[j], right[j]);
        x = _mm_and_ps (x, _mm_cmplt_ps (_mm_and_ps (x, magnitudeBits), infinity));
        x = _mm_min_ps (_mm_max_ps (x, lowest), highest);

        const __m128 z = lanes.step (x);

        const __m128 q = _mm_mul_ps (z, z);
        const __m128d squares = _mm_cvtps_pd (q);
        const __m128d leaving = _mm_cvtps_pd (pair (leftRing[j], rightRing[j]));
        sums = _mm_add_pd (sums, _mm_sub_pd (squares, leaving));
        windows = _mm_add_pd (windows, squares);
        _mm_store_ss (leftRing + j, q);
        _mm_store_ss (rightRing + j, _mm_shuffle_ps (q, q, _MM_SHUFFLE (1, 1, 1, 1)));

        block += _mm_cvtsd_f64 (squares);
        block += _mm_cvtsd_f64 (_mm_unpackhi_pd (squares, squares));
    }

    lanes.store (filters);
    _mm_storel_pd (&runningSums[0], sums);
    _mm_storeh_pd (&runningSums[1], sums);
    _mm_storel_pd (&windowSums[0], windows);
    _mm_storeh_pd (&windowSums[1], windows);
    blockSum = block;
}
} // namespace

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

    // The samples go in runs that end where the momentary window wraps, a 0.1 s block is complete
    // or the buffer ends, so the per-sample loop holds nothing but the weighting and the sums.
    for (int i = 0; i < numSamples;)
    {
        const int length = std::min ({ numSamples - i, momentaryLength - momentaryPos, blockLength - blockFill });
        Run run {};
        run.length = length;
        for (int ch = 0; ch < channels; ++ch)
        {
            run.input[ch] = samples[ch] + i;
            run.ring[ch] = rings[ch].data() + momentaryPos;
        }

        if (channels == 2)
            squaresOfStereo (run, weighting, runningSums, windowSums, blockSum);
        else if (channels == 1)
            squaresOfMono (run, weighting[0], runningSums[0], windowSums[0], blockSum);

        // A channel this buffer does not have keeps its old slots, which its window sum takes.
        for (int ch = channels; ch < 2; ++ch)
        {
            const float* slot = rings[ch].data() + momentaryPos;
            double window = windowSums[ch];
            for (int j = 0; j < length; ++j)
                window += slot[j];
            windowSums[ch] = window;
        }

        i += length;
        momentaryPos += length;
        blockFill += length;

        // The momentary reading is published once a buffer, from the sums after its last sample
        // (taken before the window's wrap below refreshes them).
        const bool last = i == numSamples;
        double shares = 0.0;
        if (last)
            for (int ch = 0; ch < channels; ++ch)
                shares += std::max (runningSums[ch], 0.0) / windowLength;

        if (momentaryPos >= momentaryLength)
        {
            // Once a window, drop the rounding error the running sums have gathered: they become
            // the rings' sums, gathered slot by slot as the window was written.
            momentaryPos = 0;
            for (int ch = 0; ch < 2; ++ch)
            {
                runningSums[ch] = windowSums[ch];
                windowSums[ch] = 0.0;
            }
        }

        if (last)
            momentarySum = shares;

        if (blockFill >= blockLength)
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
