/*
 * Turns raw single-cycle frames into a table of progressively duller copies, so that higher notes
 * can be read with less aliasing. Each frame goes through one forward FFT, and its spectrum is
 * then cut at a lower harmonic for each level and transformed back. A single gain, found from
 * level 0 across the frames, is applied to the data last, so the relative loudness of frames and
 * levels survives.
 */
#include "Wavetable.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace ravik
{

namespace
{
    constexpr int fftOrder = 11;
    static_assert ((1 << fftOrder) == Wavetable::frameLength);

    // Bins k and N - k carry the same harmonic; keeping both keeps the inverse real.
    constexpr int harmonicOfBin (int bin) noexcept
    {
        return bin <= Wavetable::frameLength / 2 ? bin : Wavetable::frameLength - bin;
    }
} // namespace

void Wavetable::build (const std::vector<Frame>& frames)
{
    // No frames still gives one silent frame; frames past 256 are ignored.
    const int n = std::clamp ((int) frames.size(), 1, maxFrames);
    const bool hasFrames = ! frames.empty();

    numFrames = n;
    data.assign ((size_t) n * (size_t) frameStride, 0.0f);

    juce::dsp::FFT fft (fftOrder);
    std::vector<std::complex<float>> time ((size_t) frameLength), spectrum ((size_t) frameLength),
        levelSpectrum ((size_t) frameLength);

    // The tiny floor keeps the final division finite when the frames are silent.
    float peak = 1e-9f;
    constexpr float inverseLength = 1.0f / (float) frameLength;

    for (int f = 0; f < n && hasFrames; ++f)
    {
        const auto& frame = frames[(size_t) f];
        for (int k = 0; k < frameLength; ++k)
            time[(size_t) k] = { frame[(size_t) k], 0.0f };

        fft.perform (time.data(), spectrum.data(), false);
        spectrum[0] = {};

        for (int level = 0; level < numLevels; ++level)
        {
            const int limit = highestHarmonic (level);
            for (int k = 0; k < frameLength; ++k)
            {
                const int h = harmonicOfBin (k);
                // At level 3 the limit is 64, so bins 1 to 64 and their mirrors 1984 to 2047 pass.
                levelSpectrum[(size_t) k] = (h >= 1 && h <= limit) ? spectrum[(size_t) k] : std::complex<float> {};
            }

            fft.perform (levelSpectrum.data(), time.data(), true);

            float* out = data.data() + (size_t) (f * numLevels + level) * (size_t) levelLength;
            for (int k = 0; k < frameLength; ++k)
                out[k] = time[(size_t) k].real() * inverseLength;
            out[frameLength] = out[0];

            if (level == 0)
                for (int k = 0; k < frameLength; ++k)
                    peak = std::max (peak, std::abs (out[k]));
        }
    }

    const float scale = 1.0f / peak;
    for (auto& v : data)
        v *= scale;
}

} // namespace ravik
