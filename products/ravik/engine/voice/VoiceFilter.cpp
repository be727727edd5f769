#include "VoiceFilter.h"

#include "FastTanh.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ravik
{

using ndsp::fastTanh;
using ndsp::fastTanhBlock;
#if NDSP_FAST_TANH_SSE
using ndsp::fastTanh4;
#endif

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;
}

void VoiceFilter::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    lastCutoff = lastResonance = lastDrive = -1.0f;
    reset();
}

void VoiceFilter::reset() noexcept
{
    for (auto& s : svfState)
        s = {};

    for (auto& channel : ladderState)
        std::fill (std::begin (channel), std::end (channel), 0.0f);
}

void VoiceFilter::setParameters (float cutoffHz, float resonance, float fltDrive, int newMode) noexcept
{
    mode = newMode;

    if (cutoffHz == lastCutoff && resonance == lastResonance && fltDrive == lastDrive)
        return;

    lastCutoff = cutoffHz;
    lastResonance = resonance;
    lastDrive = fltDrive;

    const double fs = sampleRate;
    const double fc = std::clamp ((double) cutoffHz, 20.0, 0.45 * fs);
    const float r = std::clamp (resonance, 0.0f, 1.0f);

    g = (float) std::tan (pi * fc / fs);
    k = 2.0f - 1.9f * r;
    drive = 1.0f + 7.0f * std::clamp (fltDrive, 0.0f, 1.0f);
    driveComp = 1.0f / std::sqrt (drive);
    ladderK = 4.2f * r;

    const double h = pi * std::min (fc / fs, 0.49);
    ladderG = (float) (h / (1.0 + h));
}

namespace
{
    /** One channel of the state-variable filter in trapezoidal form. */
    struct SvfChannel
    {
        float ic1, ic2;

        template <int mode>
        float tick (float u, float a1, float a2, float a3, float k) noexcept
        {
            const float v3 = u - ic2;
            const float band = a1 * ic1 + a2 * v3;
            const float low = ic2 + a2 * ic1 + a3 * v3;
            ic1 = 2.0f * band - ic1;
            ic2 = 2.0f * low - ic2;

            if constexpr (mode == VoiceFilter::highPass12)
                return u - k * band - low;
            else if constexpr (mode == VoiceFilter::bandPass12)
                return band;
            else if constexpr (mode == VoiceFilter::notch)
                return u - k * band;
            else
                return low;
        }
    };

    /** Runs one or two channels (right may be null) through the filter with the output of a
        mode; the two recurrences are independent and overlap in the pipeline. */
    template <int mode>
    void runSvf (SvfChannel& l, SvfChannel* r, float* left, float* right, int n, float a1, float a2, float a3, float k) noexcept
    {
        if (r == nullptr)
        {
            for (int i = 0; i < n; ++i)
                left[i] = l.tick<mode> (left[i], a1, a2, a3, k);
            return;
        }

        for (int i = 0; i < n; ++i)
        {
            left[i] = l.tick<mode> (left[i], a1, a2, a3, k);
            right[i] = r->tick<mode> (right[i], a1, a2, a3, k);
        }
    }
}

void VoiceFilter::runStateVariable (float* left, float* right, int numSamples, int leftChannel) noexcept
{
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1;
    const float a3 = g * a2;
    const float dr = drive;
    const float dc = driveComp;

    // The input saturation has no state: one vector pass before the recurrence.
    fastTanhBlock (left, numSamples, dr, dc);
    if (right != nullptr)
        fastTanhBlock (right, numSamples, dr, dc);

    SvfChannel l { svfState[leftChannel].ic1, svfState[leftChannel].ic2 };
    SvfChannel r { svfState[1].ic1, svfState[1].ic2 };
    SvfChannel* rp = right != nullptr ? &r : nullptr;

    switch (mode)
    {
        case highPass12:  runSvf<highPass12> (l, rp, left, right, numSamples, a1, a2, a3, k); break;
        case bandPass12:  runSvf<bandPass12> (l, rp, left, right, numSamples, a1, a2, a3, k); break;
        case notch:       runSvf<notch> (l, rp, left, right, numSamples, a1, a2, a3, k); break;
        default:          runSvf<lowPass12> (l, rp, left, right, numSamples, a1, a2, a3, k); break;
    }

    svfState[leftChannel] = { l.ic1, l.ic2 };
    if (right != nullptr)
        svfState[1] = { r.ic1, r.ic2 };
}

void VoiceFilter::processSvf (float* samples, int channel, int numSamples) noexcept
{
    runStateVariable (samples, nullptr, numSamples, channel & 1);
}

namespace
{
    /** One channel's ladder stages with the tanh of each stage carried along, so every stage's
        tanh is computed once per sample instead of twice. */
    struct LadderChannel
    {
        float s1, s2, s3, s4;
        float t1, t2, t3, t4;

        explicit LadderChannel (const float* state) noexcept
            : s1 (state[0]), s2 (state[1]), s3 (state[2]), s4 (state[3]),
              t1 (fastTanh (s1)), t2 (fastTanh (s2)), t3 (fastTanh (s3)), t4 (fastTanh (s4))
        {
        }

