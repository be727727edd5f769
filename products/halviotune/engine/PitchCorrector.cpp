#include "PitchCorrector.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define HTUNE_HAS_SSE2 1
#endif

namespace htune
{

namespace
{
    constexpr float yinThreshold = 0.15f;
    constexpr float worstAcceptedDifference = 0.55f;
    constexpr float silenceRms = 1.0e-4f;
    constexpr float periodSmoothing = 0.3f;
    constexpr float detectorFloorHz = 70.0f;   // the widest range, sizing the detector buffers
    constexpr float liveFloorHz = 110.0f;
    constexpr float ceilingHz = 900.0f;
    constexpr double humanizeRampSeconds = 0.35;

    // Scale membership per semitone above the key.
    constexpr uint8_t majorSteps[12] = { 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1 };
    constexpr uint8_t minorSteps[12] = { 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0 };

    bool isHeld (const uint64_t (&held)[2], int note) noexcept
    {
        if (note < 0 || note > 127)
            return false;
        return ((held[note >> 6] >> (note & 63)) & 1u) != 0;
    }

    int roundHalfAwayFromZero (double x) noexcept
    {
        return (int) std::round (x);
    }
}

#if HTUNE_HAS_SSE2 && defined(__GNUC__)
 #include <immintrin.h>
 #define HTUNE_HAS_AVX2_PATH 1

namespace
{
    // Eight lanes, two accumulators; chosen at run time on processors that have AVX2 and FMA.
    __attribute__ ((target ("avx2,fma"))) float sumOfSquaredDifferencesAvx2 (const float* a, const float* b, int count) noexcept
    {
        int i = 0;
        __m256 acc0 = _mm256_setzero_ps();
        __m256 acc1 = _mm256_setzero_ps();
        for (; i + 16 <= count; i += 16)
        {
            const __m256 d0 = _mm256_sub_ps (_mm256_loadu_ps (a + i), _mm256_loadu_ps (b + i));
            const __m256 d1 = _mm256_sub_ps (_mm256_loadu_ps (a + i + 8), _mm256_loadu_ps (b + i + 8));
            acc0 = _mm256_fmadd_ps (d0, d0, acc0);
            acc1 = _mm256_fmadd_ps (d1, d1, acc1);
        }
        const __m256 sum = _mm256_add_ps (acc0, acc1);
        const __m128 half = _mm_add_ps (_mm256_castps256_ps128 (sum), _mm256_extractf128_ps (sum, 1));
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, half);
        float total = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
        for (; i < count; ++i)
        {
            const float d = a[i] - b[i];
            total += d * d;
        }
        return total;
    }

    const bool cpuHasAvx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}
#endif

float PitchCorrector::sumOfSquaredDifferences (const float* a, const float* b, int count) noexcept
{
#if HTUNE_HAS_AVX2_PATH
    if (cpuHasAvx2)
        return sumOfSquaredDifferencesAvx2 (a, b, count);
#endif

    int i = 0;
    float total = 0.0f;

#if HTUNE_HAS_SSE2
    __m128 acc0 = _mm_setzero_ps();
    __m128 acc1 = _mm_setzero_ps();
    for (; i + 8 <= count; i += 8)
    {
        const __m128 d0 = _mm_sub_ps (_mm_loadu_ps (a + i), _mm_loadu_ps (b + i));
        const __m128 d1 = _mm_sub_ps (_mm_loadu_ps (a + i + 4), _mm_loadu_ps (b + i + 4));
        acc0 = _mm_add_ps (acc0, _mm_mul_ps (d0, d0));
        acc1 = _mm_add_ps (acc1, _mm_mul_ps (d1, d1));
    }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, _mm_add_ps (acc0, acc1));
    total = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
#endif

    for (; i < count; ++i)
    {
        const float d = a[i] - b[i];
        total += d * d;
    }
    return total;
}

