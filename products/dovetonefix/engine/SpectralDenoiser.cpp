/*
 * Lowers steady noise by scaling the bins of overlapping windowed frames. process collects input
 * in a FIFO while handing out finished output, and at a full hop runs processFrames: analysis,
 * noise profile, gains, synthesis, overlap-add. Noise profile and gains are shared by the
 * channels, while frames, overlap and FIFOs are kept per channel. prepare must come first, since
 * it allocates the buffers and the transform that the other steps use.
 */
#include "SpectralDenoiser.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace dovetone
{

namespace
{
constexpr double twoPi = 6.283185307179586;

// Bins of the flatness measure and of the published floor.
constexpr int flatnessFirst = 4, flatnessLast = 256;
constexpr int floorFirst = 4, floorLast = 128;

// Neighbours that decide whether a bin is a peak: distances 3 to 10 on either side.
constexpr int nearestNeighbour = 3, farthestNeighbour = 10;

// Far beyond any signal, yet small enough that the squared bin magnitudes cannot overflow.
constexpr float inputLimit = 1.0e15f;

// Hann analysis and synthesis at a quarter-frame hop overlap to 1.5.
constexpr float overlapScale = 2.0f / 3.0f;
} // namespace

void SpectralDenoiser::prepare (int channels)
{
    numChannels = std::clamp (channels, 1, maxChannels);
    fft = std::make_unique<ndsp::Fft> (fftOrder);

    for (auto& slot : slots)
    {
        slot.frame.assign (frameSize, 0.0f);
        slot.overlap.assign (frameSize, 0.0f);
        slot.inFifo.assign (hopSize, 0.0f);
        slot.outFifo.assign (hopSize, 0.0f);
        // Twice the frame length, because the real samples go in and interleaved real and
        // imaginary parts come out in the same buffer.
        slot.fftBuffer.assign (2 * frameSize, 0.0f);
    }

    window.resize (frameSize);
    // The periodic Hann form divides by frameSize, not frameSize - 1; the squared windows of
    // overlapping frames add up to a constant only this way.
    for (int j = 0; j < frameSize; ++j)
        window[static_cast<size_t> (j)] = static_cast<float> (0.5 - 0.5 * std::cos (twoPi * j / frameSize));

    noise.assign (numBins, 1.0e-6f);
    gains.assign (numBins, 1.0f);
    smoothedGains.assign (numBins, 1.0f);
    magnitude.assign (numBins, 0.0f);
    magnitudePrefix.assign (numBins + 1, 0.0);
    packedTime.assign (frameSize, {});
    packedSpectrum.assign (frameSize, {});

    reset();
}

void SpectralDenoiser::reset() noexcept
{
    for (auto& slot : slots)
    {
        std::fill (slot.frame.begin(), slot.frame.end(), 0.0f);
        std::fill (slot.overlap.begin(), slot.overlap.end(), 0.0f);
        std::fill (slot.inFifo.begin(), slot.inFifo.end(), 0.0f);
        std::fill (slot.outFifo.begin(), slot.outFifo.end(), 0.0f);
    }

    // The profile restarts near zero and has to be learnt again. magnitude and smoothedGains need
    // no clearing, as processFrames rewrites both before reading them.
    std::fill (noise.begin(), noise.end(), 1.0e-6f);
    std::fill (gains.begin(), gains.end(), 1.0f);
    fifoPos = 0;
}

void SpectralDenoiser::setReduction (float nrFraction) noexcept
{
    // std::clamp would let a NaN through, and it would then stick in the recursive gains, so a
    // non-finite amount counts as 0.
    amount = std::isfinite (nrFraction) ? std::clamp (nrFraction, 0.0f, 1.0f) : 0.0f;
    // Half reduction gives an over-subtraction of 1.5 and a floor of -15 dB; full reduction gives
    // 2.2 and -24 dB.
    overSubtraction = 1.4f * amount + 0.8f;
    floorGain = juce::Decibels::decibelsToGain (-6.0f - 18.0f * amount, -100.0f);
}

void SpectralDenoiser::process (juce::AudioBuffer<float>& buffer) noexcept
{
    // Before prepare the buffer passes unchanged and without delay.
    if (fft == nullptr)
        return;

    const int channels = std::min (buffer.getNumChannels(), numChannels);
    const int numSamples = buffer.getNumSamples();
    if (channels <= 0)
        return;

    for (int start = 0; start < numSamples;)
    {
        // Stops at the hop border or the block end, whichever comes first, so host blocks of any
        // length produce the same frames.
        const int count = std::min (hopSize - fifoPos, numSamples - start);

        for (int ch = 0; ch < channels; ++ch)
        {
            auto& slot = slots[static_cast<size_t> (ch)];
            float* x = buffer.getWritePointer (ch, start);
            for (int i = 0; i < count; ++i)
            {
                // The input must be stored before the next line overwrites it, as the buffer is
                // processed in place. The output read here was finished at the last hop border;
                // with a quarter-frame hop a sample leaves one whole frame after it entered.
                slot.inFifo[static_cast<size_t> (fifoPos + i)] = std::clamp (ndsp::finiteOrZero (x[i]), -inputLimit, inputLimit);
                x[i] = slot.outFifo[static_cast<size_t> (fifoPos + i)];
            }
        }

        fifoPos += count;
        start += count;

        if (fifoPos == hopSize)
        {
            processFrames (channels);
            fifoPos = 0;

            // A prepared channel missing from the block (a mono block after stereo ones) starts
            // again from silence when it returns instead of replaying a stale frame.
            for (int ch = channels; ch < numChannels; ++ch)
            {
                auto& slot = slots[static_cast<size_t> (ch)];
                std::fill (slot.frame.begin(), slot.frame.end(), 0.0f);
                std::fill (slot.overlap.begin(), slot.overlap.end(), 0.0f);
                std::fill (slot.inFifo.begin(), slot.inFifo.end(), 0.0f);
                std::fill (slot.outFifo.begin(), slot.outFifo.end(), 0.0f);
            }
        }
    }
}

void SpectralDenoiser::shiftInFrame (int channel) noexcept
{
    auto& slot = slots[static_cast<size_t> (channel)];
    float* frame = slot.frame.data();
    // The frame slides one hop towards its start and the new hop fills the end. Source and
    // destination overlap, which a forward copy to lower addresses allows.
    std::copy (frame + hopSize, frame + frameSize, frame);
    std::copy (slot.inFifo.begin(), slot.inFifo.end(), frame + (frameSize - hopSize));
}

void SpectralDenoiser::analyseChannel (int channel) noexcept
{
    shiftInFrame (channel);
    auto& slot = slots[static_cast<size_t> (channel)];
    float* work = slot.fftBuffer.data();
    juce::FloatVectorOperations::multiply (work, slot.frame.data(), window.data(), frameSize);
    juce::FloatVectorOperations::clear (work + frameSize, frameSize);
    fft->performRealOnlyForwardTransform (work, true);
}

// Transforms two real channels with a single complex FFT, left as the real part and right as the
// imaginary part. It fills the same interleaved layout as analyseChannel, so the gain stage needs
// no separate stereo case.
void SpectralDenoiser::analyseStereo() noexcept
{
    shiftInFrame (0);
    shiftInFrame (1);
    const float* left = slots[0].frame.data();
    const float* right = slots[1].frame.data();
    for (size_t j = 0; j < static_cast<size_t> (frameSize); ++j)
        packedTime[j] = { left[j] * window[j], right[j] * window[j] };

    fft->perform (packedTime.data(), packedSpectrum.data(), false);

    // Z = L + iR splits by symmetry: L[k] = (Z[k] + conj Z[N-k]) / 2, R[k] = (Z[k] - conj Z[N-k]) / 2i.
    float* l = slots[0].fftBuffer.data();
    float* r = slots[1].fftBuffer.data();
    for (size_t k = 0; k < static_cast<size_t> (numBins); ++k)
    {
        const auto z = packedSpectrum[k];
        // The mask wraps the mirror of bin 0 from index N back to 0; this relies on the frame size
        // being a power of two.
        const auto mirror = std::conj (packedSpectrum[(static_cast<size_t> (frameSize) - k) & static_cast<size_t> (frameSize - 1)]);
        const auto sumPart = 0.5f * (z + mirror);
        const auto difference = 0.5f * (z - mirror);
        l[2 * k] = sumPart.real();
        l[2 * k + 1] = sumPart.imag();
        // Dividing by i turns a + ib into b - ia, hence the swapped parts and the minus sign.
        r[2 * k] = difference.imag();
        r[2 * k + 1] = -difference.real();
    }
}

void SpectralDenoiser::synthesiseChannel (int channel) noexcept
{
    // The framework's inverse already divides by the transform size.
    fft->performRealOnlyInverseTransform (slots[static_cast<size_t> (channel)].fftBuffer.data());
}

void SpectralDenoiser::synthesiseStereo() noexcept
{
    // Both half spectra go back as one: Y[k] = L[k] + i R[k], extended by conjugate symmetry.
    const float* l = slots[0].fftBuffer.data();
    const float* r = slots[1].fftBuffer.data();
    for (size_t k = 0; k < static_cast<size_t> (numBins); ++k)
    {
        const juce::dsp::Complex<float> left { l[2 * k], l[2 * k + 1] }, right { r[2 * k], r[2 * k + 1] };
        packedSpectrum[k] = { left.real() - right.imag(), left.imag() + right.real() };
        // Bin 0 and bin N/2 are their own mirrors: the first would write past the end at index N,
        // the second would overwrite itself.
        if (k > 0 && k < static_cast<size_t> (frameSize / 2))
            packedSpectrum[static_cast<size_t> (frameSize) - k] = { left.real() + right.imag(), right.real() - left.imag() };
    }

    fft->perform (packedSpectrum.data(), packedTime.data(), true);   // scaled by 1 / N

    float* outLeft = slots[0].fftBuffer.data();
    float* outRight = slots[1].fftBuffer.data();
    for (size_t j = 0; j < static_cast<size_t> (frameSize); ++j)
    {
        outLeft[j] = packedTime[j].real();
        outRight[j] = packedTime[j].imag();
    }
}

void SpectralDenoiser::overlapAdd (int channel) noexcept
{
    auto& slot = slots[static_cast<size_t> (channel)];
    const float* work = slot.fftBuffer.data();
    float* overlap = slot.overlap.data();
    // Windowing a second time fades out the frame edges that changed gains leave behind. At a
    // frame's first sample the four overlapping squared windows are 0, 0.25, 1 and 0.25, so their
    // sum of 1.5 times 2/3 gives unity.
    for (int j = 0; j < frameSize; ++j)
        overlap[j] += work[j] * window[static_cast<size_t> (j)] * overlapScale;

    // No later frame reaches the first hop, so it is complete and can go out. The rest moves up,
    // and the freed end must be zero before the next frame adds to it.
    std::copy (overlap, overlap + hopSize, slot.outFifo.begin());
    std::copy (overlap + hopSize, overlap + frameSize, overlap);
    std::fill (overlap + (frameSize - hopSize), overlap + frameSize, 0.0f);
}

void SpectralDenoiser::processFrames (int count) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    count = std::clamp (count, 1, numChannels);

    if (count == 2)
        analyseStereo();
    else
        analyseChannel (0);

    const float channelShare = 1.0f / static_cast<float> (count);
    for (int k = 0; k < numBins; ++k)
    {
        float sum = 0.0f;
        for (int ch = 0; ch < count; ++ch)
        {
            const float* bins = slots[static_cast<size_t> (ch)].fftBuffer.data();
            const float re = bins[2 * k], im = bins[2 * k + 1];
            sum += std::sqrt (re * re + im * im);
        }
        // The gains follow the mean magnitude of the channels and apply equally to both, so the
        // stereo balance within a bin is kept.
        magnitude[static_cast<size_t> (k)] = sum * channelShare;
    }

    // Runs before the gains so that they compare this frame with a profile that already includes
    // it.
    updateNoiseProfile();

    // Over-subtracted spectral gains: they sink a quarter of the way to a lower target per hop
    // and recover 55 % of the way to a higher one, which keeps musical noise down.
    const bool active = amount > 0.001f;
    const float subtraction = 3.57f * overSubtraction;
    for (size_t k = 0; k < static_cast<size_t> (numBins); ++k)
    {
        // At full reduction the factor is 7.854: a bin ten times its noise aims for about 0.21,
        // and one below roughly 8.4 times lands on the floor of 0.063. When inactive the target is
        // 1, so the gains glide back to unity while the delay stays the same.
        const float target = active ? std::max (floorGain, 1.0f - subtraction * noise[k] / (magnitude[k] + 1.0e-9f))
                                    : 1.0f;
        const float keep = target > gains[k] ? 0.45f : 0.75f;
        // From 1 towards 0.25 one hop gives 0.8125; from 0.25 towards 1 it gives 0.6625.
        gains[k] = target + (gains[k] - target) * keep;
    }

    // The end bins lack a neighbour and are copied. The weights inside add up to 1, so equal gains
    // stay as they are, and writing to a second array keeps the blur out of the recursive gains.
    smoothedGains[0] = gains[0];
    smoothedGains[numBins - 1] = gains[numBins - 1];
    for (size_t k = 1; k + 1 < static_cast<size_t> (numBins); ++k)
        smoothedGains[k] = 0.25f * gains[k - 1] + 0.5f * gains[k] + 0.25f * gains[k + 1];

    for (int ch = 0; ch < count; ++ch)
    {
        float* work = slots[static_cast<size_t> (ch)].fftBuffer.data();
        for (size_t k = 0; k < static_cast<size_t> (numBins); ++k)
        {
            work[2 * k] *= smoothedGains[k];
            work[2 * k + 1] *= smoothedGains[k];
        }
    }

    if (count == 2)
        synthesiseStereo();
    else
        synthesiseChannel (0);

    for (int ch = 0; ch < count; ++ch)
        overlapAdd (ch);
}

