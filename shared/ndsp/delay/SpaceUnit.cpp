#include "SpaceUnit.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

namespace
{
void setLineLengths (std::array<int32_t, SpaceUnit::numLines>& lengths, double sampleRate) noexcept
{
    for (size_t k = 0; k < lengths.size(); ++k)
        lengths[k] = 1 + static_cast<int32_t> (SpaceUnit::lineSeconds[k] * sampleRate);
}

// A non-finite control counts as its lowest setting rather than poisoning the loop.
inline float clampControl (float value, float low, float high) noexcept
{
    return std::clamp (finiteOrZero (value), low, high);
}
} // namespace

SpaceUnit::SpaceUnit()
{
    setLineLengths (lineLength, sampleRate);
}

void SpaceUnit::prepare (double newSampleRate, int channels, int maxBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    numChannels = std::clamp (channels, 1, 2);

    preDelayRing.assign (static_cast<size_t> (std::max (4, 9 + static_cast<int> (0.2 * sampleRate))), 0.0f);

    setLineLengths (lineLength, sampleRate);
    for (size_t k = 0; k < lines.size(); ++k)
    {
        lines[k].assign (static_cast<size_t> (lineLength[k] + 8), 0.0f);
        lineWrite[k] = 0;
        dampState[k] = 0.0f;
        lfos[k].sampleRate = sampleRate;
        lfos[k].increment = static_cast<float> (lfoRatesHz[k] / sampleRate);
    }

    shimmerShifter.prepare (sampleRate, 1);
    shimmerShifter.ratio = 2.0f; // one octave up

    maxBlock = std::max (1, maxBlockSize);
    shimmerBuffer.setSize (1, maxBlock);
    returnDelay = shimmerReturnDelay (sampleRate);
    shimmerReturn.assign (static_cast<size_t> (returnDelay), 0.0f);
    returnHighPassCoefficient = static_cast<float> (std::exp (-juce::MathConstants<double>::twoPi * returnHighPassHz / sampleRate));

    // Keep the pre-delay inside the new maximum when the rate went down.
    preDelaySamples = std::clamp (preDelaySamples, 1.0f, static_cast<float> (0.2 * sampleRate));

    reset();
}

void SpaceUnit::reset() noexcept
{
    std::fill (preDelayRing.begin(), preDelayRing.end(), 0.0f);
    preDelayPosition = 0;

    for (size_t k = 0; k < lines.size(); ++k)
    {
        std::fill (lines[k].begin(), lines[k].end(), 0.0f);
        lineWrite[k] = 0;
        dampState[k] = 0.0f;
        lfos[k].phase = 0.0f;
    }

    shimmerShifter.reset();
    shimmerBuffer.clear();
    std::fill (shimmerReturn.begin(), shimmerReturn.end(), 0.0f);
    returnPosition = 0;
    returnHighPassInput = 0.0f;
    returnHighPassOutput = 0.0f;
}

int SpaceUnit::shimmerReturnDelay (double rate) noexcept
{
    return std::max (1, static_cast<int> (std::lround (512.0 * rate / 48000.0)));
}

void SpaceUnit::setParameters (float newSize, float decay, float newDamping, float preDelayMs,
                               float newShimmer, float newWidth) noexcept
{
    size = clampControl (0.7f * finiteOrZero (newSize) + 0.3f, 0.3f, 1.0f);
    feedback = clampControl (decay, 0.0f, 1.0f) * 0.42f + 0.5f;
    damping = clampControl (newDamping, 0.0f, 1.0f) * 0.85f;
    preDelaySamples = clampControl (finiteOrZero (preDelayMs) * 0.001f * static_cast<float> (sampleRate),
                                    1.0f, static_cast<float> (0.2 * sampleRate));
    shimmer = clampControl (newShimmer, 0.0f, 1.0f);
    width = clampControl (newWidth, 0.0f, 1.0f);
}

void SpaceUnit::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumChannels() < 1)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() >= 2 && numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;
    processChunk (left, right, buffer.getNumSamples());
}

void SpaceUnit::processChunk (float* left, float* right, int count) noexcept
{
    if (left == nullptr || count <= 0)
        return;

    const bool prepared = ! shimmerReturn.empty() && shimmerBuffer.getNumSamples() >= maxBlock
                          && static_cast<int> (shimmerReturn.size()) == returnDelay;
    if (! prepared)
    {
        // A fully wet unit that has nothing to say is silent; passing the input on would double it.
        std::fill (left, left + count, 0.0f);
        if (right != nullptr)
            std::fill (right, right + count, 0.0f);
        return;
    }

    juce::ScopedNoDenormals noDenormals;

    // A chunk never outruns the shimmer's loop delay, so every return it reads was written by an
    // earlier chunk.
    const int chunk = std::min (static_cast<int> (maxBlock), static_cast<int> (returnDelay));
    for (int start = 0; start < count; start += chunk)
    {
        const int length = std::min (chunk, count - start);
        runChunk (left + start, right != nullptr ? right + start : nullptr, length);
    }
}

