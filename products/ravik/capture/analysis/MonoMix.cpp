/*
 * Turns a multichannel buffer into one float per sample, in two scalings that differ for mono
 * input: one sums at most two channels at a fixed half, the other averages however many there are.
 */
#include "MonoMix.h"

namespace ravik::capture
{

std::vector<float> halfSumOfFirstTwoChannels (const juce::AudioBuffer<float>& buffer)
{
    const int n = std::max (0, buffer.getNumSamples());
    std::vector<float> mono ((size_t) n, 0.0f);
    const int channels = buffer.getNumChannels();
    // The vector is already zero-filled, so an empty or cleared buffer needs no channel read.
    if (n == 0 || channels == 0 || buffer.hasBeenCleared())
        return mono;

    const float* left = buffer.getReadPointer (0);
    if (channels >= 2)
    {
        const float* right = buffer.getReadPointer (1);
        for (int i = 0; i < n; ++i)
            mono[(size_t) i] = 0.5f * (left[i] + right[i]);
    }
    else
    {
        // The factor stays 0.5 with one channel: a sample of 0.8 gives 0.4 here but 0.8 from
        // meanOfChannels.
        for (int i = 0; i < n; ++i)
            mono[(size_t) i] = 0.5f * left[i];
    }
    return mono;
}

std::vector<float> meanOfChannels (const juce::AudioBuffer<float>& buffer)
{
    const int n = std::max (0, buffer.getNumSamples());
    std::vector<float> mono ((size_t) n, 0.0f);
    const int channels = buffer.getNumChannels();
    if (n == 0 || channels == 0 || buffer.hasBeenCleared())
        return mono;

    for (int c = 0; c < channels; ++c)
    {
        const float* x = buffer.getReadPointer (c);
        for (int i = 0; i < n; ++i)
            mono[(size_t) i] += x[i];
    }
    const float scale = 1.0f / (float) channels;
    for (auto& v : mono)
        v *= scale;
    return mono;
}

} // namespace ravik::capture
