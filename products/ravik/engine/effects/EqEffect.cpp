/*
 * Applies a low and a high shelf in series to two channels. prepare creates the coefficient
 * objects and filter state; process overwrites the coefficient values in place, so prepare has to
 * come first.
 */
#include "EqEffect.h"

namespace ravik
{

void EqEffect::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;

    juce::dsp::ProcessSpec spec { newSampleRate, static_cast<juce::uint32> (std::max (1, maximumBlockSize)), 1 };

    for (int ch = 0; ch < 2; ++ch)
    {
        // A gain of 1 makes both shelves flat. The coefficients are set before the filters are
        // prepared because JUCE sizes a filter's state from their order.
        lowShelf[ch].coefficients = juce::dsp::IIR::Coefficients<float>::makeLowShelf (newSampleRate, lowShelfHz, shelfQ, 1.0f);
        highShelf[ch].coefficients = juce::dsp::IIR::Coefficients<float>::makeHighShelf (newSampleRate, highShelfHz, shelfQ, 1.0f);
        lowShelf[ch].prepare (spec);
        highShelf[ch].prepare (spec);
    }
}

bool EqEffect::isActive (float lowGainDb, float highGainDb) noexcept
{
    return std::abs (lowGainDb) >= 0.05f || std::abs (highGainDb) >= 0.05f;
}

float EqEffect::gainFactor (float decibels) noexcept
{
    // The shelf makers take a linear gain, not decibels: +6 dB gives about 1.995, and -100 dB or
    // less gives exactly 0.
    return decibels <= -100.0f ? 0.0f : std::pow (10.0f, decibels / 20.0f);
}

void EqEffect::process (juce::AudioBuffer<float>& buffer, int numSamples, float lowGainDb, float highGainDb) noexcept
{
    if (! isActive (lowGainDb, highGainDb))
        return;

    // The array makers fill the existing coefficient objects, so an active block never allocates.
    using Shelves = juce::dsp::IIR::ArrayCoefficients<float>;
    // Computed once per block and shared by both channels.
    const auto low = Shelves::makeLowShelf (sampleRate, lowShelfHz, shelfQ, gainFactor (lowGainDb));
    const auto high = Shelves::makeHighShelf (sampleRate, highShelfHz, shelfQ, gainFactor (highGainDb));

    for (int ch = 0; ch < 2; ++ch)
    {
        *lowShelf[ch].coefficients = low;
        *highShelf[ch].coefficients = high;
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        float* data = buffer.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
            data[i] = highShelf[ch].processSample (lowShelf[ch].processSample (data[i]));
    }
}

} // namespace ravik
