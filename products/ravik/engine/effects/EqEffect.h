#pragma once

#include <juce_dsp/juce_dsp.h>

namespace ravik
{

/** Two-band shelving EQ: a low shelf at 200 Hz and a high shelf at 4 kHz, in series. It has no
    switch of its own: it runs only while either gain is 0.05 dB or more away from 0 dB. */
class EqEffect
{
public:
    static constexpr float lowShelfHz = 200.0f;
    static constexpr float highShelfHz = 4000.0f;
    static constexpr float shelfQ = 0.707f;

    void prepare (double sampleRate, int maximumBlockSize);

    static bool isActive (float lowGainDb, float highGainDb) noexcept;

    /** Channels 0 and 1 of buffer in place. The shelves are recomputed on every active block. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples, float lowGainDb, float highGainDb) noexcept;

private:
    static float gainFactor (float decibels) noexcept;

    juce::dsp::IIR::Filter<float> lowShelf[2];
    juce::dsp::IIR::Filter<float> highShelf[2];
    double sampleRate = 48000.0;
};

} // namespace ravik
