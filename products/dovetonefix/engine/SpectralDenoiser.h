#pragma once

#include "Fft.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace dovetone
{

/** Spectral subtraction on 1024-sample Hann frames with a 256-sample hop. The noise spectrum is
    learned while the audio plays: the estimate drops quickly to quieter bins, rises slowly and
    only in frames flat enough to be noise, and never towards bins standing far above their
    neighbours (voice harmonics). The learned level is published for AUTO.

    Needs: prepare (channels) off the audio thread (it allocates the transform and buffers);
    setReduction every block, then process (buffer), which runs the 256-sample FIFO exchange and
    a hop whenever a FIFO fills. The output is the input delayed by exactly latencySamples, whatever the amount, so it is fed
    on every processed block. reset clears the audio state and the noise estimate. */
class SpectralDenoiser
{
public:
    static constexpr int fftOrder = 10;
    static constexpr int frameSize = 1 << fftOrder;
    static constexpr int hopSize = frameSize / 4;
    static constexpr int numBins = frameSize / 2 + 1;
    static constexpr int maxChannels = 2;
    static constexpr int latencySamples = frameSize;

    /** Stores clamp (channels, 1, 2), makes the transform, sizes and fills every buffer, then
        resets. */
    void prepare (int channels);

    /** Zeroes frames, overlap and FIFOs, the hop position and the noise estimate (gains back to
        1); the published noise floor keeps its value. */
    void reset() noexcept;

    /** The "nr" fraction n (0..1): amount n, over-subtraction 1.4 n + 0.8 and a gain floor of
        -(6 + 18 n) dB. At or below 0.001 every bin heads back to unity gain. */
    void setReduction (float nrFraction) noexcept;

    /** FIFO exchange in place on min (buffer channels, prepared channels) channels: each sample
        goes into the input FIFO and is replaced by the output FIFO's sample at the same place;
        every 256 samples one hop is processed. Further channels pass untouched. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    int getNumChannels() const noexcept { return numChannels; }
    float getAmount() const noexcept { return amount; }
    float getOverSubtraction() const noexcept { return overSubtraction; }
    float getFloorGain() const noexcept { return floorGain; }

    /** The gain applied to bin k (0..512) in the last hop. */
    float getAppliedGain (int bin) const noexcept { return smoothedGains[static_cast<size_t> (bin)]; }

    /** The learned noise level in dB (-100 floor). Any thread. */
    float getNoiseFloorDb() const noexcept { return noiseFloorDb.load(); }

private:
    struct ChannelSlot
    {
        std::vector<float> frame, overlap, inFifo, outFifo, fftBuffer;
    };

    /** One hop for channels 0..count-1: analysis, noise profile, gains, resynthesis into the
        output FIFOs. */
    void processFrames (int count) noexcept;
    void shiftInFrame (int channel) noexcept;
    void analyseChannel (int channel) noexcept;
    void analyseStereo() noexcept;
    void synthesiseChannel (int channel) noexcept;
    void synthesiseStereo() noexcept;
    void overlapAdd (int channel) noexcept;
    void updateNoiseProfile() noexcept;

    std::unique_ptr<ndsp::Fft> fft;
    int numChannels = 2;
    int fifoPos = 0;
    float amount = 0.0f;
    float overSubtraction = 1.0f;
    float floorGain = 0.5f;

    std::vector<float> window, noise, gains, smoothedGains, magnitude;
    std::vector<double> magnitudePrefix;   // running sums for the neighbour averages

    // A stereo hop transforms both channels at once as the real and imaginary parts of one
    // complex frame, which halves the transform work.
    std::vector<juce::dsp::Complex<float>> packedTime, packedSpectrum;
    std::array<ChannelSlot, maxChannels> slots;
    std::atomic<float> noiseFloorDb { -100.0f };
};

} // namespace dovetone
