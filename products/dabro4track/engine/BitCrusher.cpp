#include "BitCrusher.h"

#include <algorithm>
#include <cmath>

namespace dabro
{

void BitCrusher::prepare (int channels) noexcept
{
    numChannels = std::clamp (channels, 1, 2);
    reset();
}

void BitCrusher::reset() noexcept
{
    holdCount = 0;
    held[0] = held[1] = 0.0f;
}

void BitCrusher::setAmount (float newAmount) noexcept
{
    amount = newAmount;
    bits = 16.0f - 12.0f * amount;
    step = 2.0f / std::pow (2.0f, bits);
    holdFactor = std::max (1, static_cast<int> (27.0f * amount + 1.0f));
}

void BitCrusher::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (amount <= 1.0e-4f)
        return;
    const int channels = std::min (buffer.getNumChannels(), numChannels);
    const int n = buffer.getNumSamples();
    float* const* data = buffer.getArrayOfWritePointers();
    // The held values and the count are local copies over the block: as members they would be
    // stored and loaded again around every write to the audio.
    float hold[2] = { held[0], held[1] };
    int count = holdCount;
    const float quantum = step, blend = amount;
    const int factor = holdFactor;
    for (int i = 0; i < n; ++i)
    {
        if (count == 0)
            for (int ch = 0; ch < channels; ++ch)
                hold[ch] = std::floor (data[ch][i] / quantum + 0.5f) * quantum;
        for (int ch = 0; ch < channels; ++ch)
            data[ch][i] += (hold[ch] - data[ch][i]) * blend;
        if (++count >= factor)
            count = 0;
    }
    held[0] = hold[0];
    held[1] = hold[1];
    holdCount = count;
}

} // namespace dabro
