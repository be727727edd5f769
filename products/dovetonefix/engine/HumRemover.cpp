/*
 * Measures how much of the signal lies around 50 and 60 Hz, picks the stronger as the mains
 * frequency, and cuts it and its multiples with a chain of notches per channel. Detection runs on
 * every non-empty block, even at zero amount, so the hum level stays current. setAmount and a
 * change of mains only mark the coefficients stale; process redesigns them before it filters.
 * prepare has to run first, since it designs the detectors for the sample rate.
 */
#include "HumRemover.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace dovetone
{

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float trackerStart = 1.0e-8f;

// Non-finite samples count as silence and absurd levels are limited, so no state can overflow.
inline float bounded (float x) noexcept
{
    return std::clamp (ndsp::finiteOrZero (x), -1.0e6f, 1.0e6f);
}

// Applied to the filter states once per block, as they would otherwise decay towards denormal
// values in silence.
inline float flushTiny (float x) noexcept
{
    return std::abs (x) < 1.0e-15f ? 0.0f : x;
}
} // namespace

// A band-pass with unity gain at its centre, so its output power compares directly with the total
// power. A q of 8 at 50 Hz passes a band about 6 Hz wide.
void HumRemover::designDetectorBand (BiquadSection& section, double rate, float frequency, float q) noexcept
{
    const float w = static_cast<float> (twoPi * frequency / rate);
    const float alpha = std::sin (w) / (2.0f * q);
    const float norm = 1.0f / (1.0f + alpha);
    section.b0 = alpha * norm;
    section.b1 = 0.0f;
    section.b2 = -alpha * norm;
    section.a1 = -2.0f * std::cos (w) * norm;
    section.a2 = (1.0f - alpha) * norm;
}

void HumRemover::prepare (double newSampleRate, int channels)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    numChannels = std::clamp (channels, 1, maxChannels);
    designDetectorBand (detector50, sampleRate, 50.0f, 8.0f);
    designDetectorBand (detector60, sampleRate, 60.0f, 8.0f);
    // One-pole averaging with a time constant of 0.4 s.
    powerCoef = static_cast<float> (1.0 - std::exp (-1.0 / (0.4 * sampleRate)));
    reset();
    updateCoefficients();
}

void HumRemover::reset() noexcept
{
    detector50.clear();
    detector60.clear();
    for (auto& channel : notches)
        for (auto& section : channel)
            section.clear();
    // Equal starting powers favour neither band, and mainsHz is left alone, so the last mains
    // choice survives a reset.
    power50 = power60 = powerAll = trackerStart;
}

void HumRemover::setAmount (float fraction) noexcept
{
    const float a = std::isfinite (fraction) ? std::clamp (fraction, 0.0f, 1.0f) : 0.0f;
    // The comparison is with the last accepted amount, so small jitter causes no redesign while a
    // slow drift still gets through: from 0.500, 0.504 is ignored and 0.506 is taken.
    if (std::abs (a - amount) > 0.005f)
    {
        amount = a;
        coefficientsStale = true;
    }
}

void HumRemover::updateCoefficients() noexcept
{
    // The centre gain is depth squared: amount 1 gives 0.141, a cut of 34 dB, and amount 0.5 gives
    // 0.376, a cut of 17 dB.
    const float depth = std::pow (10.0f, -34.0f * amount / 40.0f);   // sqrt of the linear cut

    for (int h = 1; h <= numHarmonics; ++h)
    {
        const float f = static_cast<float> (mainsHz * h);
        // Keeps the notch centres below half the sample rate; at 8 kHz, harmonics from 3600 Hz up
        // are skipped.
        if (f >= 0.45f * static_cast<float> (sampleRate))
            continue;

        const float w = static_cast<float> (twoPi * f / sampleRate);
        const float alpha = std::sin (w) / 50.0f;   // Q 25
        const float a0 = 1.0f + alpha / depth;

        BiquadSection designed;
        designed.b0 = (1.0f + alpha * depth) / a0;
        designed.b1 = -2.0f * std::cos (w) / a0;
        designed.b2 = (1.0f - alpha * depth) / a0;
        designed.a1 = designed.b1;
        designed.a2 = (1.0f - alpha / depth) / a0;

        for (auto& channel : notches)
        {
            // Only the coefficients are copied. Assigning the whole section would overwrite the
            // running s1 and s2 and could click.
            auto& section = channel[static_cast<size_t> (h - 1)];
            section.b0 = designed.b0;
            section.b1 = designed.b1;
            section.b2 = designed.b2;
            section.a1 = designed.a1;
            section.a2 = designed.a2;
        }
    }

    coefficientsStale = false;
}

void HumRemover::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int count = std::min (buffer.getNumChannels(), numChannels);
    if (numSamples <= 0 || count <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    // Detection on the channel mean.
    const float* left = buffer.getReadPointer (0);
    const float* right = count > 1 ? buffer.getReadPointer (1) : left;
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = bounded (0.5f * (left[i] + right[i]));
        const float y50 = detector50.process (x);
        const float y60 = detector60.process (x);
        power50 += (y50 * y50 - power50) * powerCoef;
        power60 += (y60 * y60 - power60) * powerCoef;
        powerAll += (x * x - powerAll) * powerCoef;
    }

    for (auto* section : { &detector50, &detector60 })
    {
        section->s1 = flushTiny (section->s1);
        section->s2 = flushTiny (section->s2);
    }

    // An amplitude ratio: a band power of 0.04 in a total of 0.16 gives 0.5. The floor avoids
    // dividing by zero in silence.
    humLevel.store (std::clamp (std::sqrt (std::max (power50, power60) / std::max (powerAll, 1.0e-12f)), 0.0f, 1.0f));

    // Switching needs a clear majority: 1.5 times the other band to leave 50, below 0.67 times
    // to leave 60.
    const float k = mainsHz == 60 ? 0.67f : 1.5f;
    // With power50 at 1.0, a power60 of 1.2 keeps either choice, being below 1.5 and above 0.67,
    // so near-equal bands do not flip the notches back and forth.
    const int decided = power60 > k * power50 ? 60 : 50;
    if (decided != mainsHz)
    {
        mainsHz = decided;
        coefficientsStale = true;
    }

    // The audio passes unfiltered here, and a stale flag stays set until the amount rises.
    if (amount <= 0.001f)
        return;

    if (coefficientsStale)
        updateCoefficients();

    for (int ch = 0; ch < count; ++ch)
    {
        auto& sections = notches[static_cast<size_t> (ch)];
        float* x = buffer.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
        {
            float y = bounded (x[i]);
            // The notches run in series, each one filtering the previous one's output.
            for (auto& section : sections)
                y = section.process (y);
            x[i] = y;
        }

        for (auto& section : sections)
        {
            section.s1 = flushTiny (section.s1);
            section.s2 = flushTiny (section.s2);
        }
    }
}

} // namespace dovetone
