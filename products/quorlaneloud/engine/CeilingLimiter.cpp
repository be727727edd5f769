#include "CeilingLimiter.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define QRL_LIMITER_SSE 1
#endif

namespace loud
{

void CeilingLimiter::prepare (double sampleRate, int newNumChannels)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    numChannels = std::clamp (newNumChannels, 1, 2);

    // About a millisecond of look-ahead; the hold covers the ramp plus a margin either side of
    // the peak, and the audio waits for the ramp, the trailing margin and the detector's centre.
    window = std::max (8, static_cast<int> (std::lround (0.001 * rate)));
    holdLength = window + 2 * margin;
    latency = window - 1 + margin + detectorCentre;
    releaseCoefficient = static_cast<float> (std::exp (-1.0 / (0.08 * rate)));

    // Prototype centred between taps 63 and 64; each phase is normalised to unity at DC. The
    // Kaiser window (beta 5) keeps the ripple small while the passband stays flat to about 0.45 of
    // the rate.
    constexpr int numTaps = numPhases * tapsPerPhase;
    const double beta = 5.0;
    auto bessel0 = [] (double x) {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 30; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    };
    double prototype[numTaps];
    for (int c = 0; c < numTaps; ++c)
    {
        const double t = (static_cast<double> (c) - (numTaps - 1) * 0.5) / numPhases;
        const double x = juce::MathConstants<double>::pi * t;
        const double sinc = std::sin (x) / x;
        const double r = (2.0 * c) / (numTaps - 1) - 1.0;
        prototype[c] = sinc * bessel0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / bessel0 (beta);
    }
    for (int p = 0; p < numPhases; ++p)
    {
        double sum = 0.0;
        for (int k = 0; k < tapsPerPhase; ++k)
            sum += prototype[p + numPhases * k];
        for (int k = 0; k < tapsPerPhase; ++k)
            coefficientsByTap[k][p] = static_cast<float> (prototype[p + numPhases * k] / sum);
    }
    for (int k = 0; k < tapsPerPhase; ++k)
    {
        tapBound[k] = 0.0f;
        for (int p = 0; p < numPhases; ++p)
            tapBound[k] = std::max (tapBound[k], std::abs (coefficientsByTap[k][p]));
    }
    // The two samples around the interval count as estimates of their own.
    tapBound[detectorCentre - 1] = std::max (tapBound[detectorCentre - 1], 1.0f);
    tapBound[detectorCentre] = std::max (tapBound[detectorCentre], 1.0f);

    delaySize = juce::nextPowerOfTwo (latency + 1);
    for (auto& line : delayLine)
        line.assign (static_cast<size_t> (delaySize), 0.0f);

    queueCapacity = holdLength + 1;
    queueIndex.assign (static_cast<size_t> (queueCapacity), 0);
    queueGain.assign (static_cast<size_t> (queueCapacity), 1.0f);
    averageRing.assign (static_cast<size_t> (window), 1.0f);

    reset();
}

void CeilingLimiter::reset() noexcept
{
    std::memset (history, 0, sizeof (history));
    historyStart = 0;
    for (auto& line : delayLine)
        std::fill (line.begin(), line.end(), 0.0f);
    delayWrite = 0;
    queueHead = queueCount = 0;
    sampleCounter = 0;
    std::fill (averageRing.begin(), averageRing.end(), 1.0f);
    averageWrite = 0;
    averageSum = static_cast<double> (window);
    samplesSinceResum = 0;
    releasedGain = 1.0f;
    steadyRun = window;
    resting = atRest();
    restingGain = 1.0f;
    minGain.store (1.0f, std::memory_order_relaxed);
}

void CeilingLimiter::setCeiling (float linearCeiling) noexcept
{
    ceiling = std::clamp (ndsp::finiteOrZero (linearCeiling), 1.0e-6f, 1.0f);
    detectorCeiling = ceiling * detectorMargin;
}

