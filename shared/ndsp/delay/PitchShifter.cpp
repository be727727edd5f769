#include "PitchShifter.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

#if defined(__SSE2__) || defined(_M_X64)
void PitchShifter::processFour (float* const* channels, int channelCount, int offset, const float* delayA, const float* delayB,
                                const float* gainA, const float* gainB, float mix) noexcept
{
    // Four consecutive samples, each lane doing what the one-sample loop below does. All four
    // are recorded before any is read: a head never reaches back to a slot a later sample of the
    // four writes, except that with a delay of exactly zero it reads the slot after its own with
    // weight zero; that slot's value from before the writes is kept for it, so even the sign of
    // a zero result stays as it was.
    const __m128i length = _mm_set1_epi32 (ringLength);
    const __m128i last = _mm_set1_epi32 (ringLength - 1);
    const __m128i oneStep = _mm_set1_epi32 (1);
    const __m128 lengthF = _mm_set1_ps (static_cast<float> (ringLength));
    const __m128 zero = _mm_setzero_ps();
    const __m128 infinity = _mm_set1_ps (std::numeric_limits<float>::infinity());
    const __m128 magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));

    __m128i writes = _mm_add_epi32 (_mm_set1_epi32 (writeIndex), _mm_setr_epi32 (0, 1, 2, 3));
    writes = _mm_sub_epi32 (writes, _mm_and_si128 (_mm_cmpgt_epi32 (writes, last), length));
    const __m128 writePositions = _mm_cvtepi32_ps (writes);
    __m128i afterWrites = _mm_add_epi32 (writes, oneStep);
    afterWrites = _mm_andnot_si128 (_mm_cmpeq_epi32 (afterWrites, length), afterWrites);

    const auto headIndices = [&] (const float* delays, __m128i& index, __m128i& next, __m128& fraction) noexcept {
        __m128 position = _mm_sub_ps (writePositions, _mm_loadu_ps (delays));
        position = _mm_add_ps (position, _mm_and_ps (_mm_cmplt_ps (position, zero), lengthF));
        position = _mm_sub_ps (position, _mm_and_ps (_mm_cmpge_ps (position, lengthF), lengthF));
        index = _mm_cvttps_epi32 (position);
        const __m128i beyond = _mm_cmpgt_epi32 (index, last);
        index = _mm_or_si128 (_mm_and_si128 (beyond, last), _mm_andnot_si128 (beyond, index));
        fraction = _mm_sub_ps (position, _mm_cvtepi32_ps (index));
        next = _mm_add_epi32 (index, oneStep);
        next = _mm_andnot_si128 (_mm_cmpeq_epi32 (next, length), next);
    };
    __m128i indexA, nextA, indexB, nextB;
    __m128 fractionA, fractionB;
    headIndices (delayA, indexA, nextA, fractionA);
    headIndices (delayB, indexB, nextB, fractionB);
    // Lanes whose head sits exactly on its own sample's slot.
    const __m128 ownSlotA = _mm_castsi128_ps (_mm_cmpeq_epi32 (indexA, writes));
    const __m128 ownSlotB = _mm_castsi128_ps (_mm_cmpeq_epi32 (indexB, writes));
    const bool anyOwnSlot = _mm_movemask_ps (_mm_or_ps (ownSlotA, ownSlotB)) != 0;

    alignas (16) int32_t slot[4], after[4], iA[4], nA[4], iB[4], nB[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (slot), writes);
    _mm_store_si128 (reinterpret_cast<__m128i*> (after), afterWrites);
    _mm_store_si128 (reinterpret_cast<__m128i*> (iA), indexA);
    _mm_store_si128 (reinterpret_cast<__m128i*> (nA), nextA);
    _mm_store_si128 (reinterpret_cast<__m128i*> (iB), indexB);
    _mm_store_si128 (reinterpret_cast<__m128i*> (nB), nextB);
    const __m128 gainsA = _mm_loadu_ps (gainA), gainsB = _mm_loadu_ps (gainB);
    const __m128 mixes = _mm_set1_ps (mix);

    for (int ch = 0; ch < channelCount; ++ch)
    {
        float* ring = rings[static_cast<size_t> (ch)].data();
        float* samples = channels[ch] + offset;
        const __m128 before = anyOwnSlot ? _mm_setr_ps (ring[after[0]], ring[after[1]], ring[after[2]], ring[after[3]])
                                         : _mm_setzero_ps();

        __m128 x = _mm_loadu_ps (samples);
        x = _mm_and_ps (x, _mm_cmplt_ps (_mm_and_ps (x, magnitudeMask), infinity));
        alignas (16) float recorded[4];
        _mm_store_ps (recorded, x);
        for (int k = 0; k < 4; ++k)
            ring[slot[k]] = recorded[k];

        const auto head = [&] (const int32_t* index, const int32_t* next, __m128 fraction, __m128 ownSlot) noexcept {
            const __m128 first = _mm_setr_ps (ring[index[0]], ring[index[1]], ring[index[2]], ring[index[3]]);
            __m128 second = _mm_setr_ps (ring[next[0]], ring[next[1]], ring[next[2]], ring[next[3]]);
            second = _mm_or_ps (_mm_and_ps (ownSlot, before), _mm_andnot_ps (ownSlot, second));
            return _mm_add_ps (first, _mm_mul_ps (fraction, _mm_sub_ps (second, first)));
        };
        const __m128 wet = _mm_add_ps (_mm_mul_ps (head (iA, nA, fractionA, ownSlotA), gainsA),
                                       _mm_mul_ps (head (iB, nB, fractionB, ownSlotB), gainsB));
        __m128 out = _mm_add_ps (x, _mm_mul_ps (_mm_sub_ps (wet, x), mixes));
        out = _mm_and_ps (out, _mm_cmplt_ps (_mm_and_ps (out, magnitudeMask), infinity));
        _mm_storeu_ps (samples, out);
    }

    writeIndex += 4;
    if (writeIndex >= ringLength)
        writeIndex -= ringLength;
}
#endif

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
    float* const gainsA = gains;
    float* const gainsB = gains + run;

    for (int start = 0; start < numSamples; start += run)
    {
        const int count = std::min (run, numSamples - start);
        // The phase in a local, so it stays in a register while the arrays are written.
        float phase = readPhase;
        for (int i = 0; i < count; ++i)
        {
            const float e = phase;
            float h = e + 0.5f * window;
            if (h >= window)
                h -= window;
            delayA[i] = e;
            delayB[i] = h;
            angles[i] = piOverWindow * e;
            angles[run + i] = piOverWindow * h;

            phase += step;
            if (phase < 0.0f || phase >= window)
            {
                // fmod rather than repeated adding, so an extreme ratio cannot stall the audio thread.
                phase = std::fmod (phase, window);
                if (phase < 0.0f)
                    phase += window;
                if (phase >= window)
                    phase = 0.0f;
            }
        }
        readPhase = phase;
        const int padded = (count + 3) & ~3;
        for (int i = count; i < padded; ++i)
            angles[i] = angles[run + i] = 0.0f;
        windowSines (angles, gainsA, padded);
        windowSines (angles + run, gainsB, padded);

        int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
        for (; i + 4 <= count; i += 4)
            processFour (channels, channelCount, start + i, delayA + i, delayB + i, gainsA + i, gainsB + i, mix);
#endif
        for (; i < count; ++i)
        {
            const float gainA = gainsA[i];
            const float gainB = gainsB[i];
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