void SpaceUnit::runChunk (float* left, float* right, int count) noexcept
{
    // Position in the return ring of the chunk's sample i (count <= returnDelay).
    const auto ringIndex = [this] (int i) {
        const int index = returnPosition + i;
        return index >= returnDelay ? index - returnDelay : index;
    };
    const float fb = freeze ? 1.0f : feedback;
    const float d = freeze ? 0.0f : damping;
    const float outerWidth = 0.5f * (width + 0.5f);
    float* shimmerIn = shimmerBuffer.getWritePointer (0);

    const int preDelaySize = static_cast<int> (preDelayRing.size());
    float* const preDelayData = preDelayRing.data();
    const float preDelayClamped = std::clamp (preDelaySamples, 0.0f, static_cast<float> (preDelaySize - 1));
    const int preDelayWhole = static_cast<int> (std::floor (preDelayClamped));
    const float preDelayFraction = preDelayClamped - static_cast<float> (preDelayWhole);

#if defined(__SSE2__) || defined(_M_X64)
    const __m128 one = _mm_set1_ps (1.0f), four = _mm_set1_ps (4.0f);
    const __m128 keep = _mm_set1_ps (1.0f - d), dampAmount = _mm_set1_ps (d);
    const __m128 increments = _mm_setr_ps (lfos[0].increment, lfos[1].increment, lfos[2].increment, lfos[3].increment);
    const __m128 scaledLengths = _mm_mul_ps (_mm_cvtepi32_ps (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (lineLength.data()))),
                                             _mm_set1_ps (size));
    const __m128i ringLengthsInt = _mm_setr_epi32 (static_cast<int> (lines[0].size()), static_cast<int> (lines[1].size()),
                                                   static_cast<int> (lines[2].size()), static_cast<int> (lines[3].size()));
    const __m128 ringLengths = _mm_cvtepi32_ps (ringLengthsInt);
    const __m128i lastIndices = _mm_sub_epi32 (ringLengthsInt, _mm_set1_epi32 (1));
    float* const lineData[numLines] = { lines[0].data(), lines[1].data(), lines[2].data(), lines[3].data() };
    __m128 phases = _mm_setr_ps (lfos[0].phase, lfos[1].phase, lfos[2].phase, lfos[3].phase);
    __m128i writes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (lineWrite.data()));
    __m128 damped = _mm_loadu_ps (dampState.data());