// Tracks the noise magnitude per bin: it rises slowly and only in noise-like frames, but falls
// quickly in any frame. Speech therefore hardly lifts the profile, while a drop in noise is
// followed within a few hops.
void SpectralDenoiser::updateNoiseProfile() noexcept
{
    // Spectral flatness of the voice range: near 1 for noise, low for voiced frames.
    double logSum = 0.0, linearSum = 0.0;
    for (int k = flatnessFirst; k <= flatnessLast; ++k)
    {
        const double m = static_cast<double> (magnitude[static_cast<size_t> (k)]) + 1.0e-12;
        logSum += std::log (m);
        linearSum += m;
    }
    constexpr double flatBins = flatnessLast - flatnessFirst + 1;
    // Geometric mean over arithmetic mean; the small offset added above keeps the logarithm finite
    // for silent bins.
    const double flatness = std::exp (logSum / flatBins) / std::max (linearSum / flatBins, 1.0e-12);

    // A flatness of 0.2 or less freezes the rise, 0.3 gives 0.0014 and 0.45 or more the full
    // 0.0035 per hop. At the full rate a bin covers half the distance to a steady level in about
    // 198 hops.
    const float rise = std::clamp (static_cast<float> ((flatness - 0.2) * 4.0), 0.0f, 1.0f) * 0.0035f;

    // Running totals give a neighbour sum by one subtraction instead of a loop per bin. They are
    // skipped when nothing may rise, because the peak test below is then not reached either.
    if (rise > 0.0f)
    {
        magnitudePrefix[0] = 0.0;
        for (size_t k = 0; k < static_cast<size_t> (numBins); ++k)
            magnitudePrefix[k + 1] = magnitudePrefix[k] + magnitude[k];
    }

    // Sum of magnitude over bins lo..hi clipped to the spectrum, with the count of bins taken.
    const auto rangeSum = [this] (int lo, int hi, int& bins) {
        lo = std::max (lo, 0);
        hi = std::min (hi, numBins - 1);
        if (hi < lo)
            return 0.0;
        // Near the spectrum's ends fewer bins are taken, so the mean divides by the real count:
        // bin 0 has only its 8 upper neighbours, a middle bin has 16.
        bins += hi - lo + 1;
        return magnitudePrefix[static_cast<size_t> (hi + 1)] - magnitudePrefix[static_cast<size_t> (lo)];
    };

    for (int k = 0; k < numBins; ++k)
    {
        const float e = magnitude[static_cast<size_t> (k)];
        const float n = noise[static_cast<size_t> (k)];
        float rate = rise;

        if (e > n && rise > 0.0f)
        {
            int bins = 0;
            const double sum = rangeSum (k - farthestNeighbour, k - nearestNeighbour, bins)
                             + rangeSum (k + nearestNeighbour, k + farthestNeighbour, bins);
            if (bins > 0 && e > 4.0 * sum / bins)
                rate = 0.0f;   // a harmonic, not noise
        }
        else if (n > e)
        {
            // Falling does not depend on flatness: noise at 1 over a magnitude of 0.2 drops to
            // 0.64 in one hop. A louder bin in a tonal frame meets neither branch and keeps its
            // noise value, as its rate is 0.
            rate = 0.45f;
        }

        noise[static_cast<size_t> (k)] = n + (e - n) * rate;
    }

    double floorSum = 0.0;
    for (int k = floorFirst; k <= floorLast; ++k)
        floorSum += noise[static_cast<size_t> (k)];
    const double mean = floorSum / (floorLast - floorFirst + 1) / 256.0;
    // The logarithm is taken only of a positive mean, and the published value never goes below
    // -100 dB.
    noiseFloorDb.store (mean > 0.0 ? std::max (-100.0f, static_cast<float> (20.0 * std::log10 (mean))) : -100.0f);
}

} // namespace dovetone
