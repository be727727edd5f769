/*
 * Turns one frame of samples into windowed magnitudes in a buffer the object reuses, so each
 * result holds only until the next compute call.
 */
#include "HannSpectrum.h"

#include <cmath>

namespace ravik::capture
{

// fftSize is declared first in the class, so it is set before the window and work buffers are
// sized from it.
HannSpectrum::HannSpectrum (int order)
    : fftSize (1 << order), fft (order), window ((size_t) fftSize), work ((size_t) fftSize * 2)
{
    for (int j = 0; j < fftSize; ++j)
        window[(size_t) j] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * j / fftSize));
}

const float* HannSpectrum::compute (const float* x) noexcept
{
    for (int j = 0; j < fftSize; ++j)
        work[(size_t) j] = x[j] * window[(size_t) j];
    std::fill (work.begin() + fftSize, work.end(), 0.0f);

    fft.performFrequencyOnlyForwardTransform (work.data(), true);
    return work.data();
}

} // namespace ravik::capture
