/*
 * Converts audio block by block with a table of windowed-sinc rows that prepare computes up front,
 * one row per fractional input position. push queues frames in pending and has produce compute the
 * outputs whose whole kernel span has arrived; finish runs produce once more with silence past the
 * end, then hands over the buffer. Positions count frames from the song's start, and inputOffset
 * is the position of the first frame still in pending. A source at or below analysisRate leaves
 * phases at 0, so push copies straight to output. prepare must come first: until then channelCount
 * is 0 and push does nothing.
 */
#include "AnalysisRateResampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ravik::capture
{

namespace
{
    constexpr double passEdgeHz = 20000.0;
    constexpr double stopEdgeHz = 28000.0;
    constexpr double stopBandDb = 80.0;
    constexpr int maxPhases = 1024;

    // Power series of the modified Bessel function I0, each term made from the last by the factor
    // (x / 2k) squared. All terms are positive, so it can stop once a term no longer matters to
    // the sum. For x = 2 the terms run 1, 1, 0.25, 0.028 and add up to about 2.28.
    double besselI0 (double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 64; ++k)
        {
            const double t = x / (2.0 * k);
            term *= t * t;
            sum += term;
            if (term < 1.0e-12 * sum)
                break;
        }
        return sum;
    }
} // namespace

void AnalysisRateResampler::prepare (double rate, int numChannels, juce::int64 expectedFrames)
{
    sourceRate = rate;
    targetRate = rateFor (rate);
    channelCount = std::max (0, numChannels);
    pending.assign ((size_t) channelCount, {});
    output.assign ((size_t) channelCount, {});
    nextOutput = inputOffset = inputFrames = 0;
    kernel.clear();
    phases = taps = halfTaps = 0;
    step = sourceRate / targetRate;

    const auto expectedOut = expectedFrames > 0 ? (size_t) std::ceil ((double) expectedFrames / step) + 1 : 0;
    for (auto& channel : output)
        channel.reserve (expectedOut);

    // Returning with phases still 0 is what makes resamples() false and selects the plain copy in
    // push.
    if (! (sourceRate > analysisRate))
        return;

    // Kaiser design in the source's own sample units: cutoff halfway through the transition.
    const double transition = (stopEdgeHz - passEdgeHz) / sourceRate;
    const double cutoff = 0.5 * (passEdgeHz + stopEdgeHz) / sourceRate;
    const double beta = 0.1102 * (stopBandDb - 8.7);
    // Kaiser's length estimate, halved and rounded up so the kernel has a centre tap. At 96 kHz
    // the transition is 0.0833 cycles per sample, which gives halfTaps 31 and 63 taps; at 192 kHz
    // the span doubles to halfTaps 61.
    halfTaps = (int) std::ceil ((stopBandDb - 8.0) / (2.285 * 2.0 * juce::MathConstants<double>::pi * transition) / 2.0);
    taps = 2 * halfTaps + 1;

    // The output instants fall on exact source phases when the rates have a small ratio.
    const auto a = (long long) std::llround (sourceRate), b = (long long) std::llround (targetRate);
    const bool whole = std::abs ((double) a - sourceRate) < 1.0e-9 && std::abs ((double) b - targetRate) < 1.0e-9;
    // From 88.2 kHz the gcd with 48000 is 600, so 80 rows hit every output instant exactly; from
    // 96 kHz one row is enough. Fractional rates, or ratios needing more rows than maxPhases, use
    // the nearest of 1024 rows.
    const long long exactPhases = whole ? b / std::gcd (a, b) : maxPhases;
    phases = (int) std::min<long long> (exactPhases, maxPhases);

    kernel.assign ((size_t) phases * (size_t) taps, 0.0f);
    const double norm = besselI0 (beta);

    for (int p = 0; p < phases; ++p)
    {
        const double frac = (double) p / (double) phases;
        double sum = 0.0;
        auto* row = kernel.data() + (size_t) p * (size_t) taps;

        for (int t = 0; t < taps; ++t)
        {
            // Tap t reads input (floor + t - halfTaps); its distance from the output instant.
            const double x = (double) (t - halfTaps) - frac;
            // Dividing by halfTaps + 1 keeps the outermost tap inside the window even when frac is
            // close to 1.
            const double r = x / ((double) halfTaps + 1.0);
            if (std::abs (r) >= 1.0)
                continue;
            const double arg = 2.0 * juce::MathConstants<double>::pi * cutoff * x;
            const double sinc = std::abs (x) < 1.0e-12 ? 1.0 : std::sin (arg) / arg;
            const double value = 2.0 * cutoff * sinc * besselI0 (beta * std::sqrt (1.0 - r * r)) / norm;
            row[t] = (float) value;
            sum += value;
        }

        // Unity gain at DC for every phase, so no phase-dependent ripple appears on a level.
        for (int t = 0; t < taps; ++t)
            row[t] = (float) (row[t] / sum);
    }
}