void PitchCorrector::prepare (double newSampleRate, int newNumChannels, int maxBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    numChannels = newNumChannels < 1 ? 1 : std::min (newNumChannels, 2);
    maxFrequency = ceilingHz;
    minLag = std::max (2, (int) std::floor (sampleRate / ceilingHz));

    const int widestLag = (int) std::ceil (sampleRate / detectorFloorHz);
    uint32_t v = (uint32_t) (6 * widestLag + 7 + std::max (0, maxBlockSize));
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    ringMask = (int) v;
    ringSize = ringMask + 1;

    for (int ch = 0; ch < 2; ++ch)
    {
        const size_t length = ch < numChannels ? (size_t) ringSize : 0;
        inputRing[(size_t) ch].assign (length, 0.0f);
        outputRing[(size_t) ch].assign (length, 0.0f);
    }
    analysisRing.assign ((size_t) ringSize, 0.0f);
    detectorFrame.assign ((size_t) (2 * widestLag + 4), 0.0f);
    differenceFunction.assign ((size_t) (widestLag + 4), 0.0f);
    lagDifferenceScratch.assign ((size_t) (widestLag + 4), 0.0);
    runningSumScratch.assign ((size_t) (widestLag + 4), 0.0);
    // The correlation of the frame's first half with the whole frame needs no wrap for lags up to
    // the half's length when the transform is at least as long as the frame.
    const int correlationOrder = juce::jmax (4, juce::roundToInt (std::ceil (std::log2 ((double) (2 * widestLag + 4)))));
    correlationFft = std::make_unique<ndsp::Fft> (correlationOrder);
    correlationHead.assign ((size_t) (2 * correlationFft->getSize()), 0.0f);
    correlationFrame.assign ((size_t) (2 * correlationFft->getSize()), 0.0f);
    // A grain's half-length is the smoothed period, which the detector keeps within its lags.
    grainWindow.assign ((size_t) (2 * widestLag + 8), 0.0f);
    grainWindowHalf = -1;

    updateDetectorRange();
    reset();
}

void PitchCorrector::updateDetectorRange() noexcept
{
    minFrequency = liveTracking ? liveFloorHz : detectorFloorHz;
    maxLag = (int) std::ceil (sampleRate / (double) minFrequency);
    analysisWindow = 2 * maxLag;
    lookahead = (int) std::ceil ((double) maxLag * (liveTracking ? 1.6 : 2.4)) + 4;
    hopSize = std::max (128, maxLag / 2);
}

void PitchCorrector::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        std::fill (inputRing[(size_t) ch].begin(), inputRing[(size_t) ch].end(), 0.0f);
        std::fill (outputRing[(size_t) ch].begin(), outputRing[(size_t) ch].end(), 0.0f);
    }
    std::fill (analysisRing.begin(), analysisRing.end(), 0.0f);

    writePosition = 0;
    readPosition = 0;
    hopCounter = 0;
    voiced = false;
    confidence = 0.0f;
    detectedNote = targetNote = glidedTarget = 60.0f;
    humanizeRamp = 0.0f;
    effectiveAmount = correctAmount;
    lastTargetNote = -1;
    smoothedPeriod = (float) (sampleRate / 160.0);
    nextGrainPosition = (double) lookahead;
    haveGrainCentre = false;
    lastGrainCentre = 0.0;
    publish();
}

void PitchCorrector::publish() noexcept
{
    publishedVoiced.store (voiced, std::memory_order_relaxed);
    publishedConfidence.store (confidence, std::memory_order_relaxed);
    publishedDetectedNote.store (detectedNote, std::memory_order_relaxed);
    publishedTargetNote.store (targetNote, std::memory_order_relaxed);
}

void PitchCorrector::capEffectiveAmount (float limit) noexcept
{
    effectiveAmount = std::min (effectiveAmount, limit);
}

bool PitchCorrector::isInScale (int note) const noexcept
{
    const int pitchClass = (((note - key) % 12) + 12) % 12;
    switch (scaleMode)
    {
        case major:  return majorSteps[pitchClass] != 0;
        case minor:  return minorSteps[pitchClass] != 0;
        case custom: return (customScaleMask & 0xFFFu) == 0 || ((customScaleMask >> pitchClass) & 1u) != 0;
        default:     return true;
    }
}

