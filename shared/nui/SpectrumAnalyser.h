#pragma once

#include "Fft.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace nui
{

/** The analysis behind the spectrum view: a 2048-point Hann-windowed transform of the newest
    output samples, smoothed per bin in dB (fast rise, slow fall), and an eased measure of whether
    any signal is present. Everything is allocated at construction; it runs on the message thread
    only (the view's timer), never on the audio thread. */
class SpectrumAnalyser
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = fftSize / 2;
    static constexpr float floorDb = -100.0f;
    static constexpr float initialDb = -90.0f;
    static constexpr float activityThresholdDb = -72.0f;
    /** The bottom of the range a display shows (-72..0 dB) ... */
    static constexpr float displayFloorDb = -72.0f;
    /** ... and the activity up to which it shows no curve at all. */
    static constexpr float hiddenCurveActivity = 0.02f;

    SpectrumAnalyser();

    /** Where the caller writes the newest fftSize samples before calling analyse. */
    float* sampleBuffer() noexcept { return samples.data(); }

    /** Transforms the samples in sampleBuffer and moves the smoothed spectrum and the activity
        one step; returns whether a display would show the move: bins moving wholly below the
        display floor, or a curve too faint to be drawn, do not count. Silence (every sample
        zero) skips the transform, whose result it knows: every bin at the floor. */
    bool analyse() noexcept;

    const std::vector<float>& getSpectrumDb() const noexcept { return spectrumDb; }
    float getActivity() const noexcept { return activity; }

private:
    ndsp::Fft fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true };
    std::vector<float> samples;
    std::vector<float> fftData;
    std::vector<float> spectrumDb;
    float activity = 0.0f;
};

} // namespace nui
