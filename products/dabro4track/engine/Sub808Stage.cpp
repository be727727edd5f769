/*
 * Splits each channel into a low band and the remainder, mixes the lows to mono, and writes back
 * the lifted mono, the saturated remainder and a sine that follows the pitch and level of the
 * lows. process filters a copy in lowBand and leaves the input in the buffer until a chunk's last
 * pass, since the upper band is found by subtracting the lows from it. The pitch count, oscillator
 * phase, envelope and DC blocker states carry over between blocks. prepare must run first to size
 * lowBand and compute the coefficients.
 */
#include "Sub808Stage.h"

#include "FastTanh.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace dabro
{

Sub808Stage::Sub808Stage() = default;

void Sub808Stage::prepare (double newSampleRate, int blockSize, int channels)
{
    sampleRate = newSampleRate;
    numChannels = std::clamp (channels, 1, 2);
    blockSize = std::max (1, blockSize);
    if (lowBand.getNumChannels() != numChannels || lowBand.getNumSamples() != blockSize)
        lowBand.setSize (numChannels, blockSize, false, false, true);
    setCrossover (crossoverHz);
    envCoef = static_cast<float> (std::exp (-1.0 / (0.012 * sampleRate)));
    dcCoef = static_cast<float> (std::exp (-2.0 * juce::MathConstants<double>::pi * 10.0 / sampleRate));
    glide = std::clamp (glide, 0.0f, 1.0f);
    // The glide time runs from 2 ms at 0 to 180 ms at 1; the default 0.25 gives 2 + 178 * 0.25 =
    // 46.5 ms.
    glideCoef = static_cast<float> (std::exp (-1.0 / ((2.0 + 178.0 * glide) * 0.001 * sampleRate)));
    reset();
}

void Sub808Stage::reset() noexcept
{
    lowPass.reset();
    lowBand.clear();
    phase = 0.0f;
    trackedHz = smoothedHz = 55.0f;
    lastLow = 0.0f;
    crossCount = 0;
    env = 0.0f;
    for (int j = 0; j < 2; ++j)
        dcX[j] = dcY[j] = 0.0f;
}

void Sub808Stage::setCrossover (float hz) noexcept
{
    crossoverHz = std::clamp (hz, 50.0f, 400.0f);
    // Refilled in place: the coefficient storage is reserved by the first assignment.
    *lowPassCoefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (sampleRate, crossoverHz, 0.707f);
    // The filter holds its own copy of the five values, so refilling the shared object has no
    // effect until they are handed over. Its states stay, so it carries on from where it was.
    lowPass.setCoefficients (*lowPassCoefficients);
}

void Sub808Stage::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = std::min (buffer.getNumSamples(), lowBand.getNumSamples());
    const int channels = std::min (buffer.getNumChannels(), numChannels);
    if (n <= 0 || channels <= 0)
        return;

    for (int ch = 0; ch < channels; ++ch)
        lowBand.copyFrom (ch, 0, buffer, ch, 0, n);
    lowPass.process (lowBand.getWritePointer (0), channels > 1 ? lowBand.getWritePointer (1) : nullptr, n);

    const float drive = 1.0f + 9.0f * driveAmount;
    // Scales the tanh so that a full-scale input comes out near 1 whatever the drive. For amounts
    // from 0 up, drive is at least 1, so the divisor is 0.76 or more.
    const float norm = 1.0f / std::tanh (drive);
    const float lowGain = 1.0f + 1.25f * weight;
    const float rate = static_cast<float> (sampleRate);
    const float inverseChannels = 1.0f / static_cast<float> (channels);
    const bool addSub = subAmount > 0.001f;
    const bool saturate = driveAmount > 0.001f;

    const float* lows[2] = { lowBand.getReadPointer (0), lowBand.getReadPointer (channels > 1 ? 1 : 0) };
    float* outs[2] = { buffer.getWritePointer (0), buffer.getWritePointer (channels > 1 ? 1 : 0) };

    // The follower's states are copied in and out, so the compiler need not store them after
    // every sample in case a write to the audio touched them.
    int count = crossCount;
    float previousLow = lastLow, tracked = trackedHz, smoothed = smoothedHz, cycle = phase, level = env;
    float dcIn[2] = { dcX[0], dcX[1] }, dcOut[2] = { dcY[0], dcY[1] };

    // A chunk at a time in three passes: the mono low band with its pitch follower (one step
    // after another), the sub's sines four to a vector, then each channel's upper band, its
    // curve in vectors and its DC blocker's recursion, the two channels side by side.
    constexpr int chunk = 64;
    float mono[chunk], cycles[chunk], levels[chunk], subs[chunk], highs[2][chunk];
    const float glideStep = glideCoef, envStep = envCoef, tune = tuneRatio, subGain = subAmount, dcStep = dcCoef;

    for (int start = 0; start < n; start += chunk)
    {
        const int length = std::min (chunk, n - start);

        for (int i = 0; i < length; ++i)
        {
            float low = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
                low += lows[ch][start + i];
            low *= inverseChannels;
            mono[i] = low;

            ++count;
            // A rising zero crossing closes one period: 802 samples at 44100 Hz give 55 Hz. A
            // crossing at a count of 1 or 2 is passed over and the count runs on; a period outside
            // 20 to 400 Hz restarts the count but leaves the tracked pitch as it was.
            if (previousLow < 0.0f && low >= 0.0f && count > 2)
            {
                const float f = rate / static_cast<float> (count);
                if (f >= 20.0f && f <= 400.0f)
                    tracked = f;
                count = 0;
            }
            previousLow = low;

            // The crossing count above runs even with the sub off, so the pitch is current when
            // the sub comes in; glide, phase and envelope stand still meanwhile.
            if (addSub)
            {
                smoothed = tracked + (smoothed - tracked) * glideStep;
                // The clamp keeps the step far below one cycle, at 44100 Hz at most 600 / 44100 =
                // 0.0136, so one subtraction is enough to bring the phase back under 1.
                cycle += std::clamp (smoothed * tune, 15.0f, 600.0f) / rate;
                if (cycle >= 1.0f)
                    cycle -= 1.0f;
                // Settles near the mean magnitude of the lows. A steady sine of peak 0.5 averages
                // about 0.318, which the factor 1.6 below turns into a sub of about 0.51 at
                // subAmount 1.
                level = std::abs (low) + (level - std::abs (low)) * envStep;
                cycles[i] = cycle;
                levels[i] = level;
            }
        }

        // The sine as close as std::sin, cheaper, and the same float in a vector as alone.
        int i = 0;
        if (addSub)
        {
#if defined(__SSE2__) || defined(_M_X64)
            const __m128 scale = _mm_set1_ps (1.6f), amount = _mm_set1_ps (subGain);
            for (; i + 4 <= length; i += 4)
                _mm_storeu_ps (subs + i, _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (ndsp::fineSineOfCycle4 (_mm_loadu_ps (cycles + i)),
                                                                             _mm_loadu_ps (levels + i)),
                                                                 scale),
                                                     amount));
#endif
            // Takes the last one to three samples, or the whole chunk without SSE2. The factors
            // are multiplied in the vector loop's order, so both paths round alike.
            for (; i < length; ++i)
                subs[i] = ndsp::fineSineOfCycle (cycles[i]) * levels[i] * 1.6f * subGain;
        }
        else
        {
            std::fill_n (subs, length, 0.0f);
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            float* high = highs[ch];
            const float* out = outs[ch] + start;
            const float* lowOfChannel = lows[ch] + start;
            for (int j = 0; j < length; ++j)
                high[j] = out[j] - lowOfChannel[j];

            if (saturate && model != 2)
            {
                // Model 1 keeps what the offset curve adds (before its DC blocker), model 0 the
                // curve itself.
                const float offset = model == 1 ? 0.15f : 0.0f;
                int j = 0;
#if defined(__SSE2__) || defined(_M_X64)
                const __m128 gain = _mm_set1_ps (drive), shift = _mm_set1_ps (offset), normal = _mm_set1_ps (norm);
                // tanh (0.15) is about 0.14889; taking it off brings silence out at about 0
                // although the curve is offset.
                const __m128 centre = _mm_set1_ps (0.14889f);
                for (; j + 4 <= length; j += 4)
                {
                    const __m128 h = _mm_loadu_ps (high + j);
                    const __m128 m = _mm_mul_ps (h, gain);
                    const __m128 curve = model == 1 ? ndsp::fastTanh4 (_mm_add_ps (m, shift)) : ndsp::fastTanh4 (m);
                    const __m128 y = model == 1 ? _mm_sub_ps (_mm_mul_ps (normal, _mm_sub_ps (curve, centre)), h)
                                                : _mm_mul_ps (normal, curve);
                    _mm_storeu_ps (high + j, y);
                }
#endif
                for (; j < length; ++j)
                {
                    const float m = high[j] * drive;
                    high[j] = model == 1 ? norm * (ndsp::fastTanh (m + offset) - 0.14889f) - high[j] : norm * ndsp::fastTanh (m);
                }
            }
            else if (saturate)
            {
                for (int j = 0; j < length; ++j)
                {
                    const float m = high[j] * drive;
                    // The cubic reaches 1 at m = 1 with slope 1.5 - 1.5 = 0, so it meets the flat
                    // limits without a corner.
                    high[j] = norm * (m > 1.0f ? 1.0f : m < -1.0f ? -1.0f : 1.5f * m - 0.5f * m * m * m);
                }
            }
        }

        if (saturate && model == 1)
        {
            // high + the blocked added part: the upper band is out - low again, as it was before
            // the curve replaced it in highs.
            for (int j = 0; j < length; ++j)
                for (int ch = 0; ch < channels; ++ch)
                {
                    const float y = highs[ch][j];
                    // A one-pole high-pass: while y is constant, y - dcIn is 0 and dcOut fades by
                    // dcStep per sample. What the curve added passes through it; the upper band
                    // itself is summed unfiltered.
                    dcOut[ch] = dcStep * dcOut[ch] + (y - dcIn[ch]);
                    dcIn[ch] = y;
                    highs[ch][j] = (outs[ch][start + j] - lows[ch][start + j]) + dcOut[ch];
                }
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            float* out = outs[ch] + start;
            for (int j = 0; j < length; ++j)
                out[j] = mono[j] * lowGain + highs[ch][j] + subs[j];
        }
    }

    // Keeping the count lets a period that spans blocks be measured whole: one cycle of 55 Hz at
    // 44100 Hz is longer than a 512-sample block.
    crossCount = count;
    lastLow = previousLow;
    trackedHz = tracked;
    smoothedHz = smoothed;
    phase = cycle;
    env = level;
    for (int j = 0; j < 2; ++j)
    {
        dcX[j] = dcIn[j];
        dcY[j] = dcOut[j];
    }

    // Keep the tails of quiet passages out of the denormal range.
    if (std::abs (env) < 1.0e-20f)
        env = 0.0f;
    for (int j = 0; j < 2; ++j)
        if (std::abs (dcY[j]) < 1.0e-20f)
            dcY[j] = 0.0f;
}

} // namespace dabro
