#include "SpaceUnit.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

SpaceUnit::TankSettings SpaceUnit::tankSettings() const noexcept
{
    // A frozen tank keeps everything it holds: no damping, unity feedback.
    const float delay = std::clamp (preDelaySamples, 0.0f, static_cast<float> (preDelayRing.size() - 1));
    const int whole = static_cast<int> (std::floor (delay));
    return { freeze ? 1.0f : feedback, freeze ? 0.0f : damping, 0.5f * (width + 0.5f), whole,
             delay - static_cast<float> (whole) };
}

#if defined(__SSE2__) || defined(_M_X64)
void SpaceUnit::runTankVector (float* left, float* right, int count) noexcept
{
    const auto [fb, d, outerWidth, preDelayWhole, preDelayFraction] = tankSettings();
    float* shimmerIn = shimmerBuffer.getWritePointer (0);
    const int preDelaySize = static_cast<int> (preDelayRing.size());
    float* const preDelayData = preDelayRing.data();

    // The tank runs a span of samples at a time: first every line's reads for the whole span,
    // then the damping, the mixing matrix and the outputs sample by sample, then every line's
    // writes. That order computes what the one-sample-at-a-time loop does as long as no read of
    // the span reaches a slot the span itself writes, so a span is kept shorter than the
    // shortest delay any line can have (its base length less the modulation's four samples).
    constexpr int maxSpan = 64;
    float shortestDelay = static_cast<float> (lineLength[0]);
    for (size_t k = 1; k < lines.size(); ++k)
        shortestDelay = std::min (shortestDelay, static_cast<float> (lineLength[k]));
    shortestDelay = shortestDelay * size - 4.01f;
    const int span = std::clamp (static_cast<int> (shortestDelay) - 2, 1, maxSpan);

    const __m128 one = _mm_set1_ps (1.0f), four = _mm_set1_ps (4.0f);
    const __m128 keep = _mm_set1_ps (1.0f - d), dampAmount = _mm_set1_ps (d);
    const __m128 feedbacks = _mm_set1_ps (fb);
    const __m128i lanes = _mm_setr_epi32 (0, 1, 2, 3);
    const __m128 increments = _mm_setr_ps (lfos[0].increment, lfos[1].increment, lfos[2].increment, lfos[3].increment);
    __m128 damped = _mm_loadu_ps (dampState.data());
    alignas (16) float keptPhases[numLines];

    alignas (16) float feed[maxSpan];                       // the pre-delayed input of each sample
    alignas (16) float lineValues[numLines][maxSpan];       // each line's delayed output, by line
    alignas (16) float sampleValues[maxSpan * numLines];    // the damped outputs, four lines per sample
    alignas (16) float written[numLines][maxSpan];          // what each line takes in, by line

    for (int start = 0; start < count; start += span)
    {
        const int n = std::min (span, count - start);
        const int padded = (n + 3) & ~3;

        // What enters the pre-delay: the input's channel mean plus the shimmer's return, four
        // samples at a time (the lanes past the span are never stored into the ring).
        alignas (16) float entering[maxSpan];
        const __m128 magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128 infinity = _mm_set1_ps (std::numeric_limits<float>::infinity());
        const auto finite = [&] (__m128 v) noexcept { return _mm_and_ps (v, _mm_cmplt_ps (_mm_and_ps (v, magnitudeMask), infinity)); };
        for (int g = 0; g < n; g += 4)
        {
            const int at = start + g;
            const int available = std::min (4, n - g);
            int returnIndex = returnPosition + at;
            if (returnIndex >= returnDelay)
                returnIndex -= returnDelay;
            __m128 inLeft, inRight = _mm_setzero_ps(), returned;
            if (available == 4 && returnIndex + 4 <= returnDelay)
            {
                inLeft = _mm_loadu_ps (left + at);
                if (right != nullptr)
                    inRight = _mm_loadu_ps (right + at);
                returned = _mm_loadu_ps (shimmerReturn.data() + returnIndex);
            }
            else
            {
                // The chunk's last few samples, or the return ring's end among the four.
                alignas (16) float lefts[4] {}, rights[4] {}, returns[4] {};
                for (int j = 0; j < available; ++j)
                {
                    lefts[j] = left[at + j];
                    if (right != nullptr)
                        rights[j] = right[at + j];
                    returns[j] = shimmerReturn[static_cast<size_t> (returnIndex)];
                    if (++returnIndex == returnDelay)
                        returnIndex = 0;
                }
                inLeft = _mm_load_ps (lefts);
                inRight = _mm_load_ps (rights);
                returned = _mm_load_ps (returns);
            }
            const __m128 x = right != nullptr ? _mm_mul_ps (_mm_add_ps (finite (inLeft), finite (inRight)), _mm_set1_ps (0.5f))
                                              : finite (inLeft);
            _mm_store_ps (entering + g, freeze ? _mm_setzero_ps() : _mm_add_ps (x, returned));
        }
        for (int i = 0; i < n; ++i)
        {
            preDelayData[preDelayPosition] = entering[i];
            int older = preDelayPosition + preDelayWhole, oldest = older + 1;
            if (oldest >= preDelaySize)
            {
                older %= preDelaySize;
                oldest %= preDelaySize;
            }
            feed[i] = preDelayData[older] + preDelayFraction * (preDelayData[oldest] - preDelayData[older]);
            preDelayPosition = preDelayPosition == 0 ? preDelaySize - 1 : preDelayPosition - 1;
        }
        for (int i = n; i < padded; ++i)
            feed[i] = 0.0f;

        // The four modulators' phases side by side, stepped one sample at a time as the scalar
        // form steps them (the lanes past the span only pad the last group of four and are not
        // kept). The wrap is a branch, almost never taken, so the only chain from one sample to
        // the next is the one addition.
        alignas (16) float phasesBySample[maxSpan * numLines];
        __m128 phase = _mm_setr_ps (lfos[0].phase, lfos[1].phase, lfos[2].phase, lfos[3].phase);
        for (int i = 0; i < padded; ++i)
        {
            _mm_store_ps (phasesBySample + 4 * i, phase);
            phase = _mm_add_ps (phase, increments);
            const __m128 wrapped = _mm_cmpge_ps (phase, one);
            if (_mm_movemask_ps (wrapped) != 0)
                phase = _mm_sub_ps (phase, _mm_and_ps (wrapped, one));
            if (i + 1 == n)
                _mm_store_ps (keptPhases, phase);
        }
        alignas (16) float phases[numLines][maxSpan];
        for (int g = 0; g < padded; g += 4)
        {
            __m128 p0 = _mm_load_ps (phasesBySample + 4 * g), p1 = _mm_load_ps (phasesBySample + 4 * g + 4);
            __m128 p2 = _mm_load_ps (phasesBySample + 4 * g + 8), p3 = _mm_load_ps (phasesBySample + 4 * g + 12);
            _MM_TRANSPOSE4_PS (p0, p1, p2, p3);
            _mm_store_ps (phases[0] + g, p0);
            _mm_store_ps (phases[1] + g, p1);
            _mm_store_ps (phases[2] + g, p2);
            _mm_store_ps (phases[3] + g, p3);
        }

        for (size_t k = 0; k < lines.size(); ++k)
        {
            const float* line = lines[k].data();
            const int length = static_cast<int> (lines[k].size());
            const __m128i lengths = _mm_set1_epi32 (length);
            const __m128i last = _mm_set1_epi32 (length - 1);
            const __m128 lengthsF = _mm_set1_ps (static_cast<float> (length));
            const __m128 scaledLength = _mm_set1_ps (static_cast<float> (lineLength[k]) * size);
            for (int g = 0; g < padded; g += 4)
            {
                __m128i writes = _mm_add_epi32 (_mm_set1_epi32 (lineWrite[k] + g), lanes);
                writes = _mm_sub_epi32 (writes, _mm_and_si128 (_mm_cmpgt_epi32 (writes, last), lengths));

                const __m128 delay = _mm_add_ps (scaledLength, _mm_mul_ps (four, sineOfCycle4 (_mm_load_ps (phases[k] + g))));
                __m128 position = _mm_sub_ps (_mm_cvtepi32_ps (writes), _mm_max_ps (delay, one));
                position = _mm_add_ps (position, _mm_and_ps (_mm_cmplt_ps (position, _mm_setzero_ps()), lengthsF));
                __m128i index = _mm_cvttps_epi32 (position);
                const __m128i beyond = _mm_cmpgt_epi32 (index, last);
                index = _mm_or_si128 (_mm_and_si128 (beyond, last), _mm_andnot_si128 (beyond, index));
                const __m128 fraction = _mm_sub_ps (position, _mm_cvtepi32_ps (index));

                // The delay moves by far less than a sample per sample, so the four reads are
                // nearly always four neighbours, read as two unaligned vectors; otherwise (a
                // step of the whole part, or the ring's end) one at a time.
                const int firstIndex = _mm_cvtsi128_si32 (index);
                const __m128i consecutive = _mm_cmpeq_epi32 (index, _mm_add_epi32 (_mm_set1_epi32 (firstIndex), lanes));
                __m128 first, second;
                if (_mm_movemask_epi8 (consecutive) == 0xffff && firstIndex + 4 < length)
                {
                    first = _mm_loadu_ps (line + firstIndex);
                    second = _mm_loadu_ps (line + firstIndex + 1);
                }
                else
                {
                    __m128i following = _mm_add_epi32 (index, _mm_set1_epi32 (1));
                    following = _mm_andnot_si128 (_mm_cmpeq_epi32 (following, lengths), following);
                    alignas (16) int32_t here[4], there[4];
                    _mm_store_si128 (reinterpret_cast<__m128i*> (here), index);
                    _mm_store_si128 (reinterpret_cast<__m128i*> (there), following);
                    first = _mm_setr_ps (line[here[0]], line[here[1]], line[here[2]], line[here[3]]);
                    second = _mm_setr_ps (line[there[0]], line[there[1]], line[there[2]], line[there[3]]);
                }
                _mm_store_ps (lineValues[k] + g, _mm_add_ps (first, _mm_mul_ps (fraction, _mm_sub_ps (second, first))));
            }
        }

        // The damping, the one recursion from sample to sample, with the four lines in the
        // lanes of one register.
        for (int g = 0; g < padded; g += 4)
        {
            __m128 v0 = _mm_load_ps (lineValues[0] + g), v1 = _mm_load_ps (lineValues[1] + g);
            __m128 v2 = _mm_load_ps (lineValues[2] + g), v3 = _mm_load_ps (lineValues[3] + g);
            _MM_TRANSPOSE4_PS (v0, v1, v2, v3);
            const __m128 bySample[4] { v0, v1, v2, v3 };
            for (int j = 0; j < 4; ++j)
            {
                if (g + j < n)
                    damped = _mm_add_ps (_mm_mul_ps (bySample[j], keep), _mm_mul_ps (dampAmount, damped));
                _mm_store_ps (sampleValues + 4 * (g + j), g + j < n ? damped : _mm_setzero_ps());
            }
        }

        // Then four samples at a time, each lane one sample: the Householder reflection (each
        // line gets its own output minus half the sum), the stereo decode and the outputs, with
        // the scalar form's operations in its order.
        const __m128 halfGain = _mm_set1_ps (0.5f), outputGain = _mm_set1_ps (0.6f);
        const __m128 outerWidths = _mm_set1_ps (outerWidth);
        for (int g = 0; g < padded; g += 4)
        {
            __m128 w0 = _mm_load_ps (sampleValues + 4 * g), w1 = _mm_load_ps (sampleValues + 4 * g + 4);
            __m128 w2 = _mm_load_ps (sampleValues + 4 * g + 8), w3 = _mm_load_ps (sampleValues + 4 * g + 12);
            _MM_TRANSPOSE4_PS (w0, w1, w2, w3);
            const __m128 half = _mm_mul_ps (_mm_add_ps (_mm_add_ps (_mm_add_ps (w0, w1), w2), w3), halfGain);
            const __m128 p = _mm_load_ps (feed + g);
            _mm_store_ps (written[0] + g, _mm_add_ps (_mm_mul_ps (_mm_sub_ps (w0, half), feedbacks), p));
            _mm_store_ps (written[1] + g, _mm_add_ps (_mm_mul_ps (_mm_sub_ps (w1, half), feedbacks), p));
            _mm_store_ps (written[2] + g, _mm_add_ps (_mm_mul_ps (_mm_sub_ps (w2, half), feedbacks), p));
            _mm_store_ps (written[3] + g, _mm_add_ps (_mm_mul_ps (_mm_sub_ps (w3, half), feedbacks), p));

            const __m128 side = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (_mm_add_ps (w0, w2), w1), w3), outerWidths);
            const __m128 outLeft = _mm_mul_ps (_mm_add_ps (half, side), outputGain);
            const __m128 outRight = _mm_mul_ps (_mm_sub_ps (half, side), outputGain);
            const int at = start + g;
            if (g + 4 <= n)
            {
                _mm_storeu_ps (left + at, finite (outLeft));
                if (right != nullptr)
                    _mm_storeu_ps (right + at, finite (outRight));
                _mm_storeu_ps (shimmerIn + at, _mm_mul_ps (_mm_add_ps (outLeft, outRight), halfGain));
            }
            else
            {
                alignas (16) float leftOut[4], rightOut[4], mid[4];
                _mm_store_ps (leftOut, finite (outLeft));
                _mm_store_ps (rightOut, finite (outRight));
                _mm_store_ps (mid, _mm_mul_ps (_mm_add_ps (outLeft, outRight), halfGain));
                for (int j = 0; g + j < n; ++j)
                {
                    left[at + j] = leftOut[j];
                    if (right != nullptr)
                        right[at + j] = rightOut[j];
                    shimmerIn[at + j] = mid[j];
                }
            }
        }

        // The writes: four samples of a line at once where the ring does not end among them.
        for (size_t k = 0; k < lines.size(); ++k)
        {
            float* line = lines[k].data();
            const int length = static_cast<int> (lines[k].size());
            const float* values = written[k];
            int write = lineWrite[k];
            int i = 0;
            if (write + n <= length)
            {
                for (; i + 4 <= n; i += 4)
                    _mm_storeu_ps (line + write + i, _mm_load_ps (values + i));
                for (; i < n; ++i)
                    line[write + i] = values[i];
                write += n;
                if (write == length)
                    write = 0;
            }
            else
            {
                for (; i < n; ++i)
                {
                    line[write] = values[i];
                    if (++write == length)
                        write = 0;
                }
            }
            lineWrite[k] = write;
        }
        for (size_t k = 0; k < lfos.size(); ++k)
            lfos[k].phase = keptPhases[k];
    }

    _mm_storeu_ps (dampState.data(), damped);
}
#endif

