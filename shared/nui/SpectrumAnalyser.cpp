#include "SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>

namespace nui
{

SpectrumAnalyser::SpectrumAnalyser()
    : samples ((size_t) fftSize, 0.0f),
      fftData ((size_t) fftSize * 2, 0.0f),
      spectrumDb ((size_t) numBins, initialDb)
{
}

bool SpectrumAnalyser::analyse() noexcept
{
    std::fill (fftData.begin(), fftData.end(), 0.0f);
    bool silent = true;
    for (size_t i = 0; i < (size_t) fftSize; ++i)
    {
        fftData[i] = std::isfinite (samples[i]) ? samples[i] : 0.0f; // a bad sample must not stick in the smoothing
        silent = silent && fftData[i] == 0.0f;
    }

    // An idle editor mostly looks at silence: its transform is all zeros, so it is not computed.
    if (! silent)
    {
        window.multiplyWithWindowingTable (fftData.data(), (size_t) fftSize);
        fft.performFrequencyOnlyForwardTransform (fftData.data(), true);
    }

    // The window sums to fftSize, so a full-scale sine on a bin centre has magnitude fftSize / 2.
    constexpr float fullScale = (float) numBins;
    float highestDb = floorDb;
    bool binsShowAMove = false;

    for (size_t i = 0; i < (size_t) numBins; ++i)
    {
        const float dB = silent ? floorDb : std::max (20.0f * std::log10 (std::max (fftData[i] / fullScale, 1.0e-9f)), floorDb);
        float& smoothed = spectrumDb[i];
        const float before = smoothed;
        smoothed += (dB - smoothed) * (dB > smoothed ? 0.55f : 0.12f);
        binsShowAMove = binsShowAMove || (smoothed != before && std::max (smoothed, before) > displayFloorDb);
        highestDb = std::max (highestDb, smoothed);
    }

    const float present = highestDb > activityThresholdDb ? 1.0f : 0.0f;
    const float activityBefore = activity;
    activity += (present - activity) * 0.35f;

    // Under the drawing threshold the curve is not drawn, so neither it nor the activity shows.
    const bool curveShown = std::max (activity, activityBefore) > hiddenCurveActivity;
    return curveShown && (binsShowAMove || activity != activityBefore);
}

} // namespace nui
