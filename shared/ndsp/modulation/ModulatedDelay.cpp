#include "ModulatedDelay.h"

#include "ndsp_Math.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace ndsp
{

#if defined(__SSE2__) || defined(_M_X64)
namespace
{
    // Four lanes of finiteOrZero: x - x is 0 exactly when x is finite, NaN otherwise.
    inline __m128 finiteOrZero4 (__m128 x) noexcept
    {
        return _mm_and_ps (x, _mm_cmpeq_ps (_mm_sub_ps (x, x), _mm_setzero_ps()));
    }

    inline __m128 select4 (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
    }
} // namespace
#endif

void ModulatedDelay::prepare (double newSampleRate, int channels)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    numChannels = std::clamp (channels, 1, 2);
    ringSize = 4 + static_cast<int32_t> (0.2 * sampleRate);

    for (auto& ring : rings)
        ring.assign (static_cast<size_t> (ringSize), 0.0f);

    for (auto& lfo : lfos)
        lfo.sampleRate = sampleRate;

    reset();
}

void ModulatedDelay::reset() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);

    writeIndex = 0;
    lfos[0].phase = 0.0f;
    lfos[1].phase = 0.25f;
}

void ModulatedDelay::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (! (mix > 1.0e-4f) && ! (feedback > 1.0e-4f))
        return;

    if (ringSize < 4 || static_cast<int32_t> (rings[1].size()) < ringSize)
        return;

    const juce::ScopedNoDenormals noDenormals;

    const int channels = std::min (buffer.getNumChannels(), static_cast<int> (numChannels));
    const int numSamples = buffer.getNumSamples();
    const float longest = static_cast<float> (ringSize - 2);
    const float wet = mix, dry = 1.0f - mix, fb = feedback;

    // The channels share nothing but the write index, so each runs its whole block in turn; the
    // sweep's sines come a chunk at a time, four to a vector, ahead of the ring's loop.
    constexpr int chunk = 64;
    float sines[chunk];
    for (int c = 0; c < channels; ++c)
    {
        float* data = buffer.getWritePointer (c);
        float* ring = rings[static_cast<size_t> (c)].data();
        auto& lfo = lfos[static_cast<size_t> (c)];
        const int32_t size = ringSize;
        const float centre = baseDelay, sweep = depth;
        int32_t w = writeIndex;

        for (int start = 0; start < numSamples; start += chunk)
        {
            const int count = std::min (chunk, numSamples - start);
            lfo.nextSines (sines, count);

            int n = 0;
#if defined(__SSE2__) || defined(_M_X64)
            // Four samples at once while they do not cross the ring's end and every delay is long
            // enough (five samples or more) that no read meets the four writes; each lane does
            // the per-sample loop's float operations.
            const __m128 one = _mm_set1_ps (1.0f), longest4 = _mm_set1_ps (longest);
            const __m128 size4 = _mm_set1_ps (static_cast<float> (size)), zero = _mm_setzero_ps();
            const __m128 centre4 = _mm_set1_ps (centre), sweep4 = _mm_set1_ps (sweep);
            const __m128 fb4 = _mm_set1_ps (fb), dry4 = _mm_set1_ps (dry), wet4 = _mm_set1_ps (wet);
            const __m128 steps = _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f);
            for (; n + 4 <= count && w + 4 <= size; n += 4)
            {
                const __m128 d = _mm_add_ps (centre4, _mm_mul_ps (sweep4, _mm_loadu_ps (sines + n)));
                const __m128 inner = select4 (_mm_cmplt_ps (d, longest4), d, longest4);
                const __m128 held = select4 (_mm_cmpgt_ps (d, one), inner, one);   // NaN holds at 1
                if (_mm_movemask_ps (_mm_cmplt_ps (held, _mm_set1_ps (5.0f))) != 0)
                    break;

                __m128 position = _mm_sub_ps (_mm_add_ps (_mm_set1_ps (static_cast<float> (w)), steps), held);
                position = _mm_add_ps (position, _mm_and_ps (_mm_cmplt_ps (position, zero), size4));
                position = _mm_sub_ps (position, _mm_and_ps (_mm_cmpge_ps (position, size4), size4));
                const __m128i whole = _mm_cvttps_epi32 (position);
                const __m128 fraction = _mm_sub_ps (position, _mm_cvtepi32_ps (whole));

                alignas (16) int32_t below[4];
                _mm_store_si128 (reinterpret_cast<__m128i*> (below), whole);
                int32_t above[4];
                for (int k = 0; k < 4; ++k)
                    above[k] = below[k] + 1 < size ? below[k] + 1 : 0;
                // Gathered into registers directly: four scalar stores read back as one vector
                // would stall on the store buffer.
                const __m128 a = _mm_setr_ps (ring[below[0]], ring[below[1]], ring[below[2]], ring[below[3]]);
                const __m128 b = _mm_setr_ps (ring[above[0]], ring[above[1]], ring[above[2]], ring[above[3]]);
                const __m128 y = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), fraction));

                const __m128 x = finiteOrZero4 (_mm_loadu_ps (data + start + n));
                _mm_storeu_ps (ring + w, finiteOrZero4 (_mm_add_ps (x, _mm_mul_ps (y, fb4))));
                _mm_storeu_ps (data + start + n, finiteOrZero4 (_mm_add_ps (_mm_mul_ps (dry4, x), _mm_mul_ps (wet4, y))));

                w += 4;
                if (w == size)
                    w = 0;
            }
#endif
            for (; n < count; ++n)
            {
                const float x = finiteOrZero (data[start + n]);
                const float d = centre + sweep * sines[n];
                const float held = d > 1.0f ? (d < longest ? d : longest) : 1.0f; // NaN holds at 1

                const float y = readRingLinear (ring, size, w, held);
                ring[w] = finiteOrZero (x + y * fb);
                data[start + n] = finiteOrZero (dry * x + wet * y);

                if (++w == size)
                    w = 0;
            }
        }
    }

    writeIndex = static_cast<int32_t> ((writeIndex + numSamples) % ringSize);
}

} // namespace ndsp