void CeilingLimiter::screenAhead (const float (&input)[2][screenChunk], int channels, int count, bool (&quiet)[screenChunk]) const noexcept
{
    // Every phase estimate is a sum of weight x input, so it is at most the sum of tapBound x
    // |input| (plus the float rounding of 24 products and sums, under 24 ulp); tapBound is at
    // least 1 at the two samples around the interval, so they are covered too. Through three
    // points in [0, v] the parabola rises at most 4/3 v within the points' span (the worst case
    // is the unequal 1/16 + 1/8 spacing at either end; equal spacing gives 9/8), and its float
    // evaluation adds well under 1e-4 v. This bound's own float sums may fall short by a few ulp.
    // A 1e-3 allowance covers all the rounding: a bound under the detector's ceiling means
    // requiredGain would return exactly 1.
    constexpr int past = tapsPerPhase - 1;

    if (! screening)
    {
        std::fill (std::begin (quiet), std::end (quiet), false);
        return;
    }

    alignas (16) float bound[screenChunk] {};
    for (int ch = 0; ch < channels; ++ch)
    {
        // The window's magnitudes oldest first: the last 23 inputs, then the chunk.
        alignas (16) float magnitude[past + screenChunk + 3] {};
        for (int j = 0; j < past; ++j)
            magnitude[j] = std::abs (history[ch][historyStart + past - 1 - j]);
        for (int i = 0; i < count; ++i)
            magnitude[past + i] = std::abs (input[ch][i]);

        // Sample i's window ends at magnitude[past + i]; four consecutive samples per register.
        for (int i = 0; i < count; i += 4)
        {
#if QRL_LIMITER_SSE
            __m128 acc = _mm_setzero_ps();
            for (int k = 0; k < tapsPerPhase; ++k)
                acc = _mm_add_ps (acc, _mm_mul_ps (_mm_set1_ps (tapBound[k]), _mm_loadu_ps (magnitude + past + i - k)));
            _mm_store_ps (bound + i, _mm_max_ps (acc, _mm_load_ps (bound + i)));
#else
            for (int n = i; n < std::min (i + 4, count); ++n)
            {
                float sum = 0.0f;
                for (int k = 0; k < tapsPerPhase; ++k)
                    sum += tapBound[k] * magnitude[past + n - k];
                bound[n] = std::max (bound[n], sum);
            }
#endif
        }
    }
    for (int i = 0; i < count; ++i)
        quiet[i] = bound[i] * (parabolaRise * roundingAllowance) < detectorCeiling;
}

float CeilingLimiter::requiredGain (int channels) noexcept
{
    // The interval between the samples 11 and 12 behind the newest: the two samples and the eight
    // phases between them, in order of position (phase p lies (95.5 - p) / 8 samples behind).
    static constexpr float positions[numPhases + 2] { 0.0f,       1.0f / 16, 3.0f / 16,  5.0f / 16, 7.0f / 16,
                                                      9.0f / 16,  11.0f / 16, 13.0f / 16, 15.0f / 16, 1.0f };
    float peak = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* h = history[ch] + historyStart;
        float values[numPhases + 2];
        values[0] = std::abs (h[detectorCentre - 1]);
        values[numPhases + 1] = std::abs (h[detectorCentre]);
#if QRL_LIMITER_SSE
        // Each lane sums its phase's taps in the same order as a scalar loop would, so the
        // estimates are the same floats, eight phases in two registers at once.
        __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps();
        for (int k = 0; k < tapsPerPhase; ++k)
        {
            const __m128 x = _mm_set1_ps (h[k]);
            low = _mm_add_ps (low, _mm_mul_ps (_mm_load_ps (coefficientsByTap[k]), x));
            high = _mm_add_ps (high, _mm_mul_ps (_mm_load_ps (coefficientsByTap[k] + 4), x));
        }
        const __m128 signBit = _mm_set1_ps (-0.0f);
        low = _mm_andnot_ps (signBit, low);
        high = _mm_andnot_ps (signBit, high);
        // values[numPhases - p] holds phase p: both halves reversed, the high phases first.
        _mm_storeu_ps (values + 1, _mm_shuffle_ps (high, high, _MM_SHUFFLE (0, 1, 2, 3)));
        _mm_storeu_ps (values + 5, _mm_shuffle_ps (low, low, _MM_SHUFFLE (0, 1, 2, 3)));
#else
        for (int p = 0; p < numPhases; ++p)
        {
            float y = 0.0f;
            for (int k = 0; k < tapsPerPhase; ++k)
                y += coefficientsByTap[k][p] * h[k];
            values[numPhases - p] = std::abs (y);
        }
#endif

        // No point and no parabola through them reaches 4/3 of the largest point (see
        // screenAhead): when that stays under the ceiling this channel cannot ask for a cut, and
        // leaving its peak out changes neither a cut the other channel asks for nor a gain of 1.
        if (screening)
        {
            float largest = 0.0f;
            for (float v : values)
                largest = std::max (largest, v);
            if (largest * (parabolaRise * roundingAllowance) < detectorCeiling)
                continue;
        }

        // The first of equal largest points, chosen without branches (noise makes them random).
        int best = 0;
        float bestValue = values[0];
        for (int i = 1; i < numPhases + 2; ++i)
        {
            const bool larger = values[i] > bestValue;
            best = larger ? i : best;
            bestValue = larger ? values[i] : bestValue;
        }
        peak = std::max (peak, bestValue);

        // Between the points the waveform can rise a little higher still; the parabola through the
        // largest point and its neighbours finds the top of a peak between them.
        const int mid = std::clamp (best, 1, numPhases);
        const float t0 = positions[mid - 1], t1 = positions[mid], t2 = positions[mid + 1];
        const float v0 = values[mid - 1], v1 = values[mid], v2 = values[mid + 1];
        const float d01 = (v1 - v0) / (t1 - t0), d12 = (v2 - v1) / (t2 - t1);
        const float curvature = (d12 - d01) / (t2 - t0);
        if (curvature < 0.0f)
        {
            const float top = 0.5f * (t0 + t1) - d01 / (2.0f * curvature);
            if (top > t0 && top < t2)
            {
                const float x = top - t1;
                const float slope = d01 + curvature * (t1 - t0);
                peak = std::max (peak, v1 + slope * x + curvature * x * x);
            }
        }
    }
    return peak > detectorCeiling ? detectorCeiling / peak : 1.0f;
}

