#include "TruePeakMeter.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ndsp
{

namespace
{
// Far beyond any real signal, yet small enough that 48 taps can never overflow a float.
constexpr float inputLimit = 1.0e9f;
}

void TruePeakMeter::prepare (double sampleRate, int newNumChannels)
{
    numChannels = std::clamp (newNumChannels, 1, 2);
    decayPerSample = sampleRate > 0.0 ? std::exp (-1.0f / (0.3f * static_cast<float> (sampleRate))) : 0.0f;

    constexpr int numTaps = numPhases * tapsPerPhase;
    constexpr float quarterPi = juce::MathConstants<float>::pi / 4.0f;
    constexpr float pi = juce::MathConstants<float>::pi;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    float prototype[numTaps];
    for (int c = 0; c < numTaps; ++c)
    {
        const float t = static_cast<float> (c) - 23.5f;
        const float sinc = t == 0.0f ? 0.25f : std::sin (t * quarterPi) / (t * pi);
        const float window = 0.5f - 0.5f * std::cos (twoPi * (static_cast<float> (c) + 0.5f) / static_cast<float> (numTaps));
        prototype[c] = window * sinc;
    }

    // Each phase normalised to unity gain at DC.
    for (int p = 0; p < numPhases; ++p)
    {
        float sum = 0.0f;
        for (int k = 0; k < tapsPerPhase; ++k)
        {
            coefficients[p][k] = prototype[p + numPhases * k];
            sum += coefficients[p][k];
        }

        for (int k = 0; k < tapsPerPhase; ++k)
            coefficients[p][k] /= sum;
    }

    reset();
}

void TruePeakMeter::reset() noexcept
{
    std::memset (history, 0, sizeof (history));
    held = 0.0f;
    truePeakDb.store (-100.0f);
}

void TruePeakMeter::process (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int channels = std::min (buffer.getNumChannels(), static_cast<int> (numChannels));
    const int numSamples = buffer.getNumSamples();
    float blockMax = 0.0f;

    for (int ch = 0; ch < channels; ++ch)
    {
        const float* input = buffer.getReadPointer (ch);
        float* h = history[ch];

        for (int i = 0; i < numSamples; ++i)
        {
            std::memmove (h + 1, h, (tapsPerPhase - 1) * sizeof (float));
            h[0] = std::clamp (finiteOrZero (input[i]), -inputLimit, inputLimit);

            for (int p = 0; p < numPhases; ++p)
            {
                float y = 0.0f;
                for (int k = 0; k < tapsPerPhase; ++k)
                    y += coefficients[p][k] * h[k];

                blockMax = std::max (blockMax, std::abs (y));
            }
        }
    }

    held = std::max (held * std::pow (decayPerSample, static_cast<float> (numSamples)), blockMax);

    const float db = 20.0f * std::log10 (std::max (held, 1.0e-6f));
    truePeakDb.store (db > -100.0f ? db : -100.0f);
}

} // namespace ndsp
