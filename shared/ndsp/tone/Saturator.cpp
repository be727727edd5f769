#include "Saturator.h"
#include "FastTanh.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace ndsp
{

float Saturator::shape (float x, float driveGain, int curveIndex) noexcept
{
    const float u = x * driveGain;

    switch (curveIndex)
    {
        case tubeCurve:
            return accurateTanh (u + 0.18f) - 0.178072f;

        case tapeCurve:
            if (u > 1.0f)
                return 1.0f;
            if (u < -1.0f)
                return -1.0f;
            return 1.5f * u - 0.5f * u * u * u;

        case transformerCurve:
            return std::atan (1.3f * u) * 0.63662f;

        default:
            return accurateTanh (u);
    }
}

void Saturator::updateNormaliser() noexcept
{
    const float g = std::abs (shape (1.0f, drive * preGain, curve));
    normaliser = g > 1.0e-4f ? 1.0f / g : 1.0f;
}

void Saturator::setModel (int newCurve) noexcept
{
    curve = std::clamp (newCurve, 0, 3);
    updateNormaliser();
}

void Saturator::setDrive (float amount, float maxDrive) noexcept
{
    mix = amount;
    drive = 1.0f + amount * (maxDrive - 1.0f);
    updateNormaliser();
}

void Saturator::setDriveDb (float dB) noexcept
{
    // Written as "not above" so that a NaN setting silences the drive rather than the output.
    preGain = dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f;
    updateNormaliser();
}

void Saturator::setSampleRate (double rate) noexcept
{
    if (rate > 0.0 && rate != dcRate)
    {
        dcRate = rate;
        dcCoefficient = static_cast<float> (std::exp (-2.0 * juce::MathConstants<double>::pi * 10.0 / rate));
    }
}

void Saturator::reset() noexcept
{
    std::fill (std::begin (dcInput), std::end (dcInput), 0.0f);
    std::fill (std::begin (dcOutput), std::end (dcOutput), 0.0f);
}

void Saturator::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (mix <= 1.0e-4f)
    {
        // Nothing to add: the audio stays as it is, except that nothing non-finite passes.
        reset();
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            float* data = buffer.getWritePointer (ch);
            for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
                data[i] = finiteOrZero (data[i]);
        }
        return;
    }

    // The DC blocker's output decays into denormals once the input stops.
    juce::ScopedNoDenormals noDenormals;

    const float k = preGain * drive;
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const bool vectorCurve = curve == tanhCurve || curve == tubeCurve;

    // Channels go in pairs: the DC blocker's recursion is a chain of dependent steps, and two
    // independent chains in one loop keep the processor busy while each waits on its last step.
    static_assert (maxDcChannels % 2 == 0, "a pair of channels is blocked together or not at all");
    for (int first = 0; first < numChannels; first += 2)
    {
        float* lanes[2] = { buffer.getWritePointer (first), first + 1 < numChannels ? buffer.getWritePointer (first + 1) : nullptr };
        const int count = lanes[1] != nullptr ? 2 : 1;

        if (curve == tubeCurve && first < maxDcChannels)
            processBlockedPair (lanes, count, first, numSamples, k);
        else
            for (int lane = 0; lane < count; ++lane)
                processUnblocked (lanes[lane], numSamples, k, vectorCurve);
    }
}

namespace
{
constexpr int chunkLength = 64;

// dry = finiteOrZero (samples), shaped = dry x k.
void takeDry (const float* samples, int count, float k, float* dry, float* shaped) noexcept
{
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 largest = _mm_set1_ps (std::numeric_limits<float>::max());
    const __m128 signBit = _mm_set1_ps (-0.0f);
    const __m128 gain = _mm_set1_ps (k);
    for (; i + 4 <= count; i += 4)
    {
        const __m128 x = _mm_loadu_ps (samples + i);
        // Not above the largest float, NaN included in "not": the lanes finiteOrZero keeps.
        const __m128 d = _mm_and_ps (x, _mm_cmple_ps (_mm_andnot_ps (signBit, x), largest));
        _mm_storeu_ps (dry + i, d);
        _mm_storeu_ps (shaped + i, _mm_mul_ps (d, gain));
    }
#endif
    for (; i < count; ++i)
    {
        dry[i] = finiteOrZero (samples[i]);
        shaped[i] = dry[i] * k;
    }
}

// samples = finiteOrZero (dry + mix x added).
void mixInto (float* samples, const float* dry, const float* added, int count, float mix) noexcept
{
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 largest = _mm_set1_ps (std::numeric_limits<float>::max());
    const __m128 signBit = _mm_set1_ps (-0.0f);
    const __m128 m = _mm_set1_ps (mix);
    for (; i + 4 <= count; i += 4)
    {
        const __m128 y = _mm_add_ps (_mm_loadu_ps (dry + i), _mm_mul_ps (m, _mm_loadu_ps (added + i)));
        _mm_storeu_ps (samples + i, _mm_and_ps (y, _mm_cmple_ps (_mm_andnot_ps (signBit, y), largest)));
    }
#endif
    for (; i < count; ++i)
        samples[i] = finiteOrZero (dry[i] + mix * added[i]);
}
}