        void store (float* state) const noexcept
        {
            state[0] = s1;
            state[1] = s2;
            state[2] = s3;
            state[3] = s4;
        }

        /** One sample; scaledInput is the saturated input times driveComp. Each stage is
            s += gain * (in - tanh (s)), with the part that does not wait for the stage before
            worked out first, which keeps the sample's chain of four saturators short. */
        float tick (float scaledInput, float feedback, float gain, float makeUp) noexcept
        {
            const float r1 = s1 - gain * t1;
            const float r2 = s2 - gain * t2;
            const float r3 = s3 - gain * t3;
            const float r4 = s4 - gain * t4;

            const float w = fastTanh (scaledInput - feedback * s4);
            s1 = r1 + gain * w;
            t1 = fastTanh (s1);
            s2 = r2 + gain * t1;
            t2 = fastTanh (s2);
            s3 = r3 + gain * t2;
            t3 = fastTanh (s3);
            s4 = r4 + gain * t3;
            t4 = fastTanh (s4);
            return makeUp * s4;
        }
    };
}

void VoiceFilter::processLadder (float* samples, int channel, int numSamples) noexcept
{
    float* state = ladderState[channel & 1];
    const float dr = drive;

    fastTanhBlock (samples, numSamples, dr, driveComp);

    LadderChannel c (state);
    const float makeUp = 1.0f + 0.4f * ladderK;

    for (int i = 0; i < numSamples; ++i)
        samples[i] = c.tick (samples[i], ladderK, ladderG, makeUp);

    c.store (state);
}

void VoiceFilter::processLadderStereo (float* left, float* right, int numSamples) noexcept
{
    fastTanhBlock (left, numSamples, drive, driveComp);
    fastTanhBlock (right, numSamples, drive, driveComp);

    const float makeUp = 1.0f + 0.4f * ladderK;
    const float fb = ladderK, gain = ladderG;

#if NDSP_FAST_TANH_SSE
    // Left and right share one register: the two recurrences run as one chain of vector
    // operations instead of two scalar chains competing for the same units.
    const float* ls = ladderState[0];
    const float* rs = ladderState[1];
    __m128 s1 = _mm_setr_ps (ls[0], rs[0], 0.0f, 0.0f);
    __m128 s2 = _mm_setr_ps (ls[1], rs[1], 0.0f, 0.0f);
    __m128 s3 = _mm_setr_ps (ls[2], rs[2], 0.0f, 0.0f);
    __m128 s4 = _mm_setr_ps (ls[3], rs[3], 0.0f, 0.0f);
    __m128 t1 = fastTanh4 (s1), t2 = fastTanh4 (s2), t3 = fastTanh4 (s3), t4 = fastTanh4 (s4);
    const __m128 gainV = _mm_set1_ps (gain), feedbackV = _mm_set1_ps (fb), makeUpV = _mm_set1_ps (makeUp);

    for (int i = 0; i < numSamples; ++i)
    {
        const __m128 r1 = _mm_sub_ps (s1, _mm_mul_ps (gainV, t1));
        const __m128 r2 = _mm_sub_ps (s2, _mm_mul_ps (gainV, t2));
        const __m128 r3 = _mm_sub_ps (s3, _mm_mul_ps (gainV, t3));
        const __m128 r4 = _mm_sub_ps (s4, _mm_mul_ps (gainV, t4));

        const __m128 in = _mm_setr_ps (left[i], right[i], 0.0f, 0.0f);
        const __m128 w = fastTanh4 (_mm_sub_ps (in, _mm_mul_ps (feedbackV, s4)));
        s1 = _mm_add_ps (r1, _mm_mul_ps (gainV, w));
        t1 = fastTanh4 (s1);
        s2 = _mm_add_ps (r2, _mm_mul_ps (gainV, t1));
        t2 = fastTanh4 (s2);
        s3 = _mm_add_ps (r3, _mm_mul_ps (gainV, t2));
        t3 = fastTanh4 (s3);
        s4 = _mm_add_ps (r4, _mm_mul_ps (gainV, t3));
        t4 = fastTanh4 (s4);

        alignas (16) float out[4];
        _mm_store_ps (out, _mm_mul_ps (makeUpV, s4));
        left[i] = out[0];
        right[i] = out[1];
    }

    alignas (16) float v[4][4];
    _mm_store_ps (v[0], s1);
    _mm_store_ps (v[1], s2);
    _mm_store_ps (v[2], s3);
    _mm_store_ps (v[3], s4);
    for (int stage = 0; stage < 4; ++stage)
    {
        ladderState[0][stage] = v[stage][0];
        ladderState[1][stage] = v[stage][1];
    }
#else
    LadderChannel l (ladderState[0]);
    LadderChannel r (ladderState[1]);

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = l.tick (left[i], fb, gain, makeUp);
        right[i] = r.tick (right[i], fb, gain, makeUp);
    }

    l.store (ladderState[0]);
    r.store (ladderState[1]);
#endif
}

void VoiceFilter::processStereo (float* left, float* right, int numSamples) noexcept
{
    if (mode == ladderLowPass)
    {
        processLadderStereo (left, right, numSamples);
    }
    else
    {
        runStateVariable (left, right, numSamples, 0);
    }
}

} // namespace ravik
