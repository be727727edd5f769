/*
 * Stores each input sample in a ring per channel, tests it for clicks and clipping, and plays it
 * 192 samples later, so a repair made in the ring still reaches the output. process opens a run at
 * the first marked sample, closes it at the third unmarked one in a row and hands it to
 * rebuildRun. The channels share one sample counter, which advances only after all of them are
 * handled. prepare has to size the rings first; until then process leaves the buffer untouched.
 */
#include "ClickClipRepair.h"

#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace dovetone
{

namespace
{
// Masking stands in for a modulo only while historySize is a power of two.
constexpr int64_t ringMask = ClickClipRepair::historySize - 1;

inline size_t ringIndex (int64_t counter) noexcept
{
    return static_cast<size_t> (counter & ringMask);
}
} // namespace

void ClickClipRepair::prepare (double newSampleRate, int newChannels)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    numChannels = std::clamp (newChannels, 1, maxChannels);

    for (auto& c : channels)
        c.history.assign (historySize, 0.0f);

    // Per-sample factors: the held peak falls to 1/e in 0.5 s, the click count in 2 s.
    peakDecay = static_cast<float> (std::exp (-1.0 / (0.5 * sampleRate)));
    rateDecay = static_cast<float> (std::exp (-1.0 / (2.0 * sampleRate)));
    reset();
}

void ClickClipRepair::reset() noexcept
{
    for (auto& c : channels)
    {
        std::fill (c.history.begin(), c.history.end(), 0.0f);
        c.prev1 = c.prev2 = 0.0f;
        c.avgCurvature = 0.0001f;
        c.peakHold = 0.001f;
        c.runStart = -1;
        c.quietCount = 0;
        c.lastWasClick = false;
    }

    // Restarting at zero also makes the next 192 output samples silent.
    sampleCounter = 0;
    clickAccumulator = 0.0f;
    clipShare = 0.0f;
}

void ClickClipRepair::setDeclick (float fraction) noexcept
{
    declickAmount = std::isfinite (fraction) ? std::clamp (fraction, 0.0f, 1.0f) : 0.0f;
    clickThreshold = 14.0f - 9.0f * declickAmount;
}

void ClickClipRepair::setDeclip (float fraction) noexcept
{
    declipAmount = std::isfinite (fraction) ? std::clamp (fraction, 0.0f, 1.0f) : 0.0f;
    clipThreshold = 0.985f - 0.135f * declipAmount;
}

