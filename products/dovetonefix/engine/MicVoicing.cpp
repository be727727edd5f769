/*
 * Turns a row of equaliser settings into a short filter response and runs it on the audio. Four
 * biquads are designed only to be measured: the product of their magnitudes is sampled over
 * frequency, given a minimum phase and cut to the tap count. prepare does this for the two voiced
 * rows and loads them into the convolver, so the audio-thread calls merely pick a slot and
 * convolve.
 */
#include "MicVoicing.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace dovetone
{

// Values follow the order of Column. The first row has 0 dB everywhere, so its magnitude is 1. The
// last column plays no part in the response; the engine reads it as the saturator's drive.
const std::array<MicVoicing::TargetRow, MicVoicing::numTargets> MicVoicing::targetTable { {
    { 200.0f, 0.0f, 500.0f, 0.0f, 0.8f, 6000.0f, 0.0f, 0.8f, 12000.0f, 0.0f, 0.0f },
    { 200.0f, 1.5f, 500.0f, -2.0f, 0.8f, 7000.0f, 3.0f, 0.7f, 12000.0f, 4.5f, 0.05f },
    { 180.0f, 2.5f, 480.0f, -1.0f, 0.8f, 5000.0f, 3.5f, 0.9f, 9000.0f, -2.0f, 0.14f },
} };

int MicVoicing::targetIndex (float targetValue) noexcept
{
    // The negated comparison also sends a value that is not a number to row 0. 1.9 gives row 1.
    if (! (targetValue >= 1.0f))
        return 0;
    return targetValue >= 2.0f ? 2 : 1;
}

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;
using TargetBands = std::array<Coefficients::Ptr, 4>;

TargetBands makeTargetBands (const MicVoicing::TargetRow& row, double rate)
{
    const auto gain = [] (float db) { return juce::Decibels::decibelsToGain (db, -100.0f); };
    return { Coefficients::makeLowShelf (rate, row[MicVoicing::lowShelfHz], 0.7f, gain (row[MicVoicing::lowShelfDb])),
             Coefficients::makePeakFilter (rate, row[MicVoicing::midHz], row[MicVoicing::midQ], gain (row[MicVoicing::midDb])),
             Coefficients::makePeakFilter (rate, row[MicVoicing::presenceHz], row[MicVoicing::presenceQ],
                                           gain (row[MicVoicing::presenceDb])),
             Coefficients::makeHighShelf (rate, row[MicVoicing::highShelfHz], 0.6f, gain (row[MicVoicing::highShelfDb])) };
}

double bandsMagnitude (const TargetBands& bands, double frequencyHz, double rate)
{
    // The design asks for bins at 0 Hz and at Nyquist; the clamp gives them the values at 10 Hz
    // and just below Nyquist.
    const double f = std::clamp (frequencyHz, 10.0, rate / 2.0 - 1.0);
    double product = 1.0;
    for (const auto& band : bands)
        product *= band->getMagnitudeForFrequency (f, rate);
    return product;
}

const MicVoicing::TargetRow& rowOf (int target)
{
    return MicVoicing::targetTable[static_cast<size_t> (std::clamp (target, 0, MicVoicing::numTargets - 1))];
}
} // namespace

double MicVoicing::targetMagnitude (int target, double frequencyHz, double rate)
{
    return bandsMagnitude (makeTargetBands (rowOf (target), rate), frequencyHz, rate);
}

juce::AudioBuffer<float> MicVoicing::buildTargetIr (int target, double rate)
{
    const auto bands = makeTargetBands (rowOf (target), rate);
    return designMinimumPhaseIr ([&bands, rate] (double f) { return bandsMagnitude (bands, f, rate); }, rate);
}

juce::AudioBuffer<float> MicVoicing::designMinimumPhaseIr (const std::function<double (double)>& magnitude, double rate)
{
    using Complex = juce::dsp::Complex<float>;
    juce::dsp::FFT fft (fftOrder);
    std::vector<Complex> a (fftSize), b (fftSize);

    for (int k = 0; k < fftSize; ++k)
    {
        // Bins above the middle mirror those below, which keeps the cepstrum real: at 48 kHz, k =
        // 3000 uses bin 1096, or 12843.75 Hz.
        const double f = static_cast<double> (std::min (k, fftSize - k)) * rate / fftSize;
        // The floor of 1e-6 (-120 dB) keeps the logarithm finite where the magnitude is 0. It is a
        // natural logarithm because std::exp undoes it below.
        a[static_cast<size_t> (k)] = Complex (static_cast<float> (std::log (std::max (magnitude (f), 1.0e-6))), 0.0f);
    }

    // Real cepstrum of the log magnitude (the inverse transform already divides by the size).
    fft.perform (a.data(), b.data(), true);

    // Folding the anti-causal half onto the causal one keeps the magnitude and makes the phase
    // minimum: index 0 and the Nyquist index stay, 1..N/2-1 double, the rest vanish.
    for (int n = 1; n < fftSize / 2; ++n)
        b[static_cast<size_t> (n)] *= 2.0f;
    for (int n = fftSize / 2 + 1; n < fftSize; ++n)
        b[static_cast<size_t> (n)] = Complex (0.0f, 0.0f);

    // The folded cepstrum transforms to log magnitude plus i times the minimum phase, so the
    // exponential gives the complex spectrum and the last inverse transform the taps.
    fft.perform (b.data(), a.data(), false);
    for (auto& x : a)
        x = std::exp (x);
    fft.perform (a.data(), b.data(), true);

    juce::AudioBuffer<float> ir (1, irLength);
    float* out = ir.getWritePointer (0);
    for (int n = 0; n < irLength; ++n)
        out[n] = b[static_cast<size_t> (n)].real();
    // The ramp runs from a factor of 1 at tap 896 down to 1/128 at tap 1023, so the cut at 1024
    // taps leaves no step.
    for (int j = 0; j < fadeLength; ++j)
        out[irLength - fadeLength + j] *= static_cast<float> (fadeLength - j) / static_cast<float> (fadeLength);
    return ir;
}

void MicVoicing::prepare (double sampleRate, int numChannels)
{
    const int channels = std::clamp (numChannels, 1, 2);
    convolver.prepare (irLength, numTargets - 1, channels, std::max (1, static_cast<int> (std::lround (0.05 * sampleRate))));
    // Row 0 gets no response, so designs[0] stays empty and row t sits in slot t - 1. The
    // selection methods use the same shift.
    for (int t = 1; t < numTargets; ++t)
    {
        designs[static_cast<size_t> (t)] = buildTargetIr (t, sampleRate);
        convolver.setResponse (t - 1, designs[static_cast<size_t> (t)].getReadPointer (0), irLength);
    }
}

void MicVoicing::reset() noexcept
{
    convolver.reset();
}

void MicVoicing::selectTarget (int target) noexcept
{
    // Row 1 becomes slot 0, row 2 and anything above become slot 1, and 0 or less selects the dry
    // path.
    convolver.select (target > 0 ? std::min (target, numTargets - 1) - 1 : ndsp::PartitionedConvolver::dry);
}

void MicVoicing::selectTargetAtOnce (int target) noexcept
{
    convolver.selectAtOnce (target > 0 ? std::min (target, numTargets - 1) - 1 : ndsp::PartitionedConvolver::dry);
}

void MicVoicing::process (juce::AudioBuffer<float>& buffer) noexcept
{
    convolver.process (buffer);
}

const juce::AudioBuffer<float>& MicVoicing::getDesign (int target) const noexcept
{
    return designs[static_cast<size_t> (std::clamp (target, 0, numTargets - 1))];
}

} // namespace dovetone
