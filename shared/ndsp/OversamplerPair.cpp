#include "OversamplerPair.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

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
    numChannels = 2;
    sampleRate = newSampleRate;
    maximumBlockSize = std::max (1, newMaximumBlockSize);
    hqRatio = 4;
    ecoRatio = 2;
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
        for (int i = 0; i < numSamples; ++i)
            data[i] = std::clamp (finiteOrZero (data[i]), -limit, limit);
    }
}

} // namespace ndsp
