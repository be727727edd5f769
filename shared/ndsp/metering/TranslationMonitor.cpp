/*
 * Colours a buffer in place through a high-pass, a peak and a low-pass in series, using a table
 * row chosen by the mode. prepare has to come first, since it allocates the coefficient objects
 * that setMode later overwrites; until then valid stays false and process leaves the audio alone.
 * setMode turns the row into coefficients, and process runs each channel through them, folding
 * stereo to mono beforehand if the row asks for it.
 */
#include "TranslationMonitor.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ndsp
{

namespace
{
constexpr float butterworthQ = 0.707f;

const std::array<TranslationMonitor::ModeSettings, 4> modeTable { {
    { "OFF",    false,   0.0f,    0.0f, 0.0f, 0.0f,     0.0f },
    { "PHONE",  true,  520.0f, 2400.0f, 1.1f, 5.0f,  4200.0f },
    { "LAPTOP", false, 260.0f, 3200.0f, 0.9f, 3.0f, 13000.0f },
    { "CLUB",   false,  35.0f,   70.0f, 0.8f, 5.0f, 12000.0f },
} };

// Corner frequencies are kept below Nyquist so that low device rates still give stable filters.
float belowNyquist (float hz, double sampleRate) noexcept
{
    // At a rate of 8000 the limit is 3600 Hz, so a 13000 Hz low-pass is pulled down to 3600 while
    // a 2400 Hz peak stays where it is.
    return std::min (hz, static_cast<float> (0.45 * sampleRate));
}

using Coefficients = juce::dsp::IIR::Coefficients<float>;
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;
} // namespace

const TranslationMonitor::ModeSettings& TranslationMonitor::settingsFor (int m) noexcept
{
    return modeTable[static_cast<size_t> (std::clamp (m, 0, 3))];
}

void TranslationMonitor::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    numChannels = std::clamp (newNumChannels, 1, 2);

    // Second-order pass-through objects, so later mode changes assign in place without allocating.
    for (int ch = 0; ch < 2; ++ch)
        for (auto* filter : { &highPass[ch], &peak[ch], &lowPass[ch] })
            filter->coefficients = new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);

    // Without this, setMode would see an unchanged mode and return early, leaving the pass-through
    // coefficients just assigned in place.
    valid = false;
    setMode (mode);
    reset();
}

void TranslationMonitor::setMode (int newMode) noexcept
{
    const int m = std::clamp (newMode, 0, 3);
    if (m == mode && valid)
        return;

    mode = m;
    const auto& row = settingsFor (m);
    monoSum = row.mono;

    // prepare clamps the count to at least 1, so 0 marks the unprepared state. The mode is already
    // stored above, and prepare passes it back in once the coefficient objects exist.
    if (numChannels < 1) // not prepared: computed by prepare
    {
        valid = false;
        return;
    }

    // The OFF row holds zeros, which are no usable corner frequencies. The old coefficients simply
    // stay, as process returns before reaching the filters in that mode.
    if (m != off)
    {
        const auto hp = ArrayCoefficients::makeHighPass (sampleRate, belowNyquist (row.highPassHz, sampleRate), butterworthQ);
        // The peak gain is passed as a linear factor: 5 dB becomes 10^0.25, about 1.78.
        const auto pk = ArrayCoefficients::makePeakFilter (sampleRate, belowNyquist (row.peakHz, sampleRate), row.peakQ,
                                                           std::pow (10.0f, row.peakDb / 20.0f));
        const auto lp = ArrayCoefficients::makeLowPass (sampleRate, belowNyquist (row.lowPassHz, sampleRate), butterworthQ);

        // Filter states carry over a change, as a monitor switch should not click through silence.
        for (int ch = 0; ch < 2; ++ch)
        {
            *highPass[ch].coefficients = hp;
            *peak[ch].coefficients = pk;
            *lowPass[ch].coefficients = lp;
        }
    }

    valid = true;
}

void TranslationMonitor::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
        for (auto* filter : { &highPass[ch], &peak[ch], &lowPass[ch] })
            filter->reset();
}

void TranslationMonitor::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (mode == off || ! valid)
        return;

    const int channels = std::min (buffer.getNumChannels(), static_cast<int> (numChannels));
    if (channels < 1)
        return;

    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    float* const* samples = buffer.getArrayOfWritePointers();

    // Halving the sum keeps identical channels at their level, while opposite ones cancel to
    // silence. A single channel is mono already.
    if (monoSum && channels > 1)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float sum = (samples[0][i] + samples[1][i]) * 0.5f;
            samples[0][i] = sum;
            samples[1][i] = sum;
        }
    }

    for (int ch = 0; ch < channels; ++ch)
    {
        auto& hp = highPass[ch];
        auto& pk = peak[ch];
        auto& lp = lowPass[ch];
        float* data = samples[ch];

        for (int i = 0; i < numSamples; ++i)
        {
            // The filters feed their output back, so the input is made finite first; one NaN taken
            // into their state would otherwise spoil every later sample.
            const float y = lp.processSample (pk.processSample (hp.processSample (finiteOrZero (data[i]))));
            if (std::isfinite (y))
            {
                data[i] = y;
            }
            else
            {
                // Only an overflowing input gets here; restart the chain rather than ring NaN.
                hp.reset();
                pk.reset();
                lp.reset();
                data[i] = 0.0f;
            }
        }
    }
}

} // namespace ndsp
