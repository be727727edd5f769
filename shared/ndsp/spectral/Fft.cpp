/*
 * Wraps four FFTW plans, two complex and two real, and turns FFTW's unnormalised, out-of-place
 * results into in-place ones with the inverse scaled by 1 / size. The constructor makes the plans;
 * the transforms only execute them on the caller's arrays, with scratch standing in for whichever
 * side would otherwise overlap. Magnitudes build on the real forward transform. As scratch is
 * mutable, the const methods still write to shared state.
 */
#include "Fft.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>

namespace ndsp
{
namespace
{
    std::mutex& plannerLock()
    {
        static std::mutex lock;
        return lock;
    }

    fftwf_complex* asFftw (Fft::Complex* c) noexcept { return reinterpret_cast<fftwf_complex*> (c); }
    // The cast only satisfies FFTW's signature: perform's plans are out of place and lack
    // FFTW_DESTROY_INPUT, so the input is left intact.
    fftwf_complex* asFftw (const Fft::Complex* c) noexcept { return reinterpret_cast<fftwf_complex*> (const_cast<Fft::Complex*> (c)); }
} // namespace

// The initialisers rely on order, size and scratch being declared in that sequence. Order 10 gives
// size 1024 and 1025 scratch values, of which the real transforms use 513.
Fft::Fft (int newOrder) : order (std::clamp (newOrder, 0, 24)), size (1 << order), scratch (static_cast<size_t> (size) + 1)
{
    // Planned on two arrays of the right sizes and made to run on any alignment, since execution
    // goes to the caller's arrays. FFTW_ESTIMATE plans at once without measuring.
    std::vector<Complex> a (static_cast<size_t> (size) + 1), b (static_cast<size_t> (size) + 1);
    constexpr unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;

    const std::lock_guard<std::mutex> guard (plannerLock());
    forward = fftwf_plan_dft_1d (size, asFftw (a.data()), asFftw (b.data()), FFTW_FORWARD, flags);
    inverse = fftwf_plan_dft_1d (size, asFftw (a.data()), asFftw (b.data()), FFTW_BACKWARD, flags);
    realForward = fftwf_plan_dft_r2c_1d (size, reinterpret_cast<float*> (a.data()), asFftw (b.data()), flags);
    // A complex-to-real transform overwrites its input; the input is always the scratch array.
    realInverse = fftwf_plan_dft_c2r_1d (size, asFftw (a.data()), reinterpret_cast<float*> (b.data()), flags | FFTW_DESTROY_INPUT);
}

Fft::~Fft()
{
    // Destroying a plan touches the planner's shared state as well; only execution may run
    // unlocked.
    const std::lock_guard<std::mutex> guard (plannerLock());
    for (auto* plan : { forward, inverse, realForward, realInverse })
        if (plan != nullptr)
            fftwf_destroy_plan (static_cast<fftwf_plan> (plan));
}

void Fft::perform (const Complex* input, Complex* output, bool inverseTransform) const noexcept
{
    // An out-of-place plan must be run out of place: the same array goes through the scratch one.
    const Complex* source = input;
    if (input == output)
    {
        std::copy (input, input + size, scratch.data());
        source = scratch.data();
    }

    fftwf_execute_dft (static_cast<fftwf_plan> (inverseTransform ? inverse : forward), asFftw (source), asFftw (output));

    if (inverseTransform)
        juce::FloatVectorOperations::multiply (reinterpret_cast<float*> (output), 1.0f / static_cast<float> (size), 2 * size);
}

void Fft::performRealOnlyForwardTransform (float* data, bool ignoreNegativeFrequencies) const noexcept
{
    if (order == 0)
    {
        // The DFT of one sample is that sample, so only its imaginary part needs writing.
        data[1] = 0.0f;
        return;
    }

    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (realForward), data, asFftw (scratch.data()));

    auto* out = reinterpret_cast<Complex*> (data);
    const int half = size / 2;
    std::copy (scratch.data(), scratch.data() + half + 1, out);

    // With size 8, bins 5, 6 and 7 become the conjugates of bins 3, 2 and 1.
    if (! ignoreNegativeFrequencies)
        for (int i = half + 1; i < size; ++i)
            out[i] = std::conj (out[size - i]);
}

void Fft::performFrequencyOnlyForwardTransform (float* data, bool ignoreNegativeFrequencies) const noexcept
{
    performRealOnlyForwardTransform (data, ignoreNegativeFrequencies);
    const auto* bins = reinterpret_cast<const Complex*> (data);
    const int count = ignoreNegativeFrequencies ? size / 2 + 1 : size;
    // Ascending order matters: magnitude i lands on float i, while bin i sits at floats 2i and 2i
    // + 1, so only bins already read are overwritten. Magnitude 3 replaces half of bin 1.
    for (int i = 0; i < count; ++i)
        data[i] = std::abs (bins[i]);
}

void Fft::performRealOnlyInverseTransform (float* data) const noexcept
{
    if (order == 0)
        return;

    std::copy_n (reinterpret_cast<const Complex*> (data), size / 2 + 1, scratch.data());
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (realInverse), asFftw (scratch.data()), data);
    juce::FloatVectorOperations::multiply (data, 1.0f / static_cast<float> (size), size);
}

} // namespace ndsp