float CeilingLimiter::slidingMinimum (float value) noexcept
{
    const int64_t now = sampleCounter++;

    // Entries older than the hold fall out at the front.
    while (queueCount > 0 && queueIndex[static_cast<size_t> (queueHead)] <= now - holdLength)
    {
        queueHead = queueHead + 1 == queueCapacity ? 0 : queueHead + 1;
        --queueCount;
    }
    // Entries at or above the new value can never be the minimum again.
    while (queueCount > 0)
    {
        const int back = wrapQueue (queueHead + queueCount - 1);
        if (queueGain[static_cast<size_t> (back)] < value)
            break;
        --queueCount;
    }
    const int slot = wrapQueue (queueHead + queueCount);
    queueIndex[static_cast<size_t> (slot)] = now;
    queueGain[static_cast<size_t> (slot)] = value;
    ++queueCount;

    return queueGain[static_cast<size_t> (queueHead)];
}

bool CeilingLimiter::atRest() const noexcept
{
    // With nothing held below 1 (the queue's front is its smallest gain and none is ever above 1),
    // a release back at exactly 1 (a stalled recovery takes the hold, so nothing else stays put),
    // a ring holding only that gain and a sum equal to the ring's exact sum, a step of the general
    // path changes none of the gain state.
    return steadyRun >= window
        && releasedGain == 1.0f
        && averageSum == static_cast<double> (window) * static_cast<double> (releasedGain)
        && (queueCount == 0 || queueGain[static_cast<size_t> (queueHead)] == 1.0f);
}

void CeilingLimiter::restFor (int steps) noexcept
{
    // What `steps` calls of slidingMinimum (1) leave: the one newest entry. The release, the
    // ring's values and their sum stay (a rebuild of the sum from the ring gives the same sum);
    // the ring's write position and the rebuild's countdown move on.
    sampleCounter += steps;
    queueHead = 0;
    queueCount = 1;
    queueIndex[0] = sampleCounter - 1;
    queueGain[0] = 1.0f;
    averageWrite = (averageWrite + steps) % window;
    samplesSinceResum = (samplesSinceResum + steps) % 4096;
}

float CeilingLimiter::rampGain() const noexcept
{
    float gain = static_cast<float> (averageSum / static_cast<double> (window));
    if (releasedGain >= 1.0f && gain > 0.9999999f)
        gain = 1.0f;
    return std::min (gain, 1.0f);
}