float PitchCorrector::chooseTargetNote (float detected) const noexcept
{
    const int nearest = roundHalfAwayFromZero (detected);

    if (midiTargets && (heldNotes[0] != 0 || heldNotes[1] != 0))
    {
        if (isHeld (heldNotes, nearest))
            return (float) nearest;

        for (int d = 1; d <= 60; ++d)
        {
            const bool downHeld = isHeld (heldNotes, nearest - d);
            const bool upHeld = isHeld (heldNotes, nearest + d);
            if (downHeld)
                return (float) ((upHeld && (float) nearest < detected) ? nearest + d : nearest - d);
            if (upHeld)
                return (float) (nearest + d);
        }
        return (float) nearest;
    }

    if (isInScale (nearest))
        return (float) nearest;

    for (int d = 1; d <= 6; ++d)
    {
        if (isInScale (nearest - d))
            return (float) (nearest - d);
        if (isInScale (nearest + d))
            return (float) (nearest + d);
    }
    return (float) nearest;
}

float PitchCorrector::normalisedDifference (int tau) noexcept
{
    const int half = analysisWindow / 2;
    const float* frame = detectorFrame.data();

    while (differenceComputedUpTo < tau)
    {
        const int t = ++differenceComputedUpTo;
        const double d = (double) sumOfSquaredDifferences (frame, frame + t, half);
        differenceRunningSum += d;
        differenceFunction[(size_t) t] = differenceRunningSum > 0.0 ? (float) ((double) t * d / differenceRunningSum) : 1.0f;
    }
    return differenceFunction[(size_t) tau];
}

void PitchCorrector::computeWholeDifference() noexcept
{
    // d(t) = sum over j < half of (x[j] - x[j + t])^2 = e(0) + e(t) - 2 r(t), with e(t) the energy
    // of the half-length window starting at t and r(t) the correlation of the first half with the
    // frame shifted by t; the correlations of all lags come from one product of spectra.
    const int half = analysisWindow / 2;
    const int size = correlationFft->getSize();
    const float* frame = detectorFrame.data();
    float* head = correlationHead.data();
    float* whole = correlationFrame.data();

    // A forward transform reads only the first `size` values, so only those past the copied
    // samples need clearing; it overwrites the rest with its bins.
    const int wholeLength = std::min (2 * half + 1, analysisWindow);
    std::copy (frame, frame + half, head);
    std::fill (head + half, head + size, 0.0f);
    std::copy (frame, frame + wholeLength, whole);
    std::fill (whole + wholeLength, whole + size, 0.0f);

    correlationFft->performRealOnlyForwardTransform (head, true);
    correlationFft->performRealOnlyForwardTransform (whole, true);
    for (int k = 0; k <= size / 2; ++k)
    {
        const float ar = head[2 * k], ai = head[2 * k + 1];
        const float br = whole[2 * k], bi = whole[2 * k + 1];
        whole[2 * k] = ar * br + ai * bi;
        whole[2 * k + 1] = ar * bi - ai * br;
    }
    correlationFft->performRealOnlyInverseTransform (whole);

    double headEnergy = 0.0;
    for (int j = 0; j < half; ++j)
        headEnergy += (double) frame[j] * (double) frame[j];

    // The running sums go lag after lag; the divisions, which do not depend on one another, then
    // run two to a register.
    const int lastLag = std::min (maxLag, analysisWindow - half);
    double* lagDifference = lagDifferenceScratch.data();
    double* runningSum = runningSumScratch.data();
    double shiftedEnergy = headEnergy;
    for (int t = 1; t <= lastLag; ++t)
    {
        const double leaving = frame[t - 1], entering = frame[t + half - 1];
        shiftedEnergy += entering * entering - leaving * leaving;
        const double d = std::max (0.0, headEnergy + shiftedEnergy - 2.0 * (double) whole[t]);
        differenceRunningSum += d;
        lagDifference[t] = d;
        runningSum[t] = differenceRunningSum;
    }

    float* difference = differenceFunction.data();
    int t = 1;
#if HTUNE_HAS_SSE2
    const __m128d zero = _mm_setzero_pd();
    const __m128d pairStep = _mm_set1_pd (2.0);
    __m128d lags = _mm_setr_pd (1.0, 2.0);
    for (; t + 2 <= lastLag + 1; t += 2, lags = _mm_add_pd (lags, pairStep))
    {
        const __m128d sums = _mm_loadu_pd (runningSum + t);
        const __m128d ratio = _mm_div_pd (_mm_mul_pd (lags, _mm_loadu_pd (lagDifference + t)), sums);
        const __m128d positive = _mm_cmpgt_pd (sums, zero);
        const __m128 narrowed = _mm_cvtpd_ps (ratio);
        alignas (16) float values[4];
        _mm_store_ps (values, narrowed);
        const int mask = _mm_movemask_pd (positive);
        difference[t] = (mask & 1) != 0 ? values[0] : 1.0f;
        difference[t + 1] = (mask & 2) != 0 ? values[1] : 1.0f;
    }
#endif
    for (; t <= lastLag; ++t)
        difference[t] = runningSum[t] > 0.0 ? (float) ((double) t * lagDifference[t] / runningSum[t]) : 1.0f;
    differenceComputedUpTo = lastLag;
}

