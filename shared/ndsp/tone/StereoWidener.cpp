/*
 * Widens a stereo pair by raising its side signal and adding a decorrelated copy of the mid to it.
 * The mid goes through a delay ring and then two first-order all-passes in series, and the result
 * enters left and right with opposite signs. The ring, its write index and the all-pass states
 * persist between blocks and are shared by the vector loop and the scalar loop. prepare sizes the
 * ring and must come first; until then process only passes audio through.
 */
#include "StereoWidener.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <limits>

namespace ndsp
{

void StereoWidener::prepare (double newSampleRate, int newNumChannels)
{
    // A zero, negative or non-finite rate falls back to 44100, so the size computed from it below
    // is always usable.
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
    numChannels = std::clamp (newNumChannels, 1, 2);
    // The ring holds 30 ms plus four samples and the delay is 12 ms: at 48000 Hz that is 1444
    // slots and a delay of 576.
    ring.assign (static_cast<size_t> (4 + static_cast<int> (0.03 * sampleRate)), 0.0f);
    delaySamples = static_cast<int32_t> (0.012 * sampleRate);
    reset();
}

void StereoWidener::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
    allpass1State = 0.0f;
    allpass2State = 0.0f;
}

void StereoWidener::process (juce::AudioBuffer<float>& buffer) noexcept
{
    // Written as "not above" so that a NaN amount also takes the pass-through.
    if (numChannels < 2 || buffer.getNumChannels() < 2 || ! (amount > 1.0e-4f) || ring.empty())
    {
        // Passed through as it is, except that nothing non-finite leaves the unit.
        for (int ch = 0, channels = std::min (buffer.getNumChannels(), 2); ch < channels; ++ch)
        {
            float* data = buffer.getWritePointer (ch);
            for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
                data[i] = finiteOrZero (data[i]);
        }
        return;
    }

    // The all-pass states decay into denormals once the input stops.
    juce::ScopedNoDenormals noDenormals;

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    const int ringLength = static_cast<int> (ring.size());
    // Kept below the ring length so that a single added ringLength is enough to wrap a negative
    // read index.
    const int delay = std::min (static_cast<int> (delaySamples), ringLength - 1);
    const float a1 = allpass1Coefficient;
    const float a2 = allpass2Coefficient;
    // An amount of 0.5 gives a side gain of 1.5 and a decorrelated gain of 0.225. Both land in the
    // side, so left plus right still sums to twice the mid, apart from rounding and zeroed
    // samples.
    const float sideGain = amount + 1.0f;
    const float decorrelatedGain = amount * 0.45f;

    const int n = buffer.getNumSamples();
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // Runs of four: the mid and side and the output in vector lanes; the ring and the two
    // all-passes step sample by sample as below.
    {
        const __m128 magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128 infinity = _mm_set1_ps (std::numeric_limits<float>::infinity());
        // The comparison is false for an infinity or a NaN, and its empty mask turns that lane
        // into 0.
        const auto finite = [&] (__m128 v) noexcept { return _mm_and_ps (v, _mm_cmplt_ps (_mm_and_ps (v, magnitudeMask), infinity)); };
        const __m128 halfGain = _mm_set1_ps (0.5f);
        const __m128 sideGains = _mm_set1_ps (sideGain), decorrelatedGains = _mm_set1_ps (decorrelatedGain);
        float* const ringData = ring.data();
        for (; i + 4 <= n; i += 4)
        {
            const __m128 l = finite (_mm_loadu_ps (left + i));
            const __m128 r = finite (_mm_loadu_ps (right + i));
            const __m128 mid = _mm_add_ps (_mm_mul_ps (halfGain, l), _mm_mul_ps (halfGain, r));
            const __m128 side = _mm_sub_ps (_mm_mul_ps (halfGain, l), _mm_mul_ps (halfGain, r));

            alignas (16) float mids[4], delayedMids[4], decorrelated[4];
            _mm_store_ps (mids, mid);
            int write = writeIndex;
            for (int j = 0; j < 4; ++j)
            {
                // The mid is stored before the read, so a delay of 0 would return the current
                // sample. Either index may wrap within a run of four: with 1444 slots and a delay
                // of 576, writing slot 0 reads slot 868.
                ringData[write] = mids[j];
                int readIndex = write - delay;
                if (readIndex < 0)
                    readIndex += ringLength;
                delayedMids[j] = ringData[readIndex];
                if (++write >= ringLength)
                    write = 0;
            }
            writeIndex = write;

            float state1 = allpass1State, state2 = allpass2State;
            for (int j = 0; j < 4; ++j)
            {
                // Each all-pass forms its output from the old state, then builds the new state
                // from that output, so the two lines cannot be swapped. With a coefficient of 0.5,
                // an input of 1 then 0 gives -0.5 then 0.75. The guard on the state keeps an
                // overflow from circulating.
                const float e1 = state1 - a1 * delayedMids[j];
                state1 = finiteOrZero (a1 * e1 + delayedMids[j]);
                const float e2 = state2 - a2 * e1;
                state2 = finiteOrZero (a2 * e2 + e1);
                decorrelated[j] = e2;
            }
            allpass1State = state1;
            allpass2State = state2;

            const __m128 widened = _mm_add_ps (_mm_mul_ps (decorrelatedGains, _mm_load_ps (decorrelated)), _mm_mul_ps (sideGains, side));
            _mm_storeu_ps (left + i, finite (_mm_add_ps (mid, widened)));
            _mm_storeu_ps (right + i, finite (_mm_sub_ps (mid, widened)));
        }
    }
#endif

    // Takes the samples left after the runs of four, or the whole block without SSE2; for 10
    // samples the vectors do 8 and this does 2. It continues from the same ring position and
    // states, so its steps must stay matched to those above.
    for (; i < n; ++i)
    {
        const float l = finiteOrZero (left[i]);
        const float r = finiteOrZero (right[i]);
        const float mid = 0.5f * l + 0.5f * r;   // halves first, so full-range inputs cannot overflow
        const float side = 0.5f * l - 0.5f * r;

        ring[static_cast<size_t> (writeIndex)] = mid;
        int readIndex = writeIndex - delay;
        if (readIndex < 0)
            readIndex += ringLength;
        const float delayedMid = ring[static_cast<size_t> (readIndex)];

        const float e1 = allpass1State - a1 * delayedMid;
        allpass1State = finiteOrZero (a1 * e1 + delayedMid);
        const float e2 = allpass2State - a2 * e1;
        allpass2State = finiteOrZero (a2 * e2 + e1);

        if (++writeIndex >= ringLength)
            writeIndex = 0;

        const float widened = decorrelatedGain * e2 + sideGain * side;
        left[i] = finiteOrZero (mid + widened);
        right[i] = finiteOrZero (mid - widened);
    }
}

} // namespace ndsp
