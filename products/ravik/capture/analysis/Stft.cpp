#include "Stft.h"

#include "Fft.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace ravik::capture
{

namespace
{
    constexpr float minimumWeight = 0.5f;

    /** Divides each output sample by the summed squared window of the frames that reached it
        (plus a little, so unreached samples stay 0), never by less than minimumWeight. The sum is
        formed per sample from the at most size / hop frames covering it, so no array of n
        weights is needed. */
    void normalise (float* first, float* second, int n, int framesDone, int size, int hop,
                    const std::vector<float>& squaredWindow)
    {
        for (int i = 0; i < n; ++i)
        {
            const int lowest = i >= size ? (i - size) / hop + 1 : 0;
            const int highest = std::min (framesDone - 1, i / hop);
            float weight = 1.0e-6f;

            for (int f = lowest; f <= highest; ++f)
                weight += squaredWindow[(size_t) (i - f * hop)];

            const float divisor = std::max (weight, minimumWeight);
            first[i] /= divisor;
            if (second != nullptr)
                second[i] /= divisor;
        }
    }

    std::vector<float> squared (const std::vector<float>& w)
    {
        std::vector<float> s (w.size());
        for (size_t i = 0; i < w.size(); ++i)
            s[i] = w[i] * w[i];
        return s;
    }
}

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

    ndsp::Fft fft (fftOrder);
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

std::pair<Stft::Spectrum, Stft::Spectrum> Stft::forwardPair (const float* first, const float* second, int n) const
{
    n = std::max (0, n);
    const int frames = numFrames (n);
    const int bins = numBins();
    const auto w = window();

    ndsp::Fft fft (fftOrder);
    std::vector<std::complex<float>> in ((size_t) fftSize), out ((size_t) fftSize);

    std::pair<Spectrum, Spectrum> spectra;
    spectra.first.resize ((size_t) frames);
    spectra.second.resize ((size_t) frames);

    for (int f = 0; f < frames; ++f)
    {
        const int start = f * hopSize;
        const int available = std::clamp (n - start, 0, fftSize);

        // The second signal rides in the imaginary part; the spectra of two real signals are
        // separated afterwards by their conjugate symmetry.
        for (int i = 0; i < available; ++i)
            in[(size_t) i] = { first[start + i] * w[(size_t) i], second[start + i] * w[(size_t) i] };

        std::fill (in.begin() + available, in.end(), std::complex<float> {});
        fft.perform (in.data(), out.data(), false);

        auto& a = spectra.first[(size_t) f];
        auto& b = spectra.second[(size_t) f];
        a.resize ((size_t) bins);
        b.resize ((size_t) bins);

        for (int k = 0; k < bins; ++k)
        {
            const auto z = out[(size_t) k];
            const auto mirror = std::conj (out[(size_t) ((fftSize - k) & (fftSize - 1))]);
            a[(size_t) k] = 0.5f * (z + mirror);
            const auto d = 0.5f * (z - mirror);
            b[(size_t) k] = { d.imag(), -d.real() }; // d / i
        }
    }

    return spectra;
}

void Stft::inversePair (int frameCount, const FramePairSource& source, float* first, float* second, int n) const
{
    if (n <= 0)
        return;

    const int half = fftSize / 2;
    const int bins = numBins();
    const auto w = window();

    std::fill (first, first + n, 0.0f);
    std::fill (second, second + n, 0.0f);

    ndsp::Fft fft (fftOrder);
    std::vector<std::complex<float>> a ((size_t) bins), b ((size_t) bins);
    std::vector<std::complex<float>> full ((size_t) fftSize), time ((size_t) fftSize);
    constexpr std::complex<float> i1 { 0.0f, 1.0f };

    int framesDone = 0;

    for (int f = 0; f < frameCount; ++f)
    {
        const int start = f * hopSize;

        if (start >= n)
            break;

        framesDone = f + 1;

        source (f, a.data(), b.data());

        // Each half-spectrum extended to its conjugate-symmetric whole, the second times i.
        full[0] = { a[0].real(), b[0].real() };
        full[(size_t) half] = { a[(size_t) half].real(), b[(size_t) half].real() };

        for (int j = 1; j < half; ++j)
        {
            full[(size_t) j] = a[(size_t) j] + i1 * b[(size_t) j];
            full[(size_t) (fftSize - j)] = std::conj (a[(size_t) j]) + i1 * std::conj (b[(size_t) j]);
        }

        fft.perform (full.data(), time.data(), true);

        const int count = std::min (fftSize, n - start);

        for (int i = 0; i < count; ++i)
        {
            first[start + i] += time[(size_t) i].real() * w[(size_t) i];
            second[start + i] += time[(size_t) i].imag() * w[(size_t) i];
        }
    }

    normalise (first, second, n, framesDone, fftSize, hopSize, squared (w));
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

    std::fill (output, output + n, 0.0f);

    ndsp::Fft fft (fftOrder);
    std::vector<std::complex<float>> frame ((size_t) numBins());
    std::vector<std::complex<float>> full ((size_t) fftSize), time ((size_t) fftSize);

    int framesDone = 0;

    for (int f = 0; f < frameCount; ++f)
    {
        const int first = f * hopSize;

        if (first >= n)
            break;

        framesDone = f + 1;

        source (f, frame.data());

        // A real signal's spectrum is conjugate-symmetric: mirror the upper half from the lower.
        for (int j = 0; j <= half; ++j)
            full[(size_t) j] = frame[(size_t) j];

        for (int j = 1; j < half; ++j)
            full[(size_t) (fftSize - j)] = std::conj (frame[(size_t) j]);

        fft.perform (full.data(), time.data(), true); // scaled by 1 / size

        const int count = std::min (fftSize, n - first);

        for (int i = 0; i < count; ++i)
            output[first + i] += time[(size_t) i].real() * w[(size_t) i];
    }

    // Where only the tail of a single window reaches (the first and last part of the signal), the
    // summed weight falls towards 0. Dividing a masked frame by it would lift those samples by up
    // to the inverse of the window, several hundred times over. The floor is the least weight
    // any covered sample gets with a hop of half the size or less, so the interior is divided
    // exactly and the ends fade instead of jumping.
    normalise (output, nullptr, n, framesDone, fftSize, hopSize, squared (w));
}

} // namespace ravik::capture
