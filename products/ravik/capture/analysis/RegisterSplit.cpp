/*
 * Splits a song into bass, middle, high and drum stems by masking its spectrum. Sustained tones
 * stay steady along time while hits spread along frequency, so a running median in each direction
 * estimates the two parts of every bin. The analysis fills both estimate arrays once; makeStem
 * then weighs each bin by the squared share of one part and, for the three tonal stems, by
 * frequency. Both walk the song through forwardSlice in the same steps, so frame f of a stem lines
 * up with row f of the estimates.
 */
#include "RegisterSplit.h"

#include <algorithm>
#include <cmath>

namespace ravik::capture
{

RegisterWeights registerWeightsAt (double frequency) noexcept
{
    // At 220 Hz this weight is 0.5, and one octave higher it is 1 / 257, about 0.004.
    const double low = 1.0 / (1.0 + std::pow (frequency / 220.0, 8.0));
    // The floor of 1 Hz keeps bin 0, whose frequency is 0, from causing a division by zero.
    const double high = 1.0 / (1.0 + std::pow (1600.0 / std::max (frequency, 1.0), 8.0));
    return { low, std::max (1.0 - low - high, 0.0), high };
}

double registerGain (int kind, double h, double p, const RegisterWeights& weights) noexcept
{
    // h = 3 and p = 1 give the drums 0.1 and leave 0.9 for the weights to share; the small
    // constant makes a silent bin 0 instead of 0 / 0.
    const double d = p * p + h * h + 1.0e-9;

    if (kind == drumsRegister)
        return p * p / d;

    const double weight = kind == bassRegister ? weights.low : kind == highRegister ? weights.high : weights.mid;
    return h * h / d * weight;
}

void median17 (const float* padded, int count, float* out, size_t stride)
{
    if (count <= 0)
        return;

    float window[17];
    std::copy (padded, padded + 17, window);

    for (int i = 1; i < 17; ++i)
    {
        const float v = window[i];
        int j = i;
        for (; j > 0 && window[j - 1] > v; --j)
            window[j] = window[j - 1];
        window[j] = v;
    }

    out[0] = window[8];

    for (int k = 1; k < count; ++k)
    {
        const float leaving = padded[k - 1];
        const float entering = padded[k + 16];

        // The leaving value is in the window by construction, so index 16 needs no test of its
        // own; among duplicates any equal copy will do.
        int j = 0;
        while (j < 16 && window[j] != leaving)
            ++j;

        // Slide the entering value from the leaving one's place to where it belongs.
        if (entering >= leaving)
            for (; j < 16 && window[j + 1] < entering; ++j)
                window[j] = window[j + 1];
        else
            for (; j > 0 && window[j - 1] > entering; --j)
                window[j] = window[j - 1];

        // For example, a sorted window of 1 to 17 that loses 3 and gains 10 moves 4 to 9 down one
        // place and puts 10 at index 8, so the median goes from 9 to 10.
        window[j] = entering;
        out[(size_t) k * stride] = window[8];
    }
}

RegisterSpectra::RegisterSpectra (const juce::AudioBuffer<float>& song, double sampleRate, int numSamples)
    : rate (sampleRate), samples (numSamples), source (song), rightChannel (std::min (1, song.getNumChannels() - 1))
{
}

std::pair<Stft::Spectrum, Stft::Spectrum> RegisterSpectra::forwardSlice (int firstFrame) const
{
    // Slices of whole frames: every frame sees exactly the samples it would see in one pass over
    // the song, and the analysis can look for a cancel between slices.
    const int start = firstFrame * hop;
    // 256 frames span 255 x 2048 + 4096 = 526336 samples, while the next slice starts 524288
    // samples on, so neighbouring slices overlap by 2048. The last slice takes what is left.
    const int length = std::min (samples - start, (sliceFrames - 1) * hop + fftSize);
    return stft.forwardPair (source.getReadPointer (0) + start, source.getReadPointer (rightChannel) + start, length);
}

int RegisterSpectra::framesOfSlice (const std::pair<Stft::Spectrum, Stft::Spectrum>& slice, int firstFrame) const noexcept
{
    // Clamped so that the rows written by the analysis never pass the frame count that sized the
    // arrays.
    return std::min ((int) slice.first.size(), frames - firstFrame);
}

std::unique_ptr<RegisterSpectra> RegisterSpectra::analyse (const juce::AudioBuffer<float>& song, double sampleRate,
                                                           std::atomic<float>& progress, const std::atomic<bool>* cancel)
{
    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };

    const int n = song.getNumSamples();

    if (n < minSamples || song.getNumChannels() < 1)
        return nullptr;

    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<RegisterSpectra> s (new RegisterSpectra (song, sampleRate, n));
    s->frames = s->stft.numFrames (n);
    s->bins = s->stft.numBins();

