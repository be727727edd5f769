#pragma once

#include <complex>
#include <functional>
#include <utility>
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

    /** Fills frame f of both signals of a pair for the paired inverse. */
    using FramePairSource = std::function<void (int frameIndex, std::complex<float>* first, std::complex<float>* second)>;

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

    /** Writes n samples resynthesised from the spectrum: the windowed overlap-add divided by the
        summed squared window, never by less than 0.5, so a masked spectrum is not amplified where
        few windows overlap. With a hop of at most half the size this is exact wherever two frames
        overlap; the ends fade in and out over the first and last quarter frame. Samples no
        frame reaches come out 0. */
    void inverse (const Spectrum& spectrum, float* output, int n) const;

    /** The same, with each frame filled on demand, so a masked spectrum never has to exist whole. */
    void inverse (int frameCount, const FrameSource& source, float* output, int n) const;

    /** The spectra of two signals of n samples each (a stereo pair), from one complex transform
        per frame: the same values as two forward calls, up to float rounding, at half the cost. */
    std::pair<Spectrum, Spectrum> forwardPair (const float* first, const float* second, int n) const;

    /** Two signals resynthesised at once from their frames, one complex transform per frame; the
        same as two inverse calls up to float rounding. Bins 0 and size / 2 contribute their real
        parts only, as in the single inverse. */
    void inversePair (int frameCount, const FramePairSource& source, float* first, float* second, int n) const;

    /** The analysis and synthesis window, computed in float exactly as the transforms use it. */
    std::vector<float> window() const;

private:
    int fftOrder;
    int fftSize;
    int hopSize;
};

} // namespace ravik::capture
