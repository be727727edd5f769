#pragma once

#include "Stft.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <vector>

namespace ravik::capture
{

/** The four stems of the model-free split, in the order they are built. */
enum RegisterStemKind
{
    bassRegister = 0,
    midRegister = 1,
    highRegister = 2,
    drumsRegister = 3
};

/** How much of a bin's harmonic part each register takes. The three always add up to 1. */
struct RegisterWeights
{
    double low = 0.0;
    double mid = 0.0;
    double high = 0.0;
};

/** Register weights of a bin at the given frequency: eighth-order shelves at 220 Hz and 1600 Hz,
    the middle register taking what the two leave. */
RegisterWeights registerWeightsAt (double frequency) noexcept;

/** Mask gain of one bin for a stem kind, from its harmonic (h) and percussive (p) magnitude
    estimates. Over the four kinds the gains add up to less than 1. */
double registerGain (int kind, double h, double p, const RegisterWeights& weights) noexcept;

/** Median filter of length 17 along a line: padded holds count + 16 values (the line with 8 copies
    of its first value in front and 8 of its last behind); out[k x stride] receives the 9th smallest
    of padded[k .. k + 16]. The window is kept sorted and updated by insertion as it slides.
    Values must be finite. */
void median17 (const float* padded, int count, float* out, size_t stride);

/** The harmonic and percussive estimates of one song, from which the register stems are
    resynthesised: a 4096-point transform with hop 2048 per channel, the summed channel magnitudes
    median-filtered across time (harmonic) and across frequency (percussive).

    The complex spectra are not kept (for a six-minute song they would take twice the song's own
    memory): each stem transforms the song again, slice by slice exactly as the analysis did, so
    it masks the very same values. The song given to analyse is read again by makeStem and must
    outlive the spectra unchanged. */
class RegisterSpectra
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int hop = 2048;
    static constexpr int minSamples = 8192;

    /** Analyses the song (channels 0 and 1; a mono song is used twice), storing progress
        0.3 to 0.55 through the harmonic pass and 0.55 to 0.75 through the percussive pass.
        Null when the song has fewer than minSamples samples or no channel, and as soon as
        `cancel` (when given) is seen set. */
    static std::unique_ptr<RegisterSpectra> analyse (const juce::AudioBuffer<float>& song, double sampleRate,
                                                     std::atomic<float>& progress,
                                                     const std::atomic<bool>* cancel = nullptr);

    /** A two-channel stem as long as the song, masked for the kind. */
    juce::AudioBuffer<float> makeStem (int kind) const;

    int numFrames() const noexcept { return frames; }
    int numBins() const noexcept { return bins; }
    int numSamples() const noexcept { return samples; }
    double sampleRate() const noexcept { return rate; }

    float harmonic (int frame, int bin) const noexcept { return harmonicPart[index (frame, bin)]; }
    float percussive (int frame, int bin) const noexcept { return percussivePart[index (frame, bin)]; }

private:
    RegisterSpectra (const juce::AudioBuffer<float>& song, double sampleRate, int numSamples);

    static constexpr int sliceFrames = 256;

    /** The spectra of both channels for the slice of frames starting at firstFrame; the same
        slices in the same order for the analysis and every stem. */
    std::pair<Stft::Spectrum, Stft::Spectrum> forwardSlice (int firstFrame) const;

    /** Frames of the slice starting at firstFrame that belong to the song. */
    int framesOfSlice (const std::pair<Stft::Spectrum, Stft::Spectrum>& slice, int firstFrame) const noexcept;

    size_t index (int frame, int bin) const noexcept { return (size_t) frame * (size_t) bins + (size_t) bin; }

    Stft stft { fftOrder, hop };
    double rate;
    int samples;
    int frames = 0;
    int bins = 0;
    const juce::AudioBuffer<float>& source;
    int rightChannel = 0;
    std::vector<float> harmonicPart;    // frame-major, frames x bins
    std::vector<float> percussivePart;  // same layout
};

} // namespace ravik::capture