void Saturator::shapeChunk (const float* dry, float* shaped, int count, float k, bool vectorCurve) const noexcept
{
    // The tanh curves are shaped in vectors; the others one value at a time.
    if (vectorCurve)
    {
        const float offset = curve == tubeCurve ? 0.18f : 0.0f;
        const float shift = curve == tubeCurve ? 0.178072f : 0.0f;
        accurateTanhBlock (shaped, count, offset);
        for (int i = 0; i < count; ++i)
            shaped[i] -= shift;
    }
    else
    {
        for (int i = 0; i < count; ++i)
            shaped[i] = shape (dry[i], k, curve);
    }

    // What the curve adds to the dry signal, at the normalised level.
    for (int i = 0; i < count; ++i)
        shaped[i] = shaped[i] * normaliser - dry[i];
}

void Saturator::processUnblocked (float* data, int numSamples, float k, bool vectorCurve) const noexcept
{
    float dry[chunkLength], added[chunkLength];
    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int count = std::min (chunkLength, numSamples - start);
        takeDry (data + start, count, k, dry, added);
        shapeChunk (dry, added, count, k, vectorCurve);
        mixInto (data + start, dry, added, count, mix);
    }
}

void Saturator::processBlockedPair (float* const* lanes, int count, int first, int numSamples, float k) noexcept
{
    float dry[2][chunkLength], added[2][chunkLength];
    // The states stay in registers over the block instead of being stored after every sample.
    float input[2] = { dcInput[first], count > 1 ? dcInput[first + 1] : 0.0f };
    float output[2] = { dcOutput[first], count > 1 ? dcOutput[first + 1] : 0.0f };
    const float c = dcCoefficient;

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int length = std::min (chunkLength, numSamples - start);
        for (int lane = 0; lane < count; ++lane)
        {
            takeDry (lanes[lane] + start, length, k, dry[lane], added[lane]);
            shapeChunk (dry[lane], added[lane], length, k, true);
        }

        // The one-pole DC blocker: y = x - previous x + c x previous y, in that order. A
        // non-finite y (an overflow) is held as 0 so it cannot stick in the state.
        if (count > 1)
        {
            bool finite = false;
#if defined(__SSE2__) || defined(_M_X64)
            // First without the guard, the two channels in two lanes: while every y is finite
            // the guard changes nothing, and one test over the chunk afterwards says so. Only a
            // chunk that overflowed runs again with the guard on every step.
            float blocked[2][chunkLength];
            {
                const __m128 coefficient = _mm_set1_ps (c);
                __m128 previousIn = _mm_setr_ps (input[0], input[1], 0.0f, 0.0f);
                __m128 previousOut = _mm_setr_ps (output[0], output[1], 0.0f, 0.0f);
                __m128 all = _mm_setzero_ps();
                for (int i = 0; i < length; ++i)
                {
                    const __m128 a = _mm_unpacklo_ps (_mm_load_ss (added[0] + i), _mm_load_ss (added[1] + i));
                    previousOut = _mm_add_ps (_mm_sub_ps (a, previousIn), _mm_mul_ps (coefficient, previousOut));
                    previousIn = a;
                    _mm_store_ss (blocked[0] + i, previousOut);
                    _mm_store_ss (blocked[1] + i, _mm_shuffle_ps (previousOut, previousOut, _MM_SHUFFLE (1, 1, 1, 1)));
                    // y - y is 0 for every finite y and NaN otherwise; the sum keeps a NaN.
                    all = _mm_add_ps (all, _mm_sub_ps (previousOut, previousOut));
                }
                alignas (16) float check[4], ins[4], outs[4];
                _mm_store_ps (check, all);
                finite = check[0] == 0.0f && check[1] == 0.0f;
                if (finite)
                {
                    _mm_store_ps (ins, previousIn);
                    _mm_store_ps (outs, previousOut);
                    input[0] = ins[0];
                    input[1] = ins[1];
                    output[0] = outs[0];
                    output[1] = outs[1];
                    std::copy_n (blocked[0], length, added[0]);
                    std::copy_n (blocked[1], length, added[1]);
                }
            }
#endif
            if (! finite)
            {
                for (int i = 0; i < length; ++i)
                {
                    const float a0 = added[0][i], a1 = added[1][i];
                    const float y0 = a0 - input[0] + c * output[0];
                    const float y1 = a1 - input[1] + c * output[1];
                    input[0] = a0;
                    input[1] = a1;
                    output[0] = finiteOrZero (y0);
                    output[1] = finiteOrZero (y1);
                    added[0][i] = output[0];
                    added[1][i] = output[1];
                }
            }
        }
        else
        {
            for (int i = 0; i < length; ++i)
            {
                const float a0 = added[0][i];
                const float y0 = a0 - input[0] + c * output[0];
                input[0] = a0;
                output[0] = finiteOrZero (y0);
                added[0][i] = output[0];
            }
        }

        for (int lane = 0; lane < count; ++lane)
            mixInto (lanes[lane] + start, dry[lane], added[lane], length, mix);
    }

    for (int lane = 0; lane < count; ++lane)
    {
        dcInput[first + lane] = input[lane];
        dcOutput[first + lane] = output[lane];
    }
}

} // namespace ndsp