void AnalysisRateResampler::push (const float* const* channels, int numFrames)
{
    if (numFrames <= 0 || channelCount == 0)
        return;

    if (! resamples())
    {
        for (int c = 0; c < channelCount; ++c)
            output[(size_t) c].insert (output[(size_t) c].end(), channels[c], channels[c] + numFrames);
        inputFrames += numFrames;
        return;
    }

    for (int c = 0; c < channelCount; ++c)
        pending[(size_t) c].insert (pending[(size_t) c].end(), channels[c], channels[c] + numFrames);
    inputFrames += numFrames;
    produce (false);
}

void AnalysisRateResampler::produce (bool flushing)
{
    const juce::int64 available = inputOffset + (juce::int64) pending.front().size();
    // The output length for the input so far, which also ends the flush: 1000 frames at 88.2 kHz
    // (step 1.8375) give 545 outputs.
    const auto wanted = (juce::int64) std::ceil ((double) inputFrames / step);

    while (nextOutput < wanted)
    {
        const double position = (double) nextOutput * step;
        auto base = (juce::int64) std::floor (position);
        // At step 1.8375 output 1 sits at 1.8375, so base is 1 and the row is 0.8375 x 80 = 67. A
        // fraction that rounds up to a full frame has no row of its own and becomes row 0 of the
        // next frame.
        auto phase = (int) std::llround ((position - (double) base) * phases);
        if (phase == phases)
        {
            phase = 0;
            ++base;
        }

        const juce::int64 first = base - halfTaps, last = base + halfTaps;
        // The kernel needs halfTaps frames of look-ahead, so this output waits for the next push;
        // nextOutput has not moved and the loop resumes here.
        if (last >= available && ! flushing)
            break;

        const auto* row = kernel.data() + (size_t) phase * (size_t) taps;

        for (int c = 0; c < channelCount; ++c)
        {
            const auto& in = pending[(size_t) c];
            float sum = 0.0f;

            if (first >= inputOffset && last < available)
            {
                const float* x = in.data() + (first - inputOffset);
                for (int t = 0; t < taps; ++t)
                    sum += row[t] * x[t];
            }
            else
            {
                // The song's edges: frames before its start and after its end are silence.
                for (int t = 0; t < taps; ++t)
                {
                    const juce::int64 i = first + t;
                    if (i >= inputOffset && i < available)
                        sum += row[t] * in[(size_t) (i - inputOffset)];
                }
            }

            output[(size_t) c].push_back (sum);
        }

        ++nextOutput;
    }

    // Keep only what the next output still reads.
    const auto keepFrom = std::max<juce::int64> (inputOffset, (juce::int64) std::floor ((double) nextOutput * step) - halfTaps - 1);
    // The limit to pending's size matters when the next output's kernel starts beyond the input
    // received so far.
    const auto drop = (size_t) std::min<juce::int64> (keepFrom - inputOffset, (juce::int64) pending.front().size());
    // Erasing shifts the remaining samples, so it waits until at least half the queue is obsolete.
    // inputOffset must advance by the same amount or later reads would be misplaced.
    if (drop > 0 && drop * 2 >= pending.front().size())
    {
        for (auto& in : pending)
            in.erase (in.begin(), in.begin() + (std::ptrdiff_t) drop);
        inputOffset += (juce::int64) drop;
    }
}

juce::AudioBuffer<float> AnalysisRateResampler::finish()
{
    if (resamples() && channelCount > 0)
        produce (true);

    const int frames = channelCount > 0 ? (int) output.front().size() : 0;
    juce::AudioBuffer<float> out (channelCount, frames);

    for (int c = 0; c < channelCount; ++c)
    {
        if (frames > 0)
            out.copyFrom (c, 0, output[(size_t) c].data(), frames);
        std::vector<float>().swap (output[(size_t) c]);
        std::vector<float>().swap (pending[(size_t) c]);
    }

    // Only the song's position is cleared; the kernel, rates and channel count stay as prepared.
    inputFrames = nextOutput = inputOffset = 0;
    return out;
}

} // namespace ravik::capture
