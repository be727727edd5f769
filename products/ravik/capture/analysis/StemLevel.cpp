/*
 * Measures a stem's level as the sum of its channels' RMS values, adding the squares in double so
 * long buffers do not lose small terms to rounding.
 */
#include "StemLevel.h"

#include <cmath>

namespace ravik::capture
{

float stemRms (const juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();

    if (n <= 0 || buffer.getNumChannels() <= 0 || buffer.hasBeenCleared())
        return 0.0f;

    double total = 0.0;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* x = buffer.getReadPointer (c);
        double sum = 0.0;

        for (int i = 0; i < n; ++i)
            sum += (double) x[i] * (double) x[i];

        total += std::sqrt (sum / (double) n);
    }

    return (float) total;
}

} // namespace ravik::capture