void SpaceUnit::runChunk (float* left, float* right, int count) noexcept
{
    // Position in the return ring of the chunk's sample i (count <= returnDelay).
    const auto ringIndex = [this] (int i) {
        const int index = returnPosition + i;
        return index >= returnDelay ? index - returnDelay : index;
    };
#if defined(__SSE2__) || defined(_M_X64)
    runTankVector (left, right, count);
#else
    const auto [fb, d, outerWidth, preDelayWhole, preDelayFraction] = tankSettings();
    float* shimmerIn = shimmerBuffer.getWritePointer (0);
    const int preDelaySize = static_cast<int> (preDelayRing.size());
    float* const preDelayData = preDelayRing.data();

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

        float sines[numLines];
        for (size_t k = 0; k < lines.size(); ++k)
            sines[k] = sineOfCycle (lfos[k].phase);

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

        const float side = (w[0] + w[2] - w[1] - w[3]) * outerWidth;
        const float outLeft = (half + side) * 0.6f;
        const float outRight = (half - side) * 0.6f;
        left[i] = finiteOrZero (outLeft);
        if (right != nullptr)
            right[i] = finiteOrZero (outRight);
        shimmerIn[i] = (outLeft + outRight) * 0.5f;
    }
#endif

    if (shimmer > 0.001f)
    {
        shimmerShifter.process (shimmerBuffer.getArrayOfWritePointers(), 1, count, 1.0f);
        const float* shifted = shimmerBuffer.getReadPointer (0);
        int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
        const __m128 amounts = _mm_set1_ps (shimmer);
        const __m128 magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128 infinity = _mm_set1_ps (std::numeric_limits<float>::infinity());
        const auto finite = [&] (__m128 v) noexcept { return _mm_and_ps (v, _mm_cmplt_ps (_mm_and_ps (v, magnitudeMask), infinity)); };
        for (; i + 4 <= count; i += 4)
        {
            const __m128 v = _mm_mul_ps (_mm_loadu_ps (shifted + i), amounts);
            _mm_storeu_ps (left + i, finite (_mm_add_ps (_mm_loadu_ps (left + i), v)));
            if (right != nullptr)
                _mm_storeu_ps (right + i, finite (_mm_add_ps (_mm_loadu_ps (right + i), v)));
        }
#endif
        for (; i < count; ++i)
        {
            const float v = shifted[i] * shimmer;
            left[i] = finiteOrZero (left[i] + v);
            if (right != nullptr)
                right[i] = finiteOrZero (right[i] + v);
        }

        // The return's high-pass, a recursion from sample to sample, on its own and in locals
        // (the stores into the ring could otherwise be taken to change the state).
        int index = returnPosition;
        float highPassIn = returnHighPassInput, highPassOut = returnHighPassOutput;
        const float coefficient = returnHighPassCoefficient, amount = shimmer;
        float* const ring = shimmerReturn.data();
        for (int j = 0; j < count; ++j)
        {
            const float send = 0.45f * (shifted[j] * amount);
            highPassOut = coefficient * (highPassOut + send - highPassIn);
            highPassIn = send;
            ring[index] = highPassOut;
            if (++index == returnDelay)
                index = 0;
        }
        returnHighPassInput = highPassIn;
        returnHighPassOutput = highPassOut;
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