#endif

    for (int i = 0; i < count; ++i)
    {
        const float x = right != nullptr ? (finiteOrZero (left[i]) + finiteOrZero (right[i])) * 0.5f
                                         : finiteOrZero (left[i]);

        const float returned = shimmerReturn[static_cast<size_t> (ringIndex (i))];
        preDelayData[preDelayPosition] = freeze ? 0.0f : x + returned;
        int older = preDelayPosition + preDelayWhole, oldest = older + 1;
        if (oldest >= preDelaySize)
        {
            older %= preDelaySize;
            oldest %= preDelaySize;
        }
        const float p = preDelayData[older] + preDelayFraction * (preDelayData[oldest] - preDelayData[older]);
        preDelayPosition = preDelayPosition == 0 ? preDelaySize - 1 : preDelayPosition - 1;

#if defined(__SSE2__) || defined(_M_X64)
        // The four lines side by side in the lanes of one register, each lane doing the scalar
        // form's arithmetic in its order, so the tank computes the same floats; only the reads
        // from the four rings are done one at a time.
        const __m128 sines = sineOfCycle4 (phases);
        phases = _mm_add_ps (phases, increments);
        phases = _mm_sub_ps (phases, _mm_and_ps (_mm_cmpge_ps (phases, one), one));

        const __m128 delay = _mm_add_ps (scaledLengths, _mm_mul_ps (four, sines));
        __m128 position = _mm_sub_ps (_mm_cvtepi32_ps (writes), _mm_max_ps (delay, one));
        position = _mm_add_ps (position, _mm_and_ps (_mm_cmplt_ps (position, _mm_setzero_ps()), ringLengths));
        __m128i index = _mm_cvttps_epi32 (position);
        const __m128i beyond = _mm_cmpgt_epi32 (index, lastIndices);
        index = _mm_or_si128 (_mm_and_si128 (beyond, lastIndices), _mm_andnot_si128 (beyond, index));
        const __m128 fraction = _mm_sub_ps (position, _mm_cvtepi32_ps (index));
        __m128i following = _mm_add_epi32 (index, _mm_set1_epi32 (1));
        following = _mm_andnot_si128 (_mm_cmpeq_epi32 (following, ringLengthsInt), following);

        alignas (16) int32_t here[numLines], there[numLines];
        _mm_store_si128 (reinterpret_cast<__m128i*> (here), index);
        _mm_store_si128 (reinterpret_cast<__m128i*> (there), following);
        const __m128 first = _mm_setr_ps (lineData[0][here[0]], lineData[1][here[1]], lineData[2][here[2]], lineData[3][here[3]]);
        const __m128 second = _mm_setr_ps (lineData[0][there[0]], lineData[1][there[1]], lineData[2][there[2]], lineData[3][there[3]]);
        const __m128 value = _mm_add_ps (first, _mm_mul_ps (fraction, _mm_sub_ps (second, first)));

        damped = _mm_add_ps (_mm_mul_ps (value, keep), _mm_mul_ps (dampAmount, damped));
        alignas (16) std::array<float, numLines> w;
        _mm_store_ps (w.data(), damped);

        writes = _mm_add_epi32 (writes, _mm_set1_epi32 (1));
        writes = _mm_andnot_si128 (_mm_cmpeq_epi32 (writes, ringLengthsInt), writes);
        const float half = (w[0] + w[1] + w[2] + w[3]) * 0.5f;
        for (size_t k = 0; k < lines.size(); ++k)
        {
            lineData[k][lineWrite[k]] = (w[k] - half) * fb + p;
            if (++lineWrite[k] == static_cast<int32_t> (lines[k].size()))
                lineWrite[k] = 0;
        }
#else
        // The four lines' modulators side by side (the same values as one at a time).
        alignas (16) float sines[numLines];
#if defined(__SSE2__) || defined(_M_X64)
        _mm_store_ps (sines, sineOfCycle4 (_mm_setr_ps (lfos[0].phase, lfos[1].phase, lfos[2].phase, lfos[3].phase)));
#else
        for (size_t k = 0; k < lines.size(); ++k)
            sines[k] = sineOfCycle (lfos[k].phase);
#endif

        std::array<float, numLines> w;
        for (size_t k = 0; k < lines.size(); ++k)
        {
            auto& lfo = lfos[k];
            const float s = sines[k];
            lfo.phase += lfo.increment;
            if (lfo.phase >= 1.0f)
                lfo.phase -= 1.0f;

            const auto& line = lines[k];
            const int length = static_cast<int> (line.size());
            const float delay = static_cast<float> (lineLength[k]) * size + 4.0f * s;
            float position = static_cast<float> (lineWrite[k]) - std::max (delay, 1.0f);
            while (position < 0.0f)
                position += static_cast<float> (length);

            auto index = static_cast<int> (position);
            if (index >= length)
                index = length - 1;
            const float fraction = position - static_cast<float> (index);
            const int next = index + 1 == length ? 0 : index + 1;
            const float value = line[static_cast<size_t> (index)]
                              + fraction * (line[static_cast<size_t> (next)] - line[static_cast<size_t> (index)]);

            w[k] = value * (1.0f - d) + d * dampState[k];
            dampState[k] = w[k];
        }


        // Householder reflection: each line gets its own output minus half the sum.
        const float half = (w[0] + w[1] + w[2] + w[3]) * 0.5f;
        for (size_t k = 0; k < lines.size(); ++k)
        {
            auto& line = lines[k];
            line[static_cast<size_t> (lineWrite[k])] = (w[k] - half) * fb + p;
            if (++lineWrite[k] == static_cast<int32_t> (line.size()))
                lineWrite[k] = 0;
        }
#endif

        const float side = (w[0] + w[2] - w[1] - w[3]) * outerWidth;
        const float outLeft = (half + side) * 0.6f;
        const float outRight = (half - side) * 0.6f;
        left[i] = finiteOrZero (outLeft);
        if (right != nullptr)
            right[i] = finiteOrZero (outRight);
        shimmerIn[i] = (outLeft + outRight) * 0.5f;
    }

#if defined(__SSE2__) || defined(_M_X64)
    alignas (16) float phaseLanes[numLines];
    _mm_store_ps (phaseLanes, phases);
    for (size_t k = 0; k < lfos.size(); ++k)
        lfos[k].phase = phaseLanes[k];
    _mm_storeu_ps (dampState.data(), damped);
#endif

    if (shimmer > 0.001f)
    {
        shimmerShifter.process (shimmerBuffer.getArrayOfWritePointers(), 1, count, 1.0f);
        const float* shifted = shimmerBuffer.getReadPointer (0);
        for (int i = 0; i < count; ++i)
        {
            const float v = shifted[i] * shimmer;
            left[i] = finiteOrZero (left[i] + v);
            if (right != nullptr)
                right[i] = finiteOrZero (right[i] + v);

            const float send = 0.45f * v;
            returnHighPassOutput = returnHighPassCoefficient * (returnHighPassOutput + send - returnHighPassInput);
            returnHighPassInput = send;
            shimmerReturn[static_cast<size_t> (ringIndex (i))] = returnHighPassOutput;
        }
    }
    else
    {
        for (int i = 0; i < count; ++i)
            shimmerReturn[static_cast<size_t> (ringIndex (i))] = 0.0f;
        returnHighPassInput = 0.0f;
        returnHighPassOutput = 0.0f;
    }
    returnPosition = ringIndex (count);

    // Last guard: the loop is stable for every setting, but a tank that ever held a non-finite
    // value would ring it forever, so it starts again from silence instead.
    if (! std::isfinite (dampState[0] + dampState[1] + dampState[2] + dampState[3] + returnHighPassOutput))
    {
        reset();
        std::fill (left, left + count, 0.0f);
        if (right != nullptr)
            std::fill (right, right + count, 0.0f);
    }
}

} // namespace ndsp
