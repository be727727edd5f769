#pragma once

#include "Fft.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace ravik::capture
{

/** Magnitudes of the unnormalised real FFT of one frame multiplied by the periodic Hann window
    0.5 - 0.5 cos(2 pi j / size). Holds its window and work buffer, so computing a frame does not
    allocate. */
class HannSpectrum
{
public:
    explicit HannSpectrum (int order);

    int size() const noexcept { return fftSize; }

    /** Windows x[0 .. size - 1] and returns the magnitudes of bins 0 .. size / 2. */
    const float* compute (const float* x) noexcept;

private:
    int fftSize;
    ndsp::Fft fft;
    std::vector<float> window;
    std::vector<float> work;
};

} // namespace ravik::capture