void CeilingLimiter::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (numChannels == 0)
        return;

    const int channels = std::min (buffer.getNumChannels(), numChannels);
    const int numSamples = buffer.getNumSamples();
    const int delayMask = delaySize - 1;
    float blockMin = 1.0f;

    for (int start = 0; start < numSamples; start += screenChunk)
    {
        const int count = std::min (screenChunk, numSamples - start);
        float input[2][screenChunk];
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* x = buffer.getReadPointer (ch) + start;
            for (int i = 0; i < count; ++i)
                input[ch][i] = std::clamp (ndsp::finiteOrZero (x[i]), -1.0e9f, 1.0e9f);
        }
        bool quiet[screenChunk];
        screenAhead (input, channels, count, quiet);

        for (int j = 0; j < count; ++j)
        {
            const int i = start + j;
            if (quiet[j] && resting)
            {
                // A run of quiet samples at rest: only the clocks move and the delayed audio
                // passes at the resting gain.
                int run = 1;
                while (j + run < count && quiet[j + run])
                    ++run;

                for (int t = std::max (0, run - tapsPerPhase); t < run; ++t)
                {
                    const int slot = (historyStart + tapsPerPhase - 1 - t % tapsPerPhase) % tapsPerPhase;
                    for (int ch = 0; ch < channels; ++ch)
                    {
                        history[ch][slot] = input[ch][j + t];
                        history[ch][slot + tapsPerPhase] = input[ch][j + t];
                    }
                }
                historyStart = (historyStart + tapsPerPhase - run % tapsPerPhase) % tapsPerPhase;

                blockMin = std::min (blockMin, restingGain);
                for (int ch = 0; ch < channels; ++ch)
                {
                    float* line = delayLine[ch].data();
                    float* out = buffer.getWritePointer (ch) + i;
                    for (int t = 0; t < run; ++t)
                    {
                        const int write = (delayWrite + t) & delayMask;
                        line[write] = input[ch][j + t];
                        out[t] = std::clamp (line[(write - latency) & delayMask] * restingGain, -ceiling, ceiling);
                    }
                }
                delayWrite = (delayWrite + run) & delayMask;
                restFor (run);
                j += run - 1;
                continue;
            }

            historyStart = historyStart == 0 ? tapsPerPhase - 1 : historyStart - 1;
            for (int ch = 0; ch < channels; ++ch)
            {
                history[ch][historyStart] = input[ch][j];
                history[ch][historyStart + tapsPerPhase] = input[ch][j];
            }

            const float held = slidingMinimum (quiet[j] ? 1.0f : requiredGain (channels));

            // Falls at once, recovers over the release time; never above what the hold allows.
            const float previousGain = releasedGain;
            releasedGain = held < releasedGain ? held : held + (releasedGain - held) * releaseCoefficient;
            // Close to the hold the float step rounds back to where it was (just under 1 after
            // any reduction) and the recovery would stall there for good; the hold is taken then.
            if (releasedGain == previousGain && held > previousGain)
                releasedGain = held;
            steadyRun = releasedGain == previousGain ? std::min (steadyRun + 1, window) : 1;
            averageSum += static_cast<double> (releasedGain) - static_cast<double> (averageRing[static_cast<size_t> (averageWrite)]);
            averageRing[static_cast<size_t> (averageWrite)] = releasedGain;
            averageWrite = averageWrite + 1 == window ? 0 : averageWrite + 1;

            // The running sum drifts by rounding; rebuild it now and then so a long run stays exact
            // enough that a gain of 1 remains exactly 1.
            if (++samplesSinceResum >= 4096)
            {
                samplesSinceResum = 0;
                averageSum = 0.0;
                for (float g : averageRing)
                    averageSum += static_cast<double> (g);
            }

            const float gain = rampGain();
            blockMin = std::min (blockMin, gain);
            // Rest steps keep every condition of atRest, so it is decided here, once per step of
            // the general path.
            resting = atRest();
            restingGain = gain;

            const int readPos = (delayWrite - latency) & delayMask;
            for (int ch = 0; ch < channels; ++ch)
            {
                auto& line = delayLine[ch];
                line[static_cast<size_t> (delayWrite)] = history[ch][historyStart];
                const float out = line[static_cast<size_t> (readPos)] * gain;
                // The ramp guarantees the sample peaks; the clamp only catches float rounding.
                buffer.getWritePointer (ch)[i] = std::clamp (out, -ceiling, ceiling);
            }
            delayWrite = (delayWrite + 1) & delayMask;
        }
    }

    // Channels the limiter was not prepared for carry nothing.
    for (int ch = channels; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    minGain.store (blockMin, std::memory_order_relaxed);
}

} // namespace loud
