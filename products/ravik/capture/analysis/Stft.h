#pragma once

#include <complex>
#include <functional>
#include <vector>

namespace ravik::capture
{

/** Short-time Fourier transform with a periodic Hann window on both sides and a weighted
    overlap-add inverse. Frames hold bins 0 to size / 2; the forward transform is unscaled.

    Holds only its settings; every call allocates its own window and work buffers, so one object
    may serve several threads. */
class Stft
{
public:
    using Frame = std::vector<std::complex<float>>;
    using Spectrum = std::vector<Frame>;

    /** Fills frame f (already sized to numBins()) for the inverse. */
    using FrameSource = std::function<void (int frameIndex, std::complex<float>* frame)>;

    /** Transform size 2^order (orders 1 to 16), frames hop samples apart (at least 1). */
    Stft (int order, int hop);

    int order() const noexcept { return fftOrder; }
    int size() const noexcept { return fftSize; }
    int hop() const noexcept { return hopSize; }
    int numBins() const noexcept { return fftSize / 2 + 1; }

    /** Frames a forward transform of n samples makes: at least one, however short the signal. */
    int numFrames (int n) const noexcept;

    /** The spectrum of n samples; a negative count is taken as none. */
    Spectrum forward (const float* samples, int n) const;

    /** Writes n samples resynthesised from the spectrum. Samples no frame reaches come out 0. */
    void inverse (const Spectrum& spectrum, float* output, int n) const;

    /** The same, with each frame filled on demand, so a masked spectrum never has to exist whole. */
    void inverse (int frameCount, const FrameSource& source, float* output, int n) const;

    /** The analysis and synthesis window, computed in float exactly as the transforms use it. */
    std::vector<float> window() const;

private:
    int fftOrder;
    int fftSize;
    int hopSize;
};

} // namespace ravik::capture
