#include "LoudnessMatch.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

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
    auto& a = weightings[0];
    auto& b = weightings[1];
    const auto pair = [] (float x, float y) { return _mm_setr_ps (x, y, 0.0f, 0.0f); };
    const __m128 s0 = pair (a.shelf[0], b.shelf[0]), s1 = pair (a.shelf[1], b.shelf[1]), s2 = pair (a.shelf[2], b.shelf[2]),
                 s3 = pair (a.shelf[3], b.shelf[3]), s4 = pair (a.shelf[4], b.shelf[4]);
    const __m128 h0 = pair (a.highPass[0], b.highPass[0]), h1 = pair (a.highPass[1], b.highPass[1]),
                 h2 = pair (a.highPass[2], b.highPass[2]), h3 = pair (a.highPass[3], b.highPass[3]),
                 h4 = pair (a.highPass[4], b.highPass[4]);
    __m128 st[4];
    const auto load = [&] { for (int k = 0; k < 4; ++k) st[k] = pair (a.state[k], b.state[k]); };
    const auto store = [&] {
        alignas (16) float lanes[4];
        for (int k = 0; k < 4; ++k)
        {
            _mm_store_ps (lanes, st[k]);
            a.state[k] = lanes[0];
            b.state[k] = lanes[1];
        }
    };
    load();

    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (1);
    alignas (16) float out[4];
    for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
    {
        const __m128 x = pair (finiteOrZero (left[i]), finiteOrZero (right[i]));
        const __m128 y = _mm_add_ps (_mm_mul_ps (s0, x), st[0]);
        st[0] = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (s1, x), _mm_mul_ps (s3, y)), st[1]);
        st[1] = _mm_sub_ps (_mm_mul_ps (s2, x), _mm_mul_ps (s4, y));
        const __m128 z = _mm_add_ps (_mm_mul_ps (h0, y), st[2]);
        st[2] = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (h1, y), _mm_mul_ps (h3, z)), st[3]);
        st[3] = _mm_sub_ps (_mm_mul_ps (h2, y), _mm_mul_ps (h4, z));
        _mm_store_ps (out, z);

        if (! (std::isfinite (out[0]) && std::isfinite (out[1])))
        {
            // Only an overflowing input gets here; restart that channel's weighting.
            store();
            for (int ch = 0; ch < 2; ++ch)
                if (! std::isfinite (out[ch]))
                {
                    weightings[ch].reset();
                    out[ch] = 0.0f;
                }
            load();
        }
        float sum = 0.0f;
        sum += out[0] * out[0];
        sum += out[1] * out[1];
        follower.process (sum * 0.5f);
    }
    store();
    return std::sqrt (std::max (follower.value, 0.0f));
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

void LoudnessMatch::prepare (double sampleRate)
{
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
