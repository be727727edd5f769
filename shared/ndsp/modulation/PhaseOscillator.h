#pragma once

#include "ndsp_Math.h"

#include <juce_core/juce_core.h>

namespace ndsp
{

/** A sine LFO kept as a phase in cycles. The owner sets the increment (cycles per sample); the
    rate is kept for owners that set it in Hz. */
struct PhaseOscillator
{
    double sampleRate = 44100.0;
    float phase = 0.0f;       // cycles, [0, 1)
    float increment = 0.0f;   // cycles per sample

    void setFrequency (double hz) noexcept { increment = sampleRate > 0.0 ? static_cast<float> (hz / sampleRate) : 0.0f; }

    /** sin(2 pi phase), then one step on. A polynomial rather than the library's sine, which
        costs several times more per sample for the same accuracy at float precision. */
    float nextSine() noexcept
    {
        const float s = fineSineOfCycle (phase);
        phase += increment;
        if (phase >= 1.0f)
            phase -= 1.0f;
        return s;
    }

    /** count (at most 64) values of nextSine into `sines`, as many calls of it would give: the
        phase steps one after another, the sines four at a time. */
    void nextSines (float* sines, int count) noexcept
    {
        float phases[64];
        count = count < 64 ? count : 64;
        float p = phase;
        const float step = increment;
        for (int i = 0; i < count; ++i)
        {
            phases[i] = p;
            p += step;
            if (p >= 1.0f)
                p -= 1.0f;
        }
        phase = p;

        int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
        for (; i + 4 <= count; i += 4)
            _mm_storeu_ps (sines + i, fineSineOfCycle4 (_mm_loadu_ps (phases + i)));
#endif
        for (; i < count; ++i)
            sines[i] = fineSineOfCycle (phases[i]);
    }
};

/** Linear read of a ring of `size` samples, `delay` samples behind `writeIndex` (0 <= delay < size). */
inline float readRingLinear (const float* ring, int size, int writeIndex, float delay) noexcept
{
    float position = static_cast<float> (writeIndex) - delay;
    if (position < 0.0f)
        position += static_cast<float> (size);
    if (position >= static_cast<float> (size)) // a hair below 0 rounds up to size
        position -= static_cast<float> (size);

    const int i = static_cast<int> (position);
    const int j = i + 1 < size ? i + 1 : 0;
    return ring[i] + (ring[j] - ring[i]) * (position - static_cast<float> (i));
}

} // namespace ndsp
