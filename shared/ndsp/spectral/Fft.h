#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace ndsp
{

/** A power-of-two FFT on FFTW (single precision, linked statically), with the framework's
    juce::dsp::FFT calls and results: the same layouts, the inverse scaled by 1 / size, the real
    transforms in place. It exists because the framework's own FFTW back end plans its real
    transforms in place, and FFTW allocates a buffer on every in-place real transform it runs,
    which the audio thread must not do. Here every plan is out of place between the caller's array
    and a scratch array made with the plans, so a transform allocates nothing.

    Construct (which plans, under a lock shared by all instances, as FFTW's planner is not
    thread-safe) off the audio thread. The transforms share the scratch array: one thread at a
    time per instance. */
class Fft
{
public:
    using Complex = juce::dsp::Complex<float>;

    explicit Fft (int order);
    ~Fft();

    Fft (const Fft&) = delete;
    Fft& operator= (const Fft&) = delete;

    int getSize() const noexcept { return size; }

    /** size complex values from input to output; input and output may be the same array. */
    void perform (const Complex* input, Complex* output, bool inverse) const noexcept;

    /** data: 2 * size floats, the first size of them real input. Out: size / 2 + 1 complex bins,
        followed, unless ignoreNegativeFrequencies, by the conjugate mirror up to size bins. */
    void performRealOnlyForwardTransform (float* data, bool ignoreNegativeFrequencies = false) const noexcept;

    /** data: 2 * size floats holding at least the size / 2 + 1 non-negative bins (the others are
        implied by symmetry). Out: the size real samples in its first half, scaled by 1 / size. */
    void performRealOnlyInverseTransform (float* data) const noexcept;

    /** performRealOnlyForwardTransform, then each bin's magnitude in data[0 .. size / 2] (and
        on to size - 1 unless ignoreNegativeFrequencies). */
    void performFrequencyOnlyForwardTransform (float* data, bool ignoreNegativeFrequencies = false) const noexcept;

private:
    int order = 0, size = 1;
    mutable std::vector<Complex> scratch;
    void* forward = nullptr;
    void* inverse = nullptr;
    void* realForward = nullptr;
    void* realInverse = nullptr;
};

} // namespace ndsp