bool PitchCorrector::frameIsAboveSilence (const float* frame, int length) noexcept
{
    // The gate is the frame's RMS against the silence floor, its energy summed in double sample
    // after sample. Four partial sums are far quicker and differ from that sum by a relative
    // 1e-12 at most (each square is exact in double); only a frame whose energy lies within a
    // relative 1e-9 of the floor, where the two could decide differently, is summed again in order.
    double partial[4] {};
    int i = 0;
    for (; i + 4 <= length; i += 4)
        for (int lane = 0; lane < 4; ++lane)
            partial[lane] += (double) frame[i + lane] * (double) frame[i + lane];
    for (; i < length; ++i)
        partial[0] += (double) frame[i] * (double) frame[i];
    const double quick = (partial[0] + partial[1]) + (partial[2] + partial[3]);

    const double floorEnergy = (double) silenceRms * (double) silenceRms * (double) length;
    if (quick > floorEnergy * (1.0 + 1.0e-9))
        return true;
    if (quick < floorEnergy * (1.0 - 1.0e-9))
        return false;

    double energy = 0.0;
    for (i = 0; i < length; ++i)
        energy += (double) frame[i] * (double) frame[i];
    return std::sqrt (energy / length) >= silenceRms;
}

void PitchCorrector::detectPitch() noexcept
{
    if (writePosition < analysisWindow)
        return;

    // The latest window of the channel mean, oldest first.
    const int64_t first = writePosition - analysisWindow;
    const int start = (int) (first & ringMask);
    const int beforeWrap = std::min (analysisWindow, ringSize - start);
    float* frame = detectorFrame.data();
    std::copy_n (analysisRing.data() + start, beforeWrap, frame);
    std::copy_n (analysisRing.data(), analysisWindow - beforeWrap, frame + beforeWrap);

    if (! frameIsAboveSilence (frame, analysisWindow))
    {
        voiced = false;
        confidence = 0.0f;
        return;
    }

    auto reject = [this]
    {
        confidence *= 0.5f;
        voiced = false;
    };

    differenceFunction[0] = 1.0f;
    differenceComputedUpTo = 0;
    differenceRunningSum = 0.0;
    computeWholeDifference();

    // The transform fills in every lag the searches below look at; the call only matters if it
    // ever stops short. The searches then read the table through a local pointer, so that their
    // running values stay in registers instead of going through memory on every lag.
    normalisedDifference (maxLag);
    const float* difference = differenceFunction.data();

    int tau = -1;
    for (int t = 1; t <= maxLag; ++t)
    {
        const float value = difference[t];
        if (t >= minLag && value < yinThreshold && value < difference[t - 1])
        {
            tau = t;
            break;
        }
    }

    float best = 1.0f;
    if (tau > 0)
    {
        // Walk down to the bottom of the dip.
        while (tau < maxLag && difference[tau + 1] < difference[tau])
            ++tau;
        best = difference[tau];
    }
    else
    {
        if (minLag > maxLag)
            return reject();

        // The first lag of the smallest value below 1: the smallest first (four lanes, with
        // values not below 1, NaN included, counted as 1), then where it first occurs.
        int t = minLag;
#if HTUNE_HAS_SSE2
        const __m128 ceiling = _mm_set1_ps (1.0f);
        __m128 smallest = ceiling;
        for (; t + 4 <= maxLag + 1; t += 4)
        {
            const __m128 values = _mm_loadu_ps (difference + t);
            const __m128 below = _mm_cmplt_ps (values, ceiling);
            smallest = _mm_min_ps (smallest, _mm_or_ps (_mm_and_ps (below, values), _mm_andnot_ps (below, ceiling)));
        }
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, smallest);
        best = std::min (std::min (lanes[0], lanes[1]), std::min (lanes[2], lanes[3]));
#endif
        for (; t <= maxLag; ++t)
            if (difference[t] < best)
                best = difference[t];

        if (! (best < 1.0f))
            return reject();
        for (t = minLag; t <= maxLag; ++t)
            if (difference[t] == best)
            {
                tau = t;
                break;
            }
    }

    if (! (best <= worstAcceptedDifference))
        return reject();

    double lag = (double) tau;
    if (tau > minLag && tau < maxLag)
    {
        const double a = normalisedDifference (tau - 1);
        const double c = normalisedDifference (tau + 1);
        const double den = c + a - 2.0 * (double) best;
        if (std::abs (den) > 1.0e-9)
            lag = (double) tau + 0.5 * (a - c) / den;
    }

    const double frequency = sampleRate / std::max (lag, 1.0);
    if (! (frequency >= (double) minFrequency && frequency <= (double) maxFrequency))
        return reject();

    voiced = true;
    confidence = std::clamp (1.0f - best, 0.0f, 1.0f);
    smoothedPeriod += ((float) lag - smoothedPeriod) * periodSmoothing;
    detectedNote = (float) (12.0 * std::log2 (frequency / 440.0) + 69.0);
}

