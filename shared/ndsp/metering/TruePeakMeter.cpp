#include "TruePeakMeter.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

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

    // The four phases run side by side in one vector, tap by tap in the same order as one phase
    // alone would, so every estimate is the same float as a phase-by-phase sum.
    __m128 taps[tapsPerPhase];
    for (int k = 0; k < tapsPerPhase; ++k)
        taps[k] = _mm_setr_ps (coefficients[0][k], coefficients[1][k], coefficients[2][k], coefficients[3][k]);

    constexpr int chunk = 256;
    constexpr int past = tapsPerPhase - 1;
    float line[past + chunk];   // oldest first: the kept history, then the chunk's inputs

    for (int ch = 0; ch < channels; ++ch)
    {
        const float* input = buffer.getReadPointer (ch);
        float* h = history[ch];
        __m128 largest = _mm_setzero_ps();

        for (int start = 0; start < numSamples; start += chunk)
        {
            const int count = std::min (chunk, numSamples - start);
            for (int k = 0; k < past; ++k)
                line[k] = h[past - 1 - k];
            for (int i = 0; i < count; ++i)
                line[past + i] = std::clamp (finiteOrZero (input[start + i]), -inputLimit, inputLimit);

            for (int i = 0; i < count; ++i)
            {
                const float* newest = line + past + i;
                __m128 y = _mm_mul_ps (taps[0], _mm_set1_ps (newest[0]));
                for (int k = 1; k < tapsPerPhase; ++k)
                    y = _mm_add_ps (y, _mm_mul_ps (taps[k], _mm_set1_ps (newest[-k])));
                largest = _mm_max_ps (largest, _mm_andnot_ps (_mm_set1_ps (-0.0f), y));
            }

            // The newest tapsPerPhase samples, newest first, for the next chunk or block.
            float keep[tapsPerPhase];
            for (int k = 0; k < tapsPerPhase; ++k)
            {
                const int at = past + count - 1 - k;
                keep[k] = line[at];
            }
            std::copy (keep, keep + tapsPerPhase, h);
        }

        float lanes[4];
        _mm_storeu_ps (lanes, largest);
        blockMax = std::max ({ blockMax, lanes[0], lanes[1], lanes[2], lanes[3] });
    }

    held = std::max (held * std::pow (decayPerSample, static_cast<float> (numSamples)), blockMax);

    const float db = 20.0f * std::log10 (std::max (held, 1.0e-6f));
    truePeakDb.store (db > -100.0f ? db : -100.0f);
}

} // namespace ndsp
