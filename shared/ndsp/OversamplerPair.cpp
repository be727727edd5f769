/*
 * Builds the x4 and x2 oversamplers, keeps their latencies for other threads and cleans samples
 * around the filters. The header's process picks one of the pair by useHq and calls guardSamples
 * before upsampling and again before downsampling, so a stage's bad output is caught too.
 */
#include "OversamplerPair.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace ndsp
{

std::unique_ptr<OversamplerPair::Oversampler> OversamplerPair::makeOversampler (int factorExponent) const
{
    if (factorExponent <= 0)
        return {};

    auto oversampler = std::make_unique<Oversampler>();
    oversampler->prepare (builtChannels(), factorExponent, std::max (1, static_cast<int> (maximumBlockSize)));
    return oversampler;
}

void OversamplerPair::prepare (double newSampleRate, int newMaximumBlockSize)
{
    // The channel count and block size must be set before makeOversampler, which reads both
    // members.
    numChannels = 2;
    sampleRate = newSampleRate;
    maximumBlockSize = std::max (1, newMaximumBlockSize);
    hqRatio = 4;
    ecoRatio = 2;
    // The argument is an exponent: 2 builds factor 4 and 1 builds factor 2. These must match
    // hqRatio and ecoRatio, from which process derives the rate it hands to the stage.
    hq = makeOversampler (2);
    eco = makeOversampler (1);

    const auto wholeSamples = [] (const std::unique_ptr<Oversampler>& o)
    { return o != nullptr ? static_cast<int32_t> (o->getLatencyInSamples()) : 0; };

    hqLatency.store (wholeSamples (hq));
    ecoLatency.store (wholeSamples (eco));
}

void OversamplerPair::reset() noexcept
{
    if (hq != nullptr)
        hq->reset();
    if (eco != nullptr)
        eco->reset();
}

int OversamplerPair::getLatencySamples() const noexcept
{
    return useHq.load() ? hqLatency.load() : ecoLatency.load();
}

void OversamplerPair::guardSamples (float* const* channelData, int numChannels, int numSamples) noexcept
{
    constexpr float limit = 1.0e15f;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* data = channelData[ch];
        int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
        // Four at a time with the scalar rule's results: a lane whose magnitude is not at most the
        // largest finite float (an infinity or NaN) becomes +0, then the clamp (which keeps -0).
        const __m128 signBit = _mm_set1_ps (-0.0f), largest = _mm_set1_ps (std::numeric_limits<float>::max());
        const __m128 low = _mm_set1_ps (-limit), high = _mm_set1_ps (limit);
        for (; i + 4 <= numSamples; i += 4)
        {
            const __m128 x = _mm_loadu_ps (data + i);
            // Clearing the sign bit lets one comparison catch both infinities. A comparison with
            // NaN is false, so its mask is all zeros and the AND below yields 0.
            const __m128 finite = _mm_cmple_ps (_mm_andnot_ps (signBit, x), largest);
            _mm_storeu_ps (data + i, _mm_min_ps (_mm_max_ps (_mm_and_ps (finite, x), low), high));
        }
#endif
        // Finishes what the vector loop left, at most three samples: of 10, eight go by vector and
        // two here. Without SSE2 it handles the whole channel.
        for (; i < numSamples; ++i)
            data[i] = std::clamp (finiteOrZero (data[i]), -limit, limit);
    }
}

} // namespace ndsp
