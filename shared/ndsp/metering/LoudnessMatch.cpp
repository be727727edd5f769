#include "LoudnessMatch.h"

#include "KWeightingLanes.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace ndsp
{

#if defined(__SSE2__) || defined(_M_X64)
namespace
{
// Both channels' weightings step together in two lanes, each lane with KWeightingFilter's
// arithmetic in its order, so each weighted sample is the same float as one channel at a time.
float measureStereo (const juce::AudioBuffer<float>& buffer, EnvelopeFollower& follower,
                     KWeightingFilter (&weightings)[2]) noexcept
{
    const KWeightingLanes::Filters filters { &weightings[0], &weightings[1], nullptr, nullptr };
    KWeightingLanes lanes (filters);

    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (1);
    alignas (16) float out[4];
    for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
    {
        _mm_store_ps (out, lanes.step (_mm_setr_ps (finiteOrZero (left[i]), finiteOrZero (right[i]), 0.0f, 0.0f)));

        if (! (std::isfinite (out[0]) && std::isfinite (out[1])))
        {
            // Only an overflowing input gets here; restart that channel's weighting.
            lanes.store (filters);
            for (int ch = 0; ch < 2; ++ch)
                if (! std::isfinite (out[ch]))
                {
                    weightings[ch].reset();
                    out[ch] = 0.0f;
                }
            lanes = KWeightingLanes (filters);
        }
        float sum = 0.0f;
        sum += out[0] * out[0];
        sum += out[1] * out[1];
        follower.process (sum * 0.5f);
    }
    lanes.store (filters);
    return std::sqrt (std::max (follower.value, 0.0f));
}

// The input's and the output's weightings step together in the four lanes of one vector (input
// left and right, output left and right), and both followers step in the lanes of another, each
// lane with the arithmetic of measureKWeightedRms in its order. The two measures are long chains
// of dependent operations, so interleaved they cost about as much as one. A side with one channel
// reads zeros in its right lane through a weighting of zeros, which adds exactly nothing to its
// sum; its share is 1 instead of 0.5, as in the one-channel path.
struct JointLanes
{
    const float* samples[4];
    KWeightingFilter* weightings[4];   // nullptr: a silent lane
};

void measureJointly (const JointLanes& lanes, int numSamples, EnvelopeFollower& inputFollower, float inputShare,
                     EnvelopeFollower& outputFollower, float outputShare) noexcept
{
    KWeightingLanes weighting (lanes.weightings);

    const __m128 magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 infinity = _mm_set1_ps (std::numeric_limits<float>::infinity());
    const auto finiteLanes = [&] (__m128 v) { return _mm_cmplt_ps (_mm_and_ps (v, magnitudeBits), infinity); };

    const auto pairOf = [] (float in, float out) { return _mm_setr_ps (in, in, out, out); };
    const __m128 share = pairOf (inputShare, outputShare);
    const __m128 attack = pairOf (inputFollower.attackCoefficient, outputFollower.attackCoefficient);
    const __m128 release = pairOf (inputFollower.releaseCoefficient, outputFollower.releaseCoefficient);
    const __m128 denormalEdge = _mm_set1_ps (1.0e-30f);
    __m128 value = pairOf (inputFollower.value, outputFollower.value);

    const float* const a = lanes.samples[0];
    const float* const b = lanes.samples[1];
    const float* const c = lanes.samples[2];
    const float* const d = lanes.samples[3];

    for (int i = 0; i < numSamples; ++i)
    {
        __m128 x = _mm_setr_ps (a[i], b[i], c[i], d[i]);
        x = _mm_and_ps (x, finiteLanes (x));

        __m128 z = weighting.step (x);

        const __m128 finite = finiteLanes (z);
        if (_mm_movemask_ps (finite) != 0xf)
        {
            // Only an overflowing input gets here: that lane's weighting starts again from rest.
            z = _mm_and_ps (z, finite);
            for (auto& k : weighting.state)
                k = _mm_and_ps (k, finite);
        }

        // Each side's sum of its two squares, in both of its lanes (the sum of two floats does
        // not depend on their order), then the follower's step on every lane.
        const __m128 squares = _mm_mul_ps (z, z);
        const __m128 sums = _mm_add_ps (squares, _mm_shuffle_ps (squares, squares, _MM_SHUFFLE (2, 3, 0, 1)));
        __m128 level = _mm_mul_ps (sums, share);
        level = _mm_and_ps (level, finiteLanes (level));

        const __m128 rising = _mm_cmpgt_ps (level, value);
        const __m128 coefficient = _mm_or_ps (_mm_and_ps (rising, attack), _mm_andnot_ps (rising, release));
        value = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (value, level), coefficient), level);

        // The flush of a vanishing tail is a branch rather than a mask, so that its test stays
        // off the chain from one sample's value to the next.
        const __m128 vanishing = _mm_cmplt_ps (_mm_and_ps (value, magnitudeBits), denormalEdge);
        if (_mm_movemask_ps (vanishing) != 0)
            value = _mm_andnot_ps (vanishing, value);
    }

    weighting.store (lanes.weightings);
    alignas (16) float out[4];
    _mm_store_ps (out, value);
    inputFollower.value = out[0];
    outputFollower.value = out[2];
}
} // namespace
#endif

float measureKWeightedRms (const juce::AudioBuffer<float>& buffer, EnvelopeFollower& follower,
                           KWeightingFilter (&weightings)[2]) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int channels = std::min (buffer.getNumChannels(), 2);
#if defined(__SSE2__) || defined(_M_X64)
    if (channels == 2)
        return measureStereo (buffer, follower, weightings);
