#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace ndsp
{

/** A delay line of up to two channels for echoes with feedback, read with linear interpolation
    one sample at a time. It computes what the framework's linear-interpolating delay line
    computes (the same positions, the same interpolation, the same floats) but keeps the wrap
    to a compare and a subtraction and the calls inline, so a per-sample feedback loop stays cheap.

    Each channel has a position that steps backwards through its ring once per sample: `pop`
    reads the delayed value and steps the read side, `push` stores a sample and steps the write
    side, the two moving together when a caller pops and pushes each channel once per sample. */
class EchoRing
{
public:
    static constexpr int maxChannels = 2;

    /** Allocates both rings for delays up to maximumDelay samples (at least 3) and resets. The
        only call that allocates; pop and push need it first. */
    void prepare (int maximumDelay);

    /** Clears the rings and moves every position back to the start. */
    void reset() noexcept;

    /** Sets the delay in samples for every channel, clamped to 0 .. getMaximumDelay(). */
    void setDelay (float delayInSamples) noexcept
    {
        delay = std::clamp (delayInSamples, 0.0f, static_cast<float> (totalSize - 1));
        delayWhole = static_cast<int> (std::floor (delay));
        delayFraction = delay - static_cast<float> (delayWhole);
    }

    float getDelay() const noexcept { return delay; }
    int getMaximumDelay() const noexcept { return totalSize - 1; }

    /** The sample from the set delay ago on a channel; steps that channel's read position. */
    float pop (int channel) noexcept
    {
        const float* ring = rings[static_cast<size_t> (channel)].data();
        int& position = readPositions[static_cast<size_t> (channel)];
        int older = position + delayWhole;
        int oldest = older + 1;
        if (oldest >= totalSize)
        {
            // Both indices are below twice the size here, so one subtraction wraps them.
            if (older >= totalSize)
                older -= totalSize;
            oldest -= totalSize;
        }
        const float first = ring[older];
        const float result = first + delayFraction * (ring[oldest] - first);
        position = position == 0 ? totalSize - 1 : position - 1;
        return result;
    }

    /** Stores a sample on a channel and steps that channel's write position. */
    void push (int channel, float sample) noexcept
    {
        int& position = writePositions[static_cast<size_t> (channel)];
        rings[static_cast<size_t> (channel)][static_cast<size_t> (position)] = sample;
        position = position == 0 ? totalSize - 1 : position - 1;
    }

    /** A single-channel echo fed back into itself over n samples: for each, the delayed value
        goes to wet and the ring takes input + feedback x that value (pop, then push). The
        channel's read and write positions must be together, as they are when only this call
        drives the channel. */
    void processFeedback (int channel, const float* input, float* wet, int n, float feedback) noexcept;

    /** True when four samples in a row can be read before any of them is written (the delay's
        whole part is four samples or more), as popFour and pushFour need. */
    bool canRunFour() const noexcept { return delayWhole >= 4; }

    /** Four pops of a channel at once, the same values; only when canRunFour(). */
    void popFour (int channel, float* taps) noexcept;

    /** Four pushes of a channel at once; only when canRunFour(). */
    void pushFour (int channel, const float* samples) noexcept;

private:
    std::array<std::vector<float>, maxChannels> rings;
    std::array<int, maxChannels> readPositions {};
    std::array<int, maxChannels> writePositions {};
    int totalSize = 4;
    float delay = 0.0f;
    float delayFraction = 0.0f;
    int delayWhole = 0;
};

inline void EchoRing::popFour (int channel, float* taps) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    const float* ring = rings[static_cast<size_t> (channel)].data();
    int& position = readPositions[static_cast<size_t> (channel)];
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
}

inline void EchoRing::pushFour (int channel, const float* samples) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    int& position = writePositions[static_cast<size_t> (channel)];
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