void PitchCorrector::placeGrain (int channels, float periodAtBlockStart) noexcept
{
    // The grain is cut from the input around the period multiple nearest to its output position.
    // Counting that multiple from the previous grain's centre (rather than from sample 0) keeps
    // consecutive grains on the same waveform cycle when the period estimate moves; counted from
    // 0, a small change of period times a large multiple would jump the centre by whole cycles.
    const double period = std::max (1.0, (double) smoothedPeriod);
    double centre;
    if (haveGrainCentre)
        centre = lastGrainCentre + period * std::round ((nextGrainPosition - lastGrainCentre) / period);
    else
        centre = period * std::round (nextGrainPosition / period);
    lastGrainCentre = centre;
    haveGrainCentre = true;

    const int half = std::min ((int) std::floor (periodAtBlockStart), ((int) grainWindow.size() - 1) / 2);
    if (half < 2)
        return;

    if (half != grainWindowHalf)
    {
        const double step = juce::MathConstants<double>::pi / (double) half;
        for (int m = 0; m <= 2 * half; ++m)
            grainWindow[(size_t) m] = (float) (0.5 - 0.5 * std::cos (step * (double) m));
        grainWindowHalf = half;
    }

    const int64_t base = std::llround (nextGrainPosition);
    const int64_t newestWritten = writePosition - 1;
    const int64_t oldestKept = writePosition - ringSize;   // positions at or below were overwritten
    const float* window = grainWindow.data() + half;
    const float* in[2] = { inputRing[0].data(), channels > 1 ? inputRing[1].data() : nullptr };
    float* out[2] = { outputRing[0].data(), channels > 1 ? outputRing[1].data() : nullptr };

    // Output positions before the read position were already played: start past them.
    const int firstK = (int) std::max ((int64_t) -half, std::min ((int64_t) half + 1, readPosition - base));

    for (int k = firstK; k <= half; ++k)
    {
        const int64_t o = base + k;

        const double t = (double) grainRate * (double) k + centre;
        const double floorT = std::floor (t);
        const int64_t n = (int64_t) floorT;
        // Taps whose source is not written yet would read audio a whole ring old.
        if (n + 1 > newestWritten || n <= oldestKept)
            continue;

        const float frac = (float) (t - floorT);
        const float w = window[k];
        const int i0 = (int) (n & ringMask);
        const int i1 = (int) ((n + 1) & ringMask);
        const int io = (int) (o & ringMask);

        const float left0 = in[0][i0];
        out[0][io] += w * (left0 + (in[0][i1] - left0) * frac);
        if (channels > 1)
        {
            const float right0 = in[1][i0];
            out[1][io] += w * (right0 + (in[1][i1] - right0) * frac);
        }
    }
}