#endif
    if (channels > 0)
    {
        const float share = channels == 2 ? 0.5f : 1.0f;
        const float* const* samples = buffer.getArrayOfReadPointers();

        for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
        {
            float sum = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
            {
                const float x = finiteOrZero (samples[ch][i]);
                float y = weightings[ch].process (x);
                if (! std::isfinite (y))
                {
                    // Only an overflowing input gets here; restart the weighting.
                    weightings[ch].reset();
                    y = 0.0f;
                }
                sum += y * y;
            }
            follower.process (sum * share);
        }
    }

    return std::sqrt (std::max (follower.value, 0.0f));
}

void LoudnessMatch::prepare (double sampleRate, int maximumBlockSize)
{
    const int capacity = std::max (0, maximumBlockSize);
    heldInput.setSize (2, capacity);
    silentLane.assign (static_cast<size_t> (capacity), 0.0f);

    for (auto* follower : { &inputFollower, &outputFollower })
    {
        follower->prepare (sampleRate);
        follower->setTimes (50.0f, 300.0f);
    }

    gainCoefficient = EnvelopeFollower::coefficientFor (120.0f, 0.0f, sampleRate);
    ratioCoefficient = EnvelopeFollower::coefficientFor (400.0f, 0.0f, sampleRate);

    // The K-weighting of the loudness meter.
    for (int ch = 0; ch < 2; ++ch)
    {
        inputWeighting[ch].prepare (sampleRate);
        outputWeighting[ch].prepare (sampleRate);
    }

    reset();
}

void LoudnessMatch::reset() noexcept
{
    gain = 1.0f;
    ratio = 1.0f;
    heldChannels = 0;
    heldSamples = 0;
    inputFollower.value = 0.0f;
    outputFollower.value = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
    {
        inputWeighting[ch].reset();
        outputWeighting[ch].reset();
    }
}

float LoudnessMatch::measureInput (const juce::AudioBuffer<float>& buffer) noexcept
{
    return measureKWeightedRms (buffer, inputFollower, inputWeighting);
}

float LoudnessMatch::measureOutput (const juce::AudioBuffer<float>& buffer) noexcept
{
    return measureKWeightedRms (buffer, outputFollower, outputWeighting);
}

void LoudnessMatch::holdInput (const juce::AudioBuffer<float>& buffer) noexcept
{
    measureHeldInput();

    const int channels = std::min (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    if (channels == 0 || numSamples > heldInput.getNumSamples())
    {
        measureInput (buffer);
        return;
    }

    // The samples themselves, as measureInput would read them (whatever the buffer's clear flag says).
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::copy (heldInput.getWritePointer (ch), buffer.getReadPointer (ch), numSamples);
    heldChannels = channels;
    heldSamples = numSamples;
}

void LoudnessMatch::measureHeldInput() noexcept
{
    if (heldChannels == 0)
        return;

    const juce::AudioBuffer<float> held (heldInput.getArrayOfWritePointers(), heldChannels, heldSamples);
    heldChannels = 0;
    measureInput (held);
}

void LoudnessMatch::measureAndUpdate (const juce::AudioBuffer<float>& output, int numSamples) noexcept
{
    const int outputChannels = std::min (output.getNumChannels(), 2);
    float outputLevel = 0.0f;

#if defined(__SSE2__) || defined(_M_X64)
    if (heldChannels > 0 && outputChannels > 0 && output.getNumSamples() == heldSamples)
    {
        juce::ScopedNoDenormals noDenormals;

        const float* silence = silentLane.data();
        JointLanes lanes {};
        lanes.samples[0] = heldInput.getReadPointer (0);
        lanes.weightings[0] = &inputWeighting[0];
        lanes.samples[1] = heldChannels == 2 ? heldInput.getReadPointer (1) : silence;
        lanes.weightings[1] = heldChannels == 2 ? &inputWeighting[1] : nullptr;
        lanes.samples[2] = output.getReadPointer (0);
        lanes.weightings[2] = &outputWeighting[0];
        lanes.samples[3] = outputChannels == 2 ? output.getReadPointer (1) : silence;
        lanes.weightings[3] = outputChannels == 2 ? &outputWeighting[1] : nullptr;

        measureJointly (lanes, heldSamples, inputFollower, heldChannels == 2 ? 0.5f : 1.0f,
                        outputFollower, outputChannels == 2 ? 0.5f : 1.0f);
        heldChannels = 0;
        outputLevel = std::sqrt (std::max (outputFollower.value, 0.0f));
    }
    else
#endif
    {
        measureHeldInput();
        outputLevel = measureOutput (output);
    }

    updateRatio (std::sqrt (std::max (inputFollower.value, 0.0f)), outputLevel, numSamples);
}

void LoudnessMatch::updateRatio (float inputLevel, float outputLevel, int numSamples) noexcept
{
    if (! (inputLevel > silenceLevel && outputLevel > silenceLevel) || numSamples <= 0)
        return;

    const float target = std::clamp (outputLevel / inputLevel, minRatio, maxRatio);
    if (! std::isfinite (target))
        return;

    ratio = std::pow (ratioCoefficient, static_cast<float> (numSamples)) * (ratio - target) + target;
}

void LoudnessMatch::applyGain (juce::AudioBuffer<float>& buffer, bool enabled) noexcept
{
    const float target = enabled ? ratio : 1.0f;
    const int channels = buffer.getNumChannels();
    float* const* samples = buffer.getArrayOfWritePointers();

    for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
    {
        gain = (gain - target) * gainCoefficient + target;
        for (int ch = 0; ch < channels; ++ch)
            samples[ch][i] = finiteOrZero (samples[ch][i] * gain);
    }
}

} // namespace ndsp
