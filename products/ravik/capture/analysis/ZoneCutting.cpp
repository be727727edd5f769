/*
 * Copies a stretch of a stem into a two-channel zone and applies linear fades, clamping the
 * position, length and fades to what the stem and the zone can hold.
 */
#include "ZoneCutting.h"

#include <algorithm>

namespace ravik::capture
{

SampleZone cutZone (const juce::AudioBuffer<float>& stem, int start, int length, int fadeIn, int fadeOut)
{
    const int n = stem.getNumSamples();
    const int channels = stem.getNumChannels();
    // For an empty stem this gives 0, and the length below then becomes 0 too.
    const int s = std::clamp (start, 0, std::max (0, n - 1));
    const int L = std::clamp (length, 0, std::min (n - s, SampleZone::maxSamples));

    SampleZone zone;
    zone.audio.setSize (2, L);
    zone.audio.clear();
    if (channels > 0 && ! stem.hasBeenCleared())
        for (int c = 0; c < 2; ++c)
            zone.audio.copyFrom (c, 0, stem, std::min (c, channels - 1), s, L);

    const int in = std::clamp (fadeIn, 0, L);
    const int out = std::clamp (fadeOut, 0, L);
    for (int c = 0; c < 2; ++c)
    {
        float* x = zone.audio.getWritePointer (c);
        for (int j = 0; j < in; ++j)
            x[j] *= (float) j / (float) in;
        // With out = 4 the last gains are 1, 0.75, 0.5 and 0.25, so the final sample is not quite
        // silent. Where the two fades overlap, their gains multiply.
        for (int j = 0; j < out; ++j)
            x[L - out + j] *= 1.0f - (float) j / (float) out;
    }
    return zone;
}

} // namespace ravik::capture
