/*
 * Turns the block length, rate and tempo into one LFO value per block. The phase carries over
 * between blocks, so prepare() must set the sample rate before advance() runs; valueAt() then maps
 * the phase through the stored shape.
 */
#include "BlockLfo.h"
#include "DivisionBeats.h"

#include <cmath>

namespace ravik
{

void BlockLfo::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    phase = 0.0f;
}

void BlockLfo::reset() noexcept
{
    phase = 0.0f;
    wrapped = true;
}

float BlockLfo::advance (int numSamples, int shapeChoice, int syncChoice, float rateHz, double bpm) noexcept
{
    shape = shapeChoice;

    if (syncChoice >= 1)
    {
        const double beats = divisionBeats (syncChoice - 1);
        // At 120 bpm, 48000 Hz and one beat, a cycle lasts 24000 samples, so a 480-sample block
        // moves the phase by 0.02.
        increment = static_cast<float> (1.0 / (beats * 60.0 / std::max (bpm, 1.0) * sampleRate));
    }
    else
    {
        increment = static_cast<float> (rateHz / sampleRate);
    }

    phase += static_cast<float> (numSamples) * increment;

    if (! std::isfinite (phase))
        phase = 0.0f;

    if (phase >= 1.0f)
    {
        phase -= std::floor (phase);
        wrapped = true;
    }

    // The flag stays set while other shapes run, so switching to S&H after a wrap draws at once.
    if (shape == sampleAndHold && wrapped)
    {
        heldValue = 2.0f * rng.nextFloat() - 1.0f;
        wrapped = false;
    }

    return valueAt (phase);
}

float BlockLfo::valueAt (float atPhase) const noexcept
{
    switch (shape)
    {
        case triangle:      return std::abs (atPhase - 0.5f) * 4.0f - 1.0f;
        case saw:           return 2.0f * atPhase - 1.0f;
        case square:        return atPhase < 0.5f ? 1.0f : -1.0f;
        case sampleAndHold: return heldValue;
        default:            return std::sin (juce::MathConstants<float>::twoPi * atPhase);
    }
}

} // namespace ravik
