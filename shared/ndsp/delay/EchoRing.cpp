#include "EchoRing.h"

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace ndsp
{

void EchoRing::prepare (int maximumDelay)
{
    totalSize = std::max (4, maximumDelay + 1);
    for (auto& ring : rings)
        ring.assign (static_cast<size_t> (totalSize), 0.0f);
    setDelay (delay);
    reset();
}

void EchoRing::reset() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);
    readPositions.fill (0);
    writePositions.fill (0);
}

void EchoRing::popFour (int channel, float* taps) noexcept
{
    const float* ring = rings[static_cast<size_t> (channel)].data();
    int& position = readPositions[static_cast<size_t> (channel)];
#if defined(__SSE2__) || defined(_M_X64)
    // The four samples read the slots whole .. whole + 1 ahead of positions p, p - 1, p - 2,
    // p - 3: one run of five slots, read as two vectors and turned round, when it does not
    // cross the ring's end.
    const int lowest = position - 3 + delayWhole;
    if (position >= 3 && lowest + 4 < totalSize)
    {
        const __m128 first = _mm_shuffle_ps (_mm_loadu_ps (ring + lowest), _mm_loadu_ps (ring + lowest), _MM_SHUFFLE (0, 1, 2, 3));
        const __m128 second = _mm_shuffle_ps (_mm_loadu_ps (ring + lowest + 1), _mm_loadu_ps (ring + lowest + 1), _MM_SHUFFLE (0, 1, 2, 3));
        _mm_storeu_ps (taps, _mm_add_ps (first, _mm_mul_ps (_mm_set1_ps (delayFraction), _mm_sub_ps (second, first))));
        position -= 4;
        if (position < 0)
            position += totalSize;
        return;
    }
#endif
    for (int j = 0; j < 4; ++j)
        taps[j] = pop (channel);
    (void) ring;
}

void EchoRing::pushFour (int channel, const float* samples) noexcept
{
    int& position = writePositions[static_cast<size_t> (channel)];
#if defined(__SSE2__) || defined(_M_X64)
    if (position >= 3)
    {
        const __m128 values = _mm_loadu_ps (samples);
        _mm_storeu_ps (rings[static_cast<size_t> (channel)].data() + position - 3, _mm_shuffle_ps (values, values, _MM_SHUFFLE (0, 1, 2, 3)));
        position -= 4;
        if (position < 0)
            position += totalSize;
        return;
    }
#endif
    for (int j = 0; j < 4; ++j)
        push (channel, samples[j]);
}

} // namespace ndsp
