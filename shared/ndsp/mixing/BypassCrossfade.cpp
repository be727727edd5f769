/*
 * Blends processed audio with its dry counterpart so that a bypass switch ramps instead of
 * jumping. begin sets the target and reports whether the chain has to run and whether it is
 * restarting after a stop; apply then moves the share, 0 for dry and 1 for processed, towards that
 * target. The share persists between calls, so a fade can span several buffers or turn round
 * midway.
 */
#include "BypassCrossfade.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

void BypassCrossfade::prepare (double sampleRate) noexcept
{
    const double rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 44100.0;
    // The floor of one sample avoids a division by zero and keeps the step at 1 or less; a fade of
    // 480 samples gives 1/480.
    step = 1.0f / static_cast<float> (std::max (1L, std::lround (fadeSeconds * rate)));
    reset();
}

void BypassCrossfade::reset() noexcept
{
    fresh = true;
    hold = 0;
    chainStopped = false;
}

BypassCrossfade::Plan BypassCrossfade::begin (bool bypass, int refillSamples, bool chainKeepsRunning) noexcept
{
    target = bypass ? 0.0f : 1.0f;

    // The first call after a reset takes its target at once, as there is no earlier state to fade
    // from.
    if (fresh)
    {
        fresh = false;
        share = target;
        hold = 0;
        chainStopped = bypass && ! chainKeepsRunning;
        return { ! chainStopped, false };
    }

    if (bypass)
    {
        // Pressed again while the restarted chain was still refilling: the dry side is what plays.
        hold = 0;
        // Only apply brings the share down to 0, so the chain can stop only once its output is no
        // longer heard.
        if (share <= 0.0f)
        {
            chainStopped = ! chainKeepsRunning;
            return { chainKeepsRunning, false };
        }
        return { true, false };   // fading out: the chain plays until the fade ends
    }

    if (chainStopped)
    {
        chainStopped = false;
        share = 0.0f;
        // While this counts down, apply plays pure dry and leaves the share at 0, so the fade-in
        // starts only after the refill.
        hold = std::max (0, refillSamples);
        return { true, true };
    }

    return { true, false };
}

void BypassCrossfade::apply (juce::AudioBuffer<float>& processed, const juce::AudioBuffer<float>& dry) noexcept
{
    const int channels = std::min (processed.getNumChannels(), dry.getNumChannels());
    const int numSamples = std::min (processed.getNumSamples(), dry.getNumSamples());

    // Exact comparison works because the ramp below clamps onto the target.
    if (hold == 0 && share == target)
    {
        if (share <= 0.0f)
            for (int ch = 0; ch < channels; ++ch)
                processed.copyFrom (ch, 0, dry, ch, 0, numSamples);
        else if (share < 1.0f)
            for (int ch = 0; ch < channels; ++ch)
            {
                float* out = processed.getWritePointer (ch);
                const float* d = dry.getReadPointer (ch);
                for (int i = 0; i < numSamples; ++i)
                    out[i] = d[i] + share * (out[i] - d[i]);
            }
        return;
    }

    float* out[2] {};
    const float* d[2] {};
    const int used = std::min (channels, 2);
    for (int ch = 0; ch < used; ++ch)
    {
        out[ch] = processed.getWritePointer (ch);
        d[ch] = dry.getReadPointer (ch);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        float s = 0.0f;
        if (hold > 0)
            --hold;
        else
        {
            // With a step of 0.25, a share of 0.9 heading for 1 lands on 1, not 1.15.
            share = target > share ? std::min (target, share + step) : std::max (target, share - step);
            s = share;
        }

        for (int ch = 0; ch < used; ++ch)
            out[ch][i] = d[ch][i] + s * (out[ch][i] - d[ch][i]);
    }
}

} // namespace ndsp