    const int frames = s->frames;
    const int bins = s->bins;
    const size_t total = (size_t) frames * (size_t) bins;

    // Summed channel magnitudes, slice by slice; the percussive pass later overwrites them row by row.
    auto& magnitude = s->percussivePart;
    magnitude.resize (total);

    for (int taken = 0; taken < frames;)
    {
        if (cancelled())
            return nullptr;

        const auto slice = s->forwardSlice (taken);
        const int got = s->framesOfSlice (slice, taken);

        for (int k = 0; k < got; ++k)
        {
            const auto& l = slice.first[(size_t) k];
            const auto& r = slice.second[(size_t) k];
            float* row = magnitude.data() + s->index (taken + k, 0);

            for (int b = 0; b < bins; ++b)
            {
                // Magnitudes are added rather than the complex values, so content of opposite
                // phase in the two channels does not cancel.
                const float m = std::sqrt (std::norm (l[(size_t) b])) + std::sqrt (std::norm (r[(size_t) b]));
                // The sliding median finds values by equality, which NaN would defeat.
                row[b] = std::isfinite (m) ? m : 0.0f;
            }
        }
        taken += got;
    }

    // One scratch line serves both directions, so it is sized for the longer one plus the 16
    // padding values median17 reads.
    std::vector<float> line ((size_t) std::max (frames, bins) + 17);

    const auto padInto = [&line] (int count)
    {
        std::fill (line.begin(), line.begin() + 8, line[8]);
        std::fill (line.begin() + 8 + count, line.begin() + 16 + count, line[(size_t) (7 + count)]);
    };

    // Harmonic estimate: median across time, one bin at a time.
    s->harmonicPart.resize (total);

    // This pass must finish before the percussive one starts, because it reads magnitudes of all
    // frames that the other overwrites.
    for (int b = 0; b < bins; ++b)
    {
        for (int f = 0; f < frames; ++f)
            line[(size_t) (8 + f)] = magnitude[s->index (f, b)];

        padInto (frames);
        median17 (line.data(), frames, s->harmonicPart.data() + b, (size_t) bins);

        if (b % 64 == 0 && cancelled())
            return nullptr;
        if (b % 64 == 0)
            progress.store (0.3f + 0.25f * (float) b / (float) bins);
    }

    // Percussive estimate: median across frequency, one frame at a time, in place.
    for (int f = 0; f < frames; ++f)
    {
        float* row = magnitude.data() + s->index (f, 0);
        // The row is copied out first, so median17 can write its results straight over it.
        std::copy (row, row + bins, line.begin() + 8);
        padInto (bins);
        median17 (line.data(), bins, row, 1);

        if (f % 64 == 0 && cancelled())
            return nullptr;
        if (f % 64 == 0)
            progress.store (0.55f + 0.2f * (float) f / (float) frames);
    }

    return s;
}

juce::AudioBuffer<float> RegisterSpectra::makeStem (int kind) const
{
    std::vector<RegisterWeights> weights ((size_t) bins);

    // Bins are about 10.8 Hz apart at 44.1 kHz, so bin 20, at 215 Hz, sits just under the low
    // crossover.
    for (int b = 0; b < bins; ++b)
        weights[(size_t) b] = registerWeightsAt (rate * (double) b / (double) fftSize);

    juce::AudioBuffer<float> stem (2, samples);

    // The inverse asks for the frames in order; each slice is transformed again when reached.
    std::pair<Stft::Spectrum, Stft::Spectrum> slice;
    int sliceFirst = 0, sliceEnd = 0;

    stft.inversePair (frames,
                      [&] (int f, std::complex<float>* l, std::complex<float>* r)
                      {
                          // Relies on f rising from 0: slices are loaded forwards only, and the
                          // minimum of one frame makes sliceEnd advance on every turn.
                          while (f >= sliceEnd)
                          {
                              sliceFirst = sliceEnd;
                              slice = forwardSlice (sliceFirst);
                              sliceEnd = sliceFirst + std::max (1, framesOfSlice (slice, sliceFirst));
                          }

                          const auto& sourceL = slice.first[(size_t) (f - sliceFirst)];
                          const auto& sourceR = slice.second[(size_t) (f - sliceFirst)];
                          const float* h = harmonicPart.data() + index (f, 0);
                          const float* p = percussivePart.data() + index (f, 0);

                          for (int b = 0; b < bins; ++b)
                          {
                              // One real gain for both channels keeps the bin's phase and its
                              // balance between left and right.
                              const auto gain = (float) registerGain (kind, h[b], p[b], weights[(size_t) b]);
                              l[b] = sourceL[(size_t) b] * gain;
                              r[b] = sourceR[(size_t) b] * gain;
                          }
                      },
                      stem.getWritePointer (0), stem.getWritePointer (1), samples);

    return stem;
}

} // namespace ravik::capture