void ClickClipRepair::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int count = std::min (buffer.getNumChannels(), numChannels);
    if (numSamples <= 0 || count <= 0 || channels[0].history.empty())
        return;

    const bool repairClicks = declickAmount > 0.001f;
    const bool repairClips = declipAmount > 0.001f;
    int onsets = 0;
    int clipSamples = 0;

    for (int ch = 0; ch < count; ++ch)
    {
        ClickChannel& c = channels[static_cast<size_t> (ch)];
        float* data = buffer.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
        {
            // Samples are bounded here so the curvature mean and the Hermite anchors stay finite.
            const float x = std::clamp (ndsp::finiteOrZero (data[i]), -1.0e6f, 1.0e6f);
            const int64_t s = sampleCounter + i;

            const float d2 = std::abs (x - 2.0f * c.prev1 + c.prev2);
            // A jump above four times the mean is averaged in 25 times more slowly, so a click
            // barely raises the reference it is judged against.
            c.avgCurvature += (d2 - c.avgCurvature) * (d2 > 4.0f * c.avgCurvature ? 0.002f : 0.05f);
            c.peakHold = std::max (c.peakHold * peakDecay, std::abs (x));

            const bool click = d2 > std::max (c.avgCurvature, 0.00001f) * clickThreshold && d2 > 0.001f;
            // Clipped means both flat and near the top. With a held peak of 0.8 and full declip,
            // the step must be at most 0.0161 and the level at least 0.68.
            const bool clip = c.peakHold > 0.05f
                           && std::abs (x - c.prev1) <= 0.02f * c.peakHold + 0.0001f
                           && (std::abs (x) >= clipThreshold * c.peakHold || std::abs (x) >= 0.985f);
            const bool mark = (repairClicks && click) || (repairClips && clip);

            // One spike disturbs three second differences in a row, so adjoining click samples
            // count as a single onset.
            if (click && ! c.lastWasClick)
                ++onsets;
            c.lastWasClick = click;
            if (clip)
                ++clipSamples;

            c.prev2 = c.prev1;
            c.prev1 = x;
            c.history[ringIndex (s)] = x;

            if (mark)
            {
                if (c.runStart < 0)
                    c.runStart = s;
                // A gap of one or two unmarked samples does not split a run.
                c.quietCount = 0;
            }
            else if (c.runStart >= 0 && ++c.quietCount >= 3)
            {
                // The length includes two of the three closing samples: a lone mark at 1000 closes
                // at 1003 with length 3. A start of at least 3 keeps rebuildRun's reads at or
                // after counter 0, and the length limit keeps its writes within the last 99
                // samples, ahead of the playback point.
                const int64_t length = s - c.runStart;
                if (length >= 3 && length <= longestRun && c.runStart >= 3)
                    rebuildRun (c, c.runStart, s);
                c.runStart = -1;
                c.quietCount = 0;
            }

            // This comes after the store and any repair, because input and output share the same
            // buffer.
            data[i] = s < latencySamples ? 0.0f : c.history[ringIndex (s - latencySamples)];
        }

        // Keep the curvature mean out of the denormal range through long silences.
        if (c.avgCurvature < 1.0e-20f)
            c.avgCurvature = 0.0f;
    }

    // A prepared channel missing from this block (a mono block after stereo ones) records
    // silence, so that when it returns its delayed output does not replay audio from a whole ring
    // earlier.
    for (int ch = count; ch < numChannels; ++ch)
    {
        auto& history = channels[static_cast<size_t> (ch)].history;
        for (int i = 0; i < numSamples; ++i)
            history[ringIndex (sampleCounter + i)] = 0.0f;
    }

    sampleCounter += numSamples;

    const float a = std::pow (rateDecay, static_cast<float> (numSamples));
    // At a steady R onsets per second the leaky sum settles near 2R, hence the factor 0.5 when it
    // is published.
    clickAccumulator = a * clickAccumulator + static_cast<float> (onsets);
    clipShare = static_cast<float> (clipSamples) / static_cast<float> (std::max (numSamples * count, 1)) * (1.0f - a)
              + a * clipShare;
    clickRate.store (0.5f * clickAccumulator);
    clipFraction.store (clipShare);
}

// Here k is the first marked sample and l the closing one. For k = 100 and l = 103 the anchors are
// 98 and 102, v is 4, and samples 99 to 101 are redrawn at t = 0.25, 0.5 and 0.75. Sample k - 1 is
// included because a spike's second difference peaks one sample after the spike.
void ClickClipRepair::rebuildRun (ClickChannel& c, int64_t k, int64_t l) noexcept
{
    auto& h = c.history;

    // Anchors: the last good sample before the run and the first after it, with their slopes.
    const float p0 = h[ringIndex (k - 2)];
    const float m0 = h[ringIndex (k - 2)] - h[ringIndex (k - 3)];
    const float p1 = h[ringIndex (l - 1)];
    const float m1 = h[ringIndex (l)] - h[ringIndex (l - 1)];
    const float v = static_cast<float> (l - k + 1);

    if (v < 2.0f)
        return;

    for (int64_t j = k - 1; j <= l - 2; ++j)
    {
        const float t = static_cast<float> (j - (k - 2)) / v;
        const float t2 = t * t, t3 = t2 * t;
        // The slopes are per sample, so v scales them to the 0..1 span of t.
        const float value = (2.0f * t3 - 3.0f * t2 + 1.0f) * p0 + (t3 - 2.0f * t2 + t) * m0 * v
                          + (3.0f * t2 - 2.0f * t3) * p1 + (t3 - t2) * m1 * v;
        // Steep anchor slopes can make the cubic overshoot, which this limits.
        h[ringIndex (j)] = std::clamp (value, -1.25f, 1.25f);
    }
}

} // namespace dovetone
