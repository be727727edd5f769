#include "Stft.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace ravik::capture
{

Stft::Stft (int order, int hop)
    : fftOrder (juce::jlimit (1, 16, order)),
      fftSize (1 << fftOrder),
      hopSize (std::max (1, hop))
{
}

int Stft::numFrames (int n) const noexcept
{
    // Integer division truncates toward zero, so a signal shorter than one frame still gives one.
    return std::max (1, (n - fftSize) / hopSize + 1);
}

std::vector<float> Stft::window() const
{
    // The constant is the float nearest 2 pi; it and the float arithmetic fix the exact values.
    constexpr float twoPi = 6.2831855f;
    std::vector<float> w ((size_t) fftSize);

    for (int i = 0; i < fftSize; ++i)
        w[(size_t) i] = 0.5f - 0.5f * std::cos (twoPi * (float) i / (float) fftSize);

    return w;
}

Stft::Spectrum Stft::forward (const float* samples, int n) const
{
    n = std::max (0, n);
    const int frames = numFrames (n);
    const int bins = numBins();
    const auto w = window();

    juce::dsp::FFT fft (fftOrder);
    std::vector<std::complex<float>> in ((size_t) fftSize), out ((size_t) fftSize);

    Spectrum spectrum ((size_t) frames);

    for (int f = 0; f < frames; ++f)
    {
        const int first = f * hopSize;
        const int available = std::clamp (n - first, 0, fftSize);

        for (int i = 0; i < available; ++i)
            in[(size_t) i] = { samples[first + i] * w[(size_t) i], 0.0f };

        std::fill (in.begin() + available, in.end(), std::complex<float> {});

        fft.perform (in.data(), out.data(), false);
        spectrum[(size_t) f].assign (out.begin(), out.begin() + bins);
    }

    return spectrum;
}

void Stft::inverse (const Spectrum& spectrum, float* output, int n) const
{
    inverse ((int) spectrum.size(),
             [&spectrum, bins = (size_t) numBins()] (int f, std::complex<float>* frame)
             {
                 const auto& source = spectrum[(size_t) f];
                 const size_t count = std::min (bins, source.size());
                 std::copy (source.begin(), source.begin() + (std::ptrdiff_t) count, frame);
                 std::fill (frame + count, frame + bins, std::complex<float> {});
             },
             output, n);
}

void Stft::inverse (int frameCount, const FrameSource& source, float* output, int n) const
{
    if (n <= 0)
        return;

    const int half = fftSize / 2;
    const auto w = window();

    // The weight starts a little above zero so samples outside every frame divide to 0, not NaN.
    std::fill (output, output + n, 0.0f);
    std::vector<float> weight ((size_t) n, 1.0e-6f);

    juce::dsp::FFT fft (fftOrder);
    std::vector<std::complex<float>> frame ((size_t) numBins());
    std::vector<std::complex<float>> full ((size_t) fftSize), time ((size_t) fftSize);

    for (int f = 0; f < frameCount; ++f)
    {
        const int first = f * hopSize;

        if (first >= n)
            break;

        source (f, frame.data());

        // A real signal's spectrum is conjugate-symmetric: mirror the upper half from the lower.
        for (int j = 0; j <= half; ++j)
            full[(size_t) j] = frame[(size_t) j];

        for (int j = 1; j < half; ++j)
            full[(size_t) (fftSize - j)] = std::conj (frame[(size_t) j]);

        fft.perform (full.data(), time.data(), true); // scaled by 1 / size

        const int count = std::min (fftSize, n - first);

        for (int i = 0; i < count; ++i)
        {
            output[first + i] += time[(size_t) i].real() * w[(size_t) i];
            weight[(size_t) (first + i)] += w[(size_t) i] * w[(size_t) i];
        }
    }

    for (int i = 0; i < n; ++i)
        output[i] /= weight[(size_t) i];
}

} // namespace ravik::capture
