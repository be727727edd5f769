/*
 * Adds reverb to a block by processing a copy and mixing it back, which leaves the dry signal
 * untouched.
 */
#include "ReverbEffect.h"

namespace ravik
{

void ReverbEffect::prepare (double sampleRate, int maximumBlockSize)
{
    const int block = std::max (1, maximumBlockSize);
    space.prepare (sampleRate, block);
    reverbWet.setSize (2, block);
    reverbWet.clear();
}

void ReverbEffect::reset() noexcept
{
    space.reset();
}

void ReverbEffect::process (juce::AudioBuffer<float>& buffer, int numSamples, float mix, float size, float shimmer) noexcept
{
    // Written as a negation so that NaN is caught along with negative values; the std::min and the
    // threshold test below would let it through.
    if (! (mix >= 0.0f))
        return;

    mix = std::min (mix, 1.0f);

    if (mix <= 0.001f || numSamples <= 0)
        return;

    // Keeps the allocation when the block is not longer than the prepared one.
    reverbWet.setSize (2, numSamples, false, false, true);

    for (int ch = 0; ch < 2; ++ch)
        reverbWet.copyFrom (ch, 0, buffer, ch, 0, numSamples);

    // The second value follows size from 0.35 to 0.85.
    space.setParameters (size, 0.5f * size + 0.35f, 0.35f, 12.0f, shimmer, 1.0f);
    space.process (reverbWet);

    for (int ch = 0; ch < 2; ++ch)
        buffer.addFrom (ch, 0, reverbWet, ch, 0, numSamples, mix);
}

} // namespace ravik
