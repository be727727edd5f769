#include "TruePeakMeter.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <emmintrin.h>
#include <immintrin.h>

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
    useAvx = processorHasAvx();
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

namespace
{
using Coefficients = float[TruePeakMeter::numPhases][TruePeakMeter::tapsPerPhase];
constexpr int taps = TruePeakMeter::tapsPerPhase;

/* Every estimate is the sum over the taps in their order, tap 0 first: c[p][0] x[i], then
   + c[p][k] x[i - k] for k = 1..11. The forms below put different estimates side by side in the
   lanes of a vector but keep that order in every lane, so each estimate is the same float in any
   of them; the largest magnitude of a set does not depend on where it was found. */

// One sample at a time, the four phases in the lanes: for the few samples left over.
__m128 largestOneByOne (const float* newest, int count, const Coefficients& c, __m128 largest) noexcept
{
    __m128 phases[taps];
    for (int k = 0; k < taps; ++k)
        phases[k] = _mm_setr_ps (c[0][k], c[1][k], c[2][k], c[3][k]);
    const __m128 signBit = _mm_set1_ps (-0.0f);

    for (int i = 0; i < count; ++i)
    {
        const float* x = newest + i;
        __m128 y = _mm_mul_ps (phases[0], _mm_set1_ps (x[0]));
        for (int k = 1; k < taps; ++k)
            y = _mm_add_ps (y, _mm_mul_ps (phases[k], _mm_set1_ps (x[-k])));
        largest = _mm_max_ps (largest, _mm_andnot_ps (signBit, y));
    }
    return largest;
}

// Four samples at a time in the lanes, phase by phase: no broadcast of the input is needed.
__m128 largestByFours (const float* newest, int groups, const Coefficients& c, __m128 largest) noexcept
{
    const __m128 signBit = _mm_set1_ps (-0.0f);
    for (int g = 0; g < groups; ++g)
    {
        const float* x = newest + 4 * g;
        __m128 y[TruePeakMeter::numPhases];
        const __m128 first = _mm_loadu_ps (x);
        for (int p = 0; p < TruePeakMeter::numPhases; ++p)
            y[p] = _mm_mul_ps (_mm_set1_ps (c[p][0]), first);
        for (int k = 1; k < taps; ++k)
        {
            const __m128 older = _mm_loadu_ps (x - k);
            for (int p = 0; p < TruePeakMeter::numPhases; ++p)
                y[p] = _mm_add_ps (y[p], _mm_mul_ps (_mm_set1_ps (c[p][k]), older));
        }
        for (const auto& estimate : y)
            largest = _mm_max_ps (largest, _mm_andnot_ps (signBit, estimate));
    }
    return largest;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #define QRL_TRUE_PEAK_AVX 1

// Eight samples at a time, where the processor has AVX (no fused multiply-add: the same
// products and sums as the narrower forms).
__attribute__ ((target ("avx"))) float largestByEights (const float* newest, int groups, const Coefficients& c) noexcept
{
    const __m256 signBit = _mm256_set1_ps (-0.0f);
    __m256 largest = _mm256_setzero_ps();
    for (int g = 0; g < groups; ++g)
    {
        const float* x = newest + 8 * g;
        __m256 y[TruePeakMeter::numPhases];
        const __m256 first = _mm256_loadu_ps (x);
        for (int p = 0; p < TruePeakMeter::numPhases; ++p)
            y[p] = _mm256_mul_ps (_mm256_set1_ps (c[p][0]), first);
        for (int k = 1; k < taps; ++k)
        {
            const __m256 older = _mm256_loadu_ps (x - k);
            for (int p = 0; p < TruePeakMeter::numPhases; ++p)
                y[p] = _mm256_add_ps (y[p], _mm256_mul_ps (_mm256_set1_ps (c[p][k]), older));
        }
        for (const auto& estimate : y)
            largest = _mm256_max_ps (largest, _mm256_andnot_ps (signBit, estimate));
    }

    alignas (32) float lanes[8];
    _mm256_store_ps (lanes, largest);
    _mm256_zeroupper();
    return *std::max_element (lanes, lanes + 8);
}
#endif
} // namespace

bool TruePeakMeter::processorHasAvx() noexcept
{
#if QRL_TRUE_PEAK_AVX
    return __builtin_cpu_supports ("avx");
#else
    return false;
#endif
}

void TruePeakMeter::process (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int channels = std::min (buffer.getNumChannels(), static_cast<int> (numChannels));
    const int numSamples = buffer.getNumSamples();
    float blockMax = 0.0f;

    constexpr int chunk = 256;
    constexpr int past = tapsPerPhase - 1;
    float line[past + chunk];   // oldest first: the kept history, then the chunk's inputs
    const __m128 magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 infinity = _mm_set1_ps (std::numeric_limits<float>::infinity());
    const __m128 lowest = _mm_set1_ps (-inputLimit), highest = _mm_set1_ps (inputLimit);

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
            int filled = 0;
            for (; filled + 4 <= count; filled += 4)
            {
                // finiteOrZero and the clamp to the input limit, four samples at once.
                __m128 x = _mm_loadu_ps (input + start + filled);
                x = _mm_and_ps (x, _mm_cmplt_ps (_mm_and_ps (x, magnitudeBits), infinity));
                _mm_storeu_ps (line + past + filled, _mm_min_ps (_mm_max_ps (x, lowest), highest));
            }
            for (; filled < count; ++filled)
                line[past + filled] = std::clamp (finiteOrZero (input[start + filled]), -inputLimit, inputLimit);

            const float* newest = line + past;
            int done = 0;
#if QRL_TRUE_PEAK_AVX
            if (useAvx)
            {
                const int eights = count / 8;
                blockMax = std::max (blockMax, largestByEights (newest, eights, coefficients));
                done = 8 * eights;
            }
#endif
            const int fours = (count - done) / 4;
            largest = largestByFours (newest + done, fours, coefficients, largest);
            done += 4 * fours;
            largest = largestOneByOne (newest + done, count - done, coefficients, largest);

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
