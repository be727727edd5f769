#include "PitchShifter.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

namespace
{
// Linear read at a fractional ring position already wrapped into [0, length).
inline float readInterpolated (const float* ring, int length, float position) noexcept
{
    auto index = static_cast<int> (position);
    if (index >= length) // rounding of a position just below length
        index = length - 1;
    const float fraction = position - static_cast<float> (index);
    const int next = index + 1 == length ? 0 : index + 1;
    return ring[index] + fraction * (ring[next] - ring[index]);
}

inline float wrapPosition (float position, int length) noexcept
{
    const auto len = static_cast<float> (length);
    while (position < 0.0f)
        position += len;
    while (position >= len)
        position -= len;
    return position;
}

// The window gain sin (angle) for an angle in [0, pi]. The float angle is folded onto
// [0, pi/2] and summed in double precision as an odd Taylor polynomial up to the 17th power
// (truncation below 1e-13), then rounded once to float: the exact sine rounded to float but for
// the rarest ties. The library's float sine is that value or one float step away from it. The vector form does the same double
// operations in each lane, so both forms agree exactly.
constexpr double windowPi = 3.141592653589793;

inline float windowSine (float angle) noexcept
{
    const double a = angle;
    const double x = a > 0.5 * windowPi ? windowPi - a : a;
    const double x2 = x * x;
    double p = x2 * (1.0 / 355687428096000.0);
    p = x2 * (-1.0 / 1307674368000.0 + p);
    p = x2 * (1.0 / 6227020800.0 + p);
    p = x2 * (-1.0 / 39916800.0 + p);
    p = x2 * (1.0 / 362880.0 + p);
    p = x2 * (-1.0 / 5040.0 + p);
    p = x2 * (1.0 / 120.0 + p);
    p = x2 * (-1.0 / 6.0 + p);
    return static_cast<float> (x * (1.0 + p));
}

#if defined(__SSE2__) || defined(_M_X64)
inline __m128d windowSine2 (__m128d a) noexcept
{
    const __m128d above = _mm_cmpgt_pd (a, _mm_set1_pd (0.5 * windowPi));
    const __m128d x = _mm_or_pd (_mm_and_pd (above, _mm_sub_pd (_mm_set1_pd (windowPi), a)), _mm_andnot_pd (above, a));
    const __m128d x2 = _mm_mul_pd (x, x);
    __m128d p = _mm_mul_pd (x2, _mm_set1_pd (1.0 / 355687428096000.0));
    p = _mm_mul_pd (x2, _mm_add_pd (_mm_set1_pd (-1.0 / 1307674368000.0), p));
    p = _mm_mul_pd (x2, _mm_add_pd (_mm_set1_pd (1.0 / 6227020800.0), p));
    p = _mm_mul_pd (x2, _mm_add_pd (_mm_set1_pd (-1.0 / 39916800.0), p));
    p = _mm_mul_pd (x2, _mm_add_pd (_mm_set1_pd (1.0 / 362880.0), p));
    p = _mm_mul_pd (x2, _mm_add_pd (_mm_set1_pd (-1.0 / 5040.0), p));
    p = _mm_mul_pd (x2, _mm_add_pd (_mm_set1_pd (1.0 / 120.0), p));
    p = _mm_mul_pd (x2, _mm_add_pd (_mm_set1_pd (-1.0 / 6.0), p));
    return _mm_mul_pd (x, _mm_add_pd (_mm_set1_pd (1.0), p));
}

inline __m128 windowSine4 (__m128 angle) noexcept
{
    const __m128 low = _mm_cvtpd_ps (windowSine2 (_mm_cvtps_pd (angle)));
    const __m128 high = _mm_cvtpd_ps (windowSine2 (_mm_cvtps_pd (_mm_movehl_ps (angle, angle))));
    return _mm_movelh_ps (low, high);
}
#endif

// Window gains of a run of angles; count is a multiple of four.
inline void windowSines (const float* angles, float* gains, int count) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    for (int i = 0; i < count; i += 4)
        _mm_store_ps (gains + i, windowSine4 (_mm_load_ps (angles + i)));
#else
    for (int i = 0; i < count; ++i)
        gains[i] = windowSine (angles[i]);
#endif
}
} // namespace