void PitchCorrector::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (ringSize == 0)
        return;

    const int channels = std::min (buffer.getNumChannels(), numChannels);
    const int numSamples = buffer.getNumSamples();
    if (channels <= 0 || numSamples <= 0)
        return;

    float* data[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };
    const float periodAtBlockStart = smoothedPeriod;
    const double halfSpan = (double) periodAtBlockStart;
    const float inverseChannels = 1.0f / (float) channels;
    const float rampStep = (float) ((double) hopSize / (sampleRate * humanizeRampSeconds));
    bool detectionChanged = false;

    // The shift only moves when a detection hop lands, so its power of two is worked out again
    // only when its value changes rather than on every sample.
    float ratioShift = 0.0f;
    float ratio = 1.0f;   // exp2 (0), clamped

    for (int i = 0; i < numSamples; ++i)
    {
        const int writeIndex = (int) (writePosition & ringMask);
        float sum = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
        {
            // A non-finite input is recorded as silence so that it cannot linger in the rings.
            const float x = std::isfinite (data[ch][i]) ? data[ch][i] : 0.0f;
            inputRing[(size_t) ch][(size_t) writeIndex] = x;
            sum += x;
        }
        analysisRing[(size_t) writeIndex] = sum * inverseChannels;
        ++hopCounter;
        ++writePosition;

        if (hopCounter >= hopSize)
        {
            hopCounter = 0;
            detectPitch();
            detectionChanged = true;

            if (voiced)
            {
                const float target = forcedNote >= 0.0f ? forcedNote : chooseTargetNote (detectedNote);
                glidedTarget = (glidedTarget - target) * glideCoefficient + target;
                targetNote = target;

                if ((int) target == lastTargetNote)
                {
                    humanizeRamp = std::min (1.0f, humanizeRamp + rampStep);
                }
                else
                {
                    lastTargetNote = (int) target;
                    humanizeRamp = 0.0f;
                }
                effectiveAmount = (1.0f - humanize * 0.75f * humanizeRamp) * correctAmount;
            }
        }

        if (writePosition <= lookahead)
        {
            for (int ch = 0; ch < channels; ++ch)
                data[ch][i] = 0.0f;
            continue;
        }

        const float shift = effectiveAmount * (glidedTarget - detectedNote) / 12.0f;
        if (! (shift == ratioShift))
        {
            ratioShift = shift;
            ratio = std::clamp (std::exp2 (shift), 1.0f / maxShiftRatio, maxShiftRatio);
        }
        const double spacing = std::max ((double) (smoothedPeriod / ratio), 2.0);

        while ((double) readPosition >= nextGrainPosition - halfSpan
               && (double) (writePosition - 2) > nextGrainPosition + halfSpan)
        {
            placeGrain (channels, periodAtBlockStart);
            nextGrainPosition += spacing;
        }

        const float gain = (voiced ? confidence : 0.0f) * effectiveAmount;
        const int readIndex = (int) (readPosition & ringMask);
        for (int ch = 0; ch < channels; ++ch)
        {
            const float dry = inputRing[(size_t) ch][(size_t) readIndex];
            float& cell = outputRing[(size_t) ch][(size_t) readIndex];
            const float wet = cell;
            cell = 0.0f;
            data[ch][i] = dry + (wet - dry) * gain;
        }
        ++readPosition;
    }

    if (detectionChanged)
        publish();
}

} // namespace htune