float PitchShifter::windowGain (float angle) noexcept
{
    return windowSine (angle);
}

void PitchShifter::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = newSampleRate;
    numChannels = std::clamp (newNumChannels, 1, 2);
    windowLength = std::max (1, static_cast<int32_t> (0.06 * sampleRate));
    ringLength = 2 * windowLength + 16;

    for (auto& ring : rings)
        ring.assign (static_cast<size_t> (ringLength), 0.0f);

    reset();
    ratio = 1.0f;
}

void PitchShifter::reset() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);

    writeIndex = 0;
    readPhase = 0.0f;
}

void PitchShifter::process (juce::AudioBuffer<float>& buffer, float mix) noexcept
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), mix);
}

void PitchShifter::process (float* const* channels, int numChannelsGiven, int numSamples, float mix) noexcept
{
    // Unprepared (or fields left inconsistent by an owner): pass the audio through untouched.
    if (rings[0].size() < static_cast<size_t> (ringLength) || rings[1].size() < static_cast<size_t> (ringLength)
        || windowLength < 1 || ringLength < 2 * windowLength)
        return;

    juce::ScopedNoDenormals noDenormals;

    mix = finiteOrZero (mix);
    const int channelCount = std::min (numChannelsGiven, static_cast<int> (numChannels));
    const auto window = static_cast<float> (windowLength);
    const float piOverWindow = juce::MathConstants<float>::pi / window;

    // A non-finite ratio would freeze the heads on garbage; treat it as no shift.
    float step = 1.0f - ratio;
    if (! std::isfinite (step))
        step = 0.0f;

    // The heads' delays and window angles are worked out a run at a time, so the gains of a
    // whole run come from the vector sine; the delays follow the same float steps as before.
    constexpr int run = 64;
    alignas (16) float delayA[run], delayB[run], angles[2 * run], gains[2 * run];

    for (int start = 0; start < numSamples; start += run)
    {
        const int count = std::min (run, numSamples - start);
        for (int i = 0; i < count; ++i)
        {
            const float e = readPhase;
            float h = e + 0.5f * window;
            if (h >= window)
                h -= window;
            delayA[i] = e;
            delayB[i] = h;
            angles[2 * i] = piOverWindow * e;
            angles[2 * i + 1] = piOverWindow * h;

            readPhase += step;
            if (readPhase < 0.0f || readPhase >= window)
            {
                // fmod rather than repeated adding, so an extreme ratio cannot stall the audio thread.
                readPhase = std::fmod (readPhase, window);
                if (readPhase < 0.0f)
                    readPhase += window;
                if (readPhase >= window)
                    readPhase = 0.0f;
            }
        }
        const int padded = (2 * count + 3) & ~3;
        for (int i = 2 * count; i < padded; ++i)
            angles[i] = 0.0f;
        windowSines (angles, gains, padded);

        for (int i = 0; i < count; ++i)
        {
            const float gainA = gains[2 * i];
            const float gainB = gains[2 * i + 1];
            const auto write = static_cast<float> (writeIndex);
            const float positionA = wrapPosition (write - delayA[i], ringLength);
            const float positionB = wrapPosition (write - delayB[i], ringLength);

            for (int ch = 0; ch < channelCount; ++ch)
            {
                float* ring = rings[static_cast<size_t> (ch)].data();
                float* samples = channels[ch] + start;
                const float x = finiteOrZero (samples[i]);
                ring[writeIndex] = x;

                const float wet = readInterpolated (ring, ringLength, positionA) * gainA
                                + readInterpolated (ring, ringLength, positionB) * gainB;
                samples[i] = finiteOrZero (x + (wet - x) * mix);
            }

            writeIndex = writeIndex + 1 == ringLength ? 0 : writeIndex + 1;
        }
    }
}

} // namespace ndsp
